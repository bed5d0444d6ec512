// A CLAP host's side of the interface: a .clap file opened by path and
// entered through clap_entry, the host record an instance is created with,
// instances driven through their records, and the event lists, streams and
// process records a host hands over. Shared by every CLAP test and tool;
// nothing here knows what a plug-in does.
#pragma once

#include "library.h"

#include "entry.h"
#include "extensions.h"
#include "gui.h"
#include "plugin.h"
#include "process.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrelline::loader {

// The library, its entry initialised with the path it was opened by, and
// deinitialised when this goes.
class ClapLibrary {
public:
    explicit ClapLibrary(const std::string& path);
    ~ClapLibrary();
    ClapLibrary(const ClapLibrary&) = delete;
    ClapLibrary& operator=(const ClapLibrary&) = delete;

    // The file opened, exports clap_entry of a 1.x version, and init said yes;
    // error() says which failed.
    bool loaded() const { return initialised_; }
    const std::string& error() const { return error_; }
    const Library& library() const { return library_; }
    const clap::PluginEntry* entry() const { return entry_; }
    // The plug-in factory, or null when the library has none.
    const clap::PluginFactory* factory() const;

private:
    Library library_;
    const clap::PluginEntry* entry_ = nullptr;
    bool initialised_ = false;
    std::string error_;
};

// Which of the host's extensions a ClapHost offers.
struct ClapHostOffers {
    bool gui = true;    // clap.gui: resize requests are counted
    bool timers = true; // clap.timer-support
    bool fds = true;    // clap.posix-fd-support
    bool params = true; // clap.params: flush requests are counted
};

// The host record given to create_plugin. It counts what an instance asks of
// it, from any thread, and keeps the timers and fds an editor registers, for
// the test to run as a host's run loop would (main thread).
class ClapHost {
public:
    explicit ClapHost(ClapHostOffers offers = {});
    ClapHost(const ClapHost&) = delete;
    ClapHost& operator=(const ClapHost&) = delete;

    const clap::Host* record() const { return &record_; }
    int extensionQueries() const { return extensionQueries_.load(std::memory_order_relaxed); }
    int requests() const { return requests_.load(std::memory_order_relaxed); } // restart, process, callback
    int flushRequests() const { return flushRequests_.load(std::memory_order_relaxed); }
    int resizeRequests() const { return resizeRequests_.load(std::memory_order_relaxed); }

    struct Timer {
        clap::Id id;
        std::uint32_t periodMs;
    };
    const std::vector<Timer>& timers() const { return timers_; }
    const std::vector<int>& fds() const { return fds_; }
    // One turn of the run loop: every timer once, then every fd that is
    // ready for reading (Linux), through the plug-in's tables.
    void runLoopOnce(const clap::Plugin* plugin) const;

private:
    static const void* CLAP_CALL getExtension(const clap::Host* host, const char* id);
    static void CLAP_CALL request(const clap::Host* host);
    static ClapHost& self(const clap::Host* host) { return *static_cast<ClapHost*>(host->host_data); }

    clap::Host record_;
    ClapHostOffers offers_;
    clap::HostGui gui_;
    clap::HostTimerSupport timerSupport_;
    clap::HostPosixFdSupport fdSupport_;
    clap::HostParams params_;
    std::atomic<int> extensionQueries_{0};
    std::atomic<int> requests_{0};
    std::atomic<int> flushRequests_{0};
    std::atomic<int> resizeRequests_{0};
    std::vector<Timer> timers_;
    std::vector<int> fds_;
    clap::Id nextTimer_ = 1;
};

// One instance from the library's factory, initialised; deactivated if need
// be and destroyed when this goes.
class ClapInstance {
public:
    ClapInstance(const ClapLibrary& library, const clap::Host* host, const char* pluginId);
    ~ClapInstance();
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    explicit operator bool() const { return plugin_ != nullptr; }
    const clap::Plugin* plugin() const { return plugin_; }

    // The extension's table as the caller's record type, or null.
    template <class Extension>
    const Extension* extension(const char* id) const
    {
        return static_cast<const Extension*>(plugin_->get_extension(plugin_, id));
    }

