// Where an output goes. A regular file appears whole or not at all: written
// under a temporary name in the target's own folder, renamed over the target
// only on success, removed on failure, on unwinding and on an interrupt, and
// given the mode (and, for root, the owner) of the file it replaces. A
// symbolic link is followed and its target written. A device, a FIFO or "-"
// (standard output) is written in place, as a stream.
#pragma once

#include <string>
#include <vector>

namespace ostrelline::tool {

class StagedOutput {
public:
    // Refuses a target that is a folder, a socket or the same file as any of
    // the inputs, before anything is created; with a refusal given, also one
    // that cannot seek (a FIFO before it is opened, which would wait for a
    // reader first).
    StagedOutput(const std::string& target, const std::vector<std::string>& inputs,
                 const std::string& unseekableRefusal = "");
    ~StagedOutput();
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    const std::string& target() const { return target_; }
    // The file a symbolic link at the target leads to, else the target.
    const std::string& resolved() const { return resolved_; }
    // A device, a FIFO or standard output: nothing to rename, nothing to
    // take back once written.
    bool inPlace() const { return inPlace_; }
    // False where the writer cannot go back to fill in a header.
    bool seekable() const { return seekable_; }
    bool toStandardOutput() const { return target_ == "-"; }

    // Open for writing; the caller may hand it to a library that closes it
    // (then call released()).
    int descriptor() const { return descriptor_; }
    void released() { descriptor_ = -1; }

    // Flushes and renames; after this the destructor leaves the file alone.
    void commit();

private:
    void stageBeside(const std::string& path);

    std::string target_;
    std::string resolved_;
    std::string temporary_;
    int descriptor_ = -1;
    int slot_ = -1;
    bool inPlace_ = false;
    bool seekable_ = true;
    bool committed_ = false;
};

// The temporary name's marker: ".NAME.partial-PID-XXXXXX" beside NAME, so a
// file left by a run that was killed outright names its target and its run.
inline constexpr const char* kPartialMarker = ".partial-";

} // namespace ostrelline::tool
