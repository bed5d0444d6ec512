// One file through the plug-in, as a host plays it: opened, its output
// format chosen and its destination checked, the plug-in's instances made in
// the file's turn, block by block through them, then the file's faults and
// its summary. A batch runs several on their own threads.
#pragma once

#include "tools/audio_file.h"
#include "tools/plugin.h"
#include "tools/settings.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ostrelline::tool {

inline constexpr int kDefaultBlock = 512;

// What every file of a render is given.
struct RenderSettings {
    Setting setting;
    int block = kDefaultBlock;
    bool wantDouble = false;
    FormatRequest format;
    std::optional<RawLayout> raw;
    bool dither = true;
    bool sanitize = false;
    bool clipError = false;
    bool strict = false;
    bool tags = true;
    std::string pluginPath;
};

// Each instance continues the process's rand() sequence when it is made, so
// instances are made in the order of the files, whatever the order in which
// the files get going: a batch gives the same bits at any -j.
class CreationTurns {
public:
    explicit CreationTurns(std::size_t files) : done_(files, false) {}
    void wait(std::size_t file)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return next_ == file; });
    }
    std::mutex& lifecycle() { return lifecycle_; }
    // A file that fails before its turn gives it up all the same.
    void done(std::size_t file)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_[file] = true;
        while (next_ < done_.size() && done_[next_])
            ++next_;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> done_;
    std::size_t next_ = 0;
    std::mutex lifecycle_;
};

// Shared by the files of a batch, for its progress bar.
struct Progress {
    std::atomic<sf_count_t> framesDone{0};
    sf_count_t framesTotal = 0;
    std::atomic<int> filesDone{0};
};

struct FileReport {
    std::string summary; // for standard output (or error, when OUT is -)
    bool summaryToError = false;
    std::vector<std::string> warnings; // for standard error
    std::string failure;               // one line, empty on success
};

// Throws a ToolError for a file that fails; report.warnings may hold lines
// even then.
void renderFile(const RenderSettings& settings, const std::string& inPath, const std::string& outPath,
                PluginLibrary& library, CreationTurns& turns, std::size_t index, Progress& progress,
                FileReport& report);

} // namespace ostrelline::tool
