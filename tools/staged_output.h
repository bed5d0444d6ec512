// An output file that appears whole or not at all: written under a temporary
// name in the target's own folder, renamed over the target only on success,
// removed on failure, on unwinding and on an interrupt.
#pragma once

#include <string>
#include <vector>

namespace ostrelline::tool {

class StagedOutput {
public:
    // Refuses a target that is a folder or the same file as any of the
    // inputs, before anything is created.
    StagedOutput(const std::string& target, const std::vector<std::string>& inputs);
    ~StagedOutput();
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    const std::string& target() const { return target_; }
    const std::string& temporaryPath() const { return temporary_; }
    // Open for writing; the caller may hand it to a library that closes it
    // (then call released()).
    int descriptor() const { return descriptor_; }
    void released() { descriptor_ = -1; }

    // Flushes and renames; after this the destructor leaves the file alone.
    void commit();

private:
    std::string target_;
    std::string temporary_;
    int descriptor_ = -1;
    bool committed_ = false;
};

} // namespace ostrelline::tool
