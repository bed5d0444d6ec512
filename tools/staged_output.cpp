#include "tools/staged_output.h"

#include "tools/error.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ostrelline::tool {

namespace {

// The temporary files in flight, for the interrupt handler, which may only
// use what is safe in a signal handler: fixed buffers, lock-free atomics and
// unlink(). A batch has one per file being written.
constexpr int kPendingSlots = 256;
char pendingPaths[kPendingSlots][PATH_MAX + 1];
std::atomic<int> pendingState[kPendingSlots]; // 0 free, 1 being filled, 2 pending

extern "C" void removePendingAndDie(int signal)
{
    for (int i = 0; i < kPendingSlots; ++i)
        if (pendingState[i].load(std::memory_order_acquire) == 2)
            unlink(pendingPaths[i]);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void watchInterrupts()
{
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        return;
    // Interrupts, and the faults of a plug-in that crashes mid-file: either
    // way the half-written files go before the process does.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, removePendingAndDie);
}

int claimSlot(const std::string& path)
{
    for (int i = 0; i < kPendingSlots; ++i) {
        int expected = 0;
        if (pendingState[i].compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
            std::memcpy(pendingPaths[i], path.c_str(), path.size() + 1);
            pendingState[i].store(2, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void freeSlot(int slot)
{
    if (slot >= 0)
        pendingState[slot].store(0, std::memory_order_release);
}

mode_t creationMode()
{
    static const mode_t mask = [] {
        const mode_t m = umask(0);
        umask(m);
        return m;
    }();
    return 0666 & ~mask;
}

std::string errorText()
{
    return std::strerror(errno);
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string baseOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the file they lead to, which need not exist yet.
std::string followLinks(const std::string& target)
{
    std::string path = target;
    for (int hops = 0;; ++hops) {
        struct stat link {};
        if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            return path;
        if (hops == 40)
            throw ToolError(target, "too many levels of symbolic links");
        char buffer[PATH_MAX + 1];
        const ssize_t length = readlink(path.c_str(), buffer, PATH_MAX);
        if (length < 0)
            throw ToolError(target, "cannot read the symbolic link: " + errorText());
        buffer[length] = '\0';
        path = buffer[0] == '/' ? std::string(buffer) : folderOf(path) + buffer;
    }
}

// Partial files of runs for this target that no longer exist: a run killed
// outright, which no handler sees. Those of running processes stay.
void removeAbandonedPartials(const std::string& path)
{
    const std::string folder = folderOf(path);
    const std::string prefix = "." + baseOf(path) + kPartialMarker;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (pid <= 0 || end == nullptr || *end != '-')
            continue;
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        if (unlink((folder + name).c_str()) == 0)
            std::fprintf(stderr, "ostrelline: removed %s%s, left by a run that was killed\n", folder.c_str(),
                         name.c_str());
    }
    closedir(dir);
}

} // namespace

StagedOutput::StagedOutput(const std::string& target, const std::vector<std::string>& inputs,
                           const std::string& unseekableRefusal)
    : target_(target)
{
    if (target.empty())
        throw ToolError("output", "no file name given");
    if (target == "-") {
        resolved_ = target;
        inPlace_ = true;
        descriptor_ = dup(STDOUT_FILENO);
        if (descriptor_ < 0)
            throw ToolError("standard output", "cannot write: " + errorText());
        seekable_ = lseek(descriptor_, 0, SEEK_CUR) != -1;
        if (!seekable_ && !unseekableRefusal.empty())
            throw ToolError(target, unseekableRefusal);
        return;
    }
    resolved_ = followLinks(target);
    struct stat existing {};
    const bool exists = stat(resolved_.c_str(), &existing) == 0;
    if (exists) {
        if (S_ISDIR(existing.st_mode))
            throw ToolError(target, "is a folder, not a file name");
        if (S_ISSOCK(existing.st_mode))
            throw ToolError(target, "is a socket; write to a file, a FIFO, a device or - instead");
        for (const std::string& input : inputs) {
            struct stat in {};
            if (stat(input.c_str(), &in) == 0 && in.st_dev == existing.st_dev && in.st_ino == existing.st_ino)
                throw ToolError(target, "is the same file as the input " + input + "; it is never overwritten");
        }
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device or a FIFO is the reader: written in place, never replaced.
        inPlace_ = true;
        if (S_ISFIFO(existing.st_mode) && !unseekableRefusal.empty())
            throw ToolError(target, unseekableRefusal);
        descriptor_ = open(resolved_.c_str(), O_WRONLY | O_CLOEXEC);
        if (descriptor_ < 0)
            throw ToolError(target, "cannot open for writing: " + errorText());
        seekable_ = !S_ISFIFO(existing.st_mode) && lseek(descriptor_, 0, SEEK_CUR) != -1;
        if (!seekable_ && !unseekableRefusal.empty())
            throw ToolError(target, unseekableRefusal);
        return;
    }
    stageBeside(resolved_);
    if (exists) {
        // The result replaces the file, so it takes its place in full: root
        // can hand it to the same owner; the mode follows after, as chown
        // clears set-id bits.
        if (geteuid() == 0)
            (void)fchown(descriptor_, existing.st_uid, existing.st_gid);
        fchmod(descriptor_, existing.st_mode & 07777);
    } else {
        // mkstemp makes the file private; the result should have the rights
        // of any file the user creates.
        fchmod(descriptor_, creationMode());
    }
}

void StagedOutput::stageBeside(const std::string& path)
{
    const std::string base = baseOf(path);
    if (base.empty())
        throw ToolError(target_, "names a folder, not a file");
    removeAbandonedPartials(path);
    // Hidden and beside the target: the final rename stays within one file
    // system, so it replaces the target in one step.
    temporary_ = folderOf(path) + "." + base + kPartialMarker + std::to_string(getpid()) + "-XXXXXX";
    if (temporary_.size() > PATH_MAX)
        throw ToolError(target_, "file name too long");
    watchInterrupts();
    std::vector<char> pattern(temporary_.begin(), temporary_.end());
    pattern.push_back('\0');
    descriptor_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor_ < 0)
        throw ToolError(target_, "cannot create the file: " + errorText());
    temporary_ = pattern.data();
    slot_ = claimSlot(temporary_);
}

StagedOutput::~StagedOutput()
{
    if (descriptor_ >= 0)
        close(descriptor_);
    if (!committed_ && !temporary_.empty()) {
        unlink(temporary_.c_str());
        freeSlot(slot_);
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
    if (!inPlace_ && rename(temporary_.c_str(), resolved_.c_str()) != 0)
        throw ToolError(target_, "cannot put the file in place: " + errorText());
    committed_ = true;
    freeSlot(slot_);
}

} // namespace ostrelline::tool
