#include "tools/staged_output.h"

#include "tools/error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace ostrelline::tool {

namespace {

// The one temporary file in flight, for the interrupt handler, which may only
// use what is safe in a signal handler: a fixed buffer and unlink().
char pendingPath[PATH_MAX + 1];
volatile std::sig_atomic_t pending = 0;

extern "C" void removePendingAndDie(int signal)
{
    if (pending != 0)
        unlink(pendingPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void watchInterrupts()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // Interrupts, and the faults of a plug-in that crashes mid-file: either
    // way the half-written file goes before the process does.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, removePendingAndDie);
}

mode_t creationMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

std::string errorText()
{
    return std::strerror(errno);
}

} // namespace

StagedOutput::StagedOutput(const std::string& target, const std::vector<std::string>& inputs) : target_(target)
{
    if (target.empty())
        throw ToolError("output", "no file name given");
    struct stat existing {};
    if (stat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            throw ToolError(target, "is a folder, not a file name");
        for (const std::string& input : inputs) {
            struct stat in {};
            if (stat(input.c_str(), &in) == 0 && in.st_dev == existing.st_dev && in.st_ino == existing.st_ino)
                throw ToolError(target, "is the same file as the input " + input + "; it is never overwritten");
        }
    }

    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty())
        throw ToolError(target, "names a folder, not a file");
    // Hidden and beside the target: the final rename stays within one file
    // system, so it replaces the target in one step.
    temporary_ = folder + "." + base + ".partial-XXXXXX";
    if (temporary_.size() > PATH_MAX)
        throw ToolError(target, "file name too long");
    watchInterrupts();
    std::vector<char> pattern(temporary_.begin(), temporary_.end());
    pattern.push_back('\0');
    descriptor_ = mkstemp(pattern.data());
    if (descriptor_ < 0)
        throw ToolError(target, "cannot create the file: " + errorText());
    temporary_ = pattern.data();
    std::memcpy(pendingPath, temporary_.c_str(), temporary_.size() + 1);
    pending = 1;
    // mkstemp makes the file private; the result should have the rights of
    // any file the user creates.
    fchmod(descriptor_, creationMode());
}

StagedOutput::~StagedOutput()
{
    if (descriptor_ >= 0)
        close(descriptor_);
    if (!committed_) {
        unlink(temporary_.c_str());
        pending = 0;
    }
}

void StagedOutput::commit()
{
    if (descriptor_ >= 0) {
        const int failed = close(descriptor_);
        descriptor_ = -1;
        if (failed != 0)
            throw ToolError(target_, "cannot finish writing: " + errorText());
    }
    if (rename(temporary_.c_str(), target_.c_str()) != 0)
        throw ToolError(target_, "cannot put the file in place: " + errorText());
    committed_ = true;
    pending = 0;
}

} // namespace ostrelline::tool