    bool activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    std::int32_t process(const clap::Process& process) { return plugin_->process(plugin_, &process); }

private:
    const clap::Plugin* plugin_ = nullptr;
    bool active_ = false;
    bool processing_ = false;
};

// Input events for process or flush, in the order they were added.
class ClapEventList {
public:
    ClapEventList();
    ClapEventList(const ClapEventList&) = delete;
    ClapEventList& operator=(const ClapEventList&) = delete;

    void addParamValue(std::uint32_t time, clap::Id id, double value);
    // Any event record, copied as its header's size says.
    void addRaw(const clap::EventHeader& header);
    void clear() { events_.clear(); }
    std::size_t size() const { return events_.size(); }
    const clap::InputEvents* record() const { return &record_; }

private:
    static std::uint32_t CLAP_CALL count(const clap::InputEvents* list);
    static const clap::EventHeader* CLAP_CALL get(const clap::InputEvents* list, std::uint32_t index);

    std::vector<std::vector<std::uint64_t>> events_; // 8-byte aligned, for the doubles in them
    clap::InputEvents record_;
};

// Output events a plug-in pushes, counted and kept as their core parts; a
// list of room for `room` events refuses those after (as a host's full list
// would).
class ClapEventSink {
public:
    explicit ClapEventSink(std::size_t room = SIZE_MAX);
    const clap::OutputEvents* record() const { return &record_; }
    int pushed() const { return pushed_; }

    struct Event {
        std::uint16_t type; // clap::EventType, or a gesture's begin or end
        clap::Id param;     // for parameter events
        double value;       // for value events
        std::uint32_t time;
    };
    const std::vector<Event>& events() const { return events_; }
    void clear() { events_.clear(); }

private:
    static bool CLAP_CALL tryPush(const clap::OutputEvents* list, const clap::EventHeader* event);

    clap::OutputEvents record_;
    int pushed_ = 0;
    std::size_t room_;
    std::vector<Event> events_;
};

// A state stream in memory. Each call moves at most `chunk` bytes, as a
// host's file or socket may; failAfter calls succeed before one answers -1
// (negative: none fails).
class ClapOutputStream {
public:
    explicit ClapOutputStream(std::size_t chunk = SIZE_MAX, int failAfter = -1);
    const clap::OutputStream* record() const { return &record_; }
    const std::vector<unsigned char>& bytes() const { return bytes_; }

private:
    static std::int64_t CLAP_CALL write(const clap::OutputStream* stream, const void* buffer, std::uint64_t size);

    clap::OutputStream record_;
    std::vector<unsigned char> bytes_;
    std::size_t chunk_;
    int failAfter_;
};

class ClapInputStream {
public:
    explicit ClapInputStream(std::vector<unsigned char> bytes, std::size_t chunk = SIZE_MAX, int failAfter = -1);
    const clap::InputStream* record() const { return &record_; }
    std::size_t position() const { return position_; }

private:
    static std::int64_t CLAP_CALL read(const clap::InputStream* stream, void* buffer, std::uint64_t size);

    clap::InputStream record_;
    std::vector<unsigned char> bytes_;
    std::size_t position_ = 0;
    std::size_t chunk_;
    int failAfter_;
};

// The process record of one block through one stereo input port and one
// stereo output port, in the sample size of the pointers given. The fields
// stay open for a caller to spoil on purpose.
struct ClapStereoProcess {
    ClapStereoProcess(const float* const* inputs, float* const* outputs, std::uint32_t frames,
                      const clap::InputEvents* events, const clap::OutputEvents* sink);
    ClapStereoProcess(const double* const* inputs, double* const* outputs, std::uint32_t frames,
                      const clap::InputEvents* events, const clap::OutputEvents* sink);
    ClapStereoProcess(const ClapStereoProcess&) = delete;
    ClapStereoProcess& operator=(const ClapStereoProcess&) = delete;

    float* inputs32[2] = {};
    float* outputs32[2] = {};
    double* inputs64[2] = {};
    double* outputs64[2] = {};
    clap::AudioBuffer input = {};
    clap::AudioBuffer output = {};
    clap::Process record = {};

private:
    void link(std::uint32_t frames, const clap::InputEvents* events, const clap::OutputEvents* sink);
};

} // namespace ostrelline::loader
