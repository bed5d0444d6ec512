#include "clap.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if !defined(_WIN32)
#include <poll.h>
#endif

namespace ostrelline::loader {

ClapLibrary::ClapLibrary(const std::string& path) : library_(path)
{
    if (!library_.loaded()) {
        error_ = library_.error();
        return;
    }
    entry_ = static_cast<const clap::PluginEntry*>(library_.symbol(clap::kEntrySymbol));
    if (entry_ == nullptr) {
        error_ = path + ": no clap_entry export";
        return;
    }
    if (!clap::isCompatible(entry_->clap_version)) {
        error_ = path + ": clap_entry is of interface version " + std::to_string(entry_->clap_version.major) + "."
                 + std::to_string(entry_->clap_version.minor);
        return;
    }
    if (entry_->init == nullptr || !entry_->init(path.c_str())) {
        error_ = path + ": the entry's init failed";
        return;
    }
    initialised_ = true;
}

ClapLibrary::~ClapLibrary()
{
    if (initialised_ && entry_->deinit != nullptr)
        entry_->deinit();
}

const clap::PluginFactory* ClapLibrary::factory() const
{
    if (!initialised_ || entry_->get_factory == nullptr)
        return nullptr;
    return static_cast<const clap::PluginFactory*>(entry_->get_factory(clap::kPluginFactoryId));
}

// ---- host ------------------------------------------------------------------

ClapHost::ClapHost(ClapHostOffers offers) : record_{}, offers_(offers)
{
    record_.clap_version = clap::kVersion;
    record_.host_data = this;
    record_.name = "ostrelline test host";
    record_.vendor = "kestrabyte";
    record_.url = "";
    record_.version = "1";
    record_.get_extension = getExtension;
    record_.request_restart = request;
    record_.request_process = request;
    record_.request_callback = request;

    gui_.resize_hints_changed = [](const clap::Host*) {};
    gui_.request_resize = [](const clap::Host* host, std::uint32_t, std::uint32_t) {
        self(host).resizeRequests_.fetch_add(1, std::memory_order_relaxed);
        return true;
    };
    gui_.request_show = [](const clap::Host*) { return false; };
    gui_.request_hide = [](const clap::Host*) { return false; };
    gui_.closed = [](const clap::Host*, bool) {};

    timerSupport_.register_timer = [](const clap::Host* host, std::uint32_t periodMs, clap::Id* id) {
        ClapHost& h = self(host);
        if (id == nullptr)
            return false;
        *id = h.nextTimer_++;
        h.timers_.push_back({*id, periodMs});
        return true;
    };
    timerSupport_.unregister_timer = [](const clap::Host* host, clap::Id id) {
        auto& timers = self(host).timers_;
        const auto found = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.id == id; });
        if (found == timers.end())
            return false;
        timers.erase(found);
        return true;
    };

    fdSupport_.register_fd = [](const clap::Host* host, int fd, std::uint32_t) {
        auto& fds = self(host).fds_;
        if (fd < 0 || std::find(fds.begin(), fds.end(), fd) != fds.end())
            return false;
        fds.push_back(fd);
        return true;
    };
    fdSupport_.modify_fd = [](const clap::Host* host, int fd, std::uint32_t) {
        const auto& fds = self(host).fds_;
        return std::find(fds.begin(), fds.end(), fd) != fds.end();
    };
    fdSupport_.unregister_fd = [](const clap::Host* host, int fd) {
        auto& fds = self(host).fds_;
        const auto found = std::find(fds.begin(), fds.end(), fd);
        if (found == fds.end())
            return false;
        fds.erase(found);
        return true;
    };

    params_.rescan = [](const clap::Host*, std::uint32_t) {};
    params_.clear = [](const clap::Host*, clap::Id, std::uint32_t) {};
    params_.request_flush = [](const clap::Host* host) {
        self(host).flushRequests_.fetch_add(1, std::memory_order_relaxed);
    };
}

const void* CLAP_CALL ClapHost::getExtension(const clap::Host* host, const char* id)
{
    ClapHost& h = self(host);
    h.extensionQueries_.fetch_add(1, std::memory_order_relaxed);
    if (id == nullptr)
        return nullptr;
    if (h.offers_.gui && std::strcmp(id, clap::kExtGui) == 0)
        return &h.gui_;
    if (h.offers_.timers && std::strcmp(id, clap::kExtTimerSupport) == 0)
        return &h.timerSupport_;
    if (h.offers_.fds && std::strcmp(id, clap::kExtPosixFdSupport) == 0)
        return &h.fdSupport_;
    if (h.offers_.params && std::strcmp(id, clap::kExtParams) == 0)
        return &h.params_;
    return nullptr;
}

void ClapHost::runLoopOnce(const clap::Plugin* plugin) const
{
    const auto* timers =
        static_cast<const clap::PluginTimerSupport*>(plugin->get_extension(plugin, clap::kExtTimerSupport));
    // A copy: a handler may register or unregister.
    const std::vector<Timer> due = timers_;
    for (const Timer& timer : due)
        if (timers != nullptr)
            timers->on_timer(plugin, timer.id);
#if !defined(_WIN32)
    const auto* fdSupport =
        static_cast<const clap::PluginPosixFdSupport*>(plugin->get_extension(plugin, clap::kExtPosixFdSupport));
    const std::vector<int> watched = fds_;
    for (int fd : watched) {
        pollfd ready = {fd, POLLIN, 0};
        if (fdSupport != nullptr && poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0)
            fdSupport->on_fd(plugin, fd, clap::kPosixFdRead);
    }
#endif
}

void CLAP_CALL ClapHost::request(const clap::Host* host)
{
    static_cast<ClapHost*>(host->host_data)->requests_.fetch_add(1, std::memory_order_relaxed);
}

// ---- instance ----------------------------------------------------------------

ClapInstance::ClapInstance(const ClapLibrary& library, const clap::Host* host, const char* pluginId)
{
    const clap::PluginFactory* factory = library.factory();
    if (factory == nullptr || factory->create_plugin == nullptr)
        return;
    const clap::Plugin* plugin = factory->create_plugin(factory, host, pluginId);
    if (plugin == nullptr)
        return;
    if (!plugin->init(plugin)) {
        plugin->destroy(plugin);
        return;
    }
    plugin_ = plugin;
}

ClapInstance::~ClapInstance()
{
    if (plugin_ == nullptr)
        return;
    stopProcessing();
    deactivate();
    plugin_->destroy(plugin_);
}

bool ClapInstance::activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames)
{
    active_ = plugin_->activate(plugin_, sampleRate, minFrames, maxFrames);
    return active_;
}

void ClapInstance::deactivate()
{
    if (!active_)
        return;
    stopProcessing();
    plugin_->deactivate(plugin_);
    active_ = false;
}

bool ClapInstance::startProcessing()
{
    processing_ = plugin_->start_processing(plugin_);
    return processing_;
}

void ClapInstance::stopProcessing()
{
    if (!processing_)
        return;
    plugin_->stop_processing(plugin_);
    processing_ = false;
}

// ---- events --------------------------------------------------------------------

ClapEventList::ClapEventList() : record_{this, count, get} {}

void ClapEventList::addParamValue(std::uint32_t time, clap::Id id, double value)
{
    clap::EventParamValue event = {};
    event.header = {sizeof event, time, clap::kCoreEventSpace, clap::kEventParamValue, 0};
    event.param_id = id;
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    addRaw(event.header);
}

void ClapEventList::addRaw(const clap::EventHeader& header)
{
    const std::size_t size = std::max<std::size_t>(header.size, sizeof header);
    std::vector<std::uint64_t> storage((size + 7) / 8);
    std::memcpy(storage.data(), &header, size);
    events_.push_back(std::move(storage));
}

std::uint32_t CLAP_CALL ClapEventList::count(const clap::InputEvents* list)
{
    return static_cast<std::uint32_t>(static_cast<const ClapEventList*>(list->ctx)->events_.size());
}

const clap::EventHeader* CLAP_CALL ClapEventList::get(const clap::InputEvents* list, std::uint32_t index)
{
    const auto& events = static_cast<const ClapEventList*>(list->ctx)->events_;
    return index < events.size() ? reinterpret_cast<const clap::EventHeader*>(events[index].data()) : nullptr;
}

ClapEventSink::ClapEventSink(std::size_t room) : record_{this, tryPush}, room_(room)
{
    if (room != SIZE_MAX)
        events_.reserve(room); // a bounded list takes its events without allocating
}

bool CLAP_CALL ClapEventSink::tryPush(const clap::OutputEvents* list, const clap::EventHeader* event)
{
    auto& self = *static_cast<ClapEventSink*>(list->ctx);
    if (event == nullptr || self.events_.size() >= self.room_)
        return false;
    ++self.pushed_;
    Event kept = {event->type, clap::kInvalidId, 0.0, event->time};
    if (event->space_id == clap::kCoreEventSpace) {
        if (event->type == clap::kEventParamValue && event->size >= sizeof(clap::EventParamValue)) {
            const auto* value = reinterpret_cast<const clap::EventParamValue*>(event);
            kept.param = value->param_id;
            kept.value = value->value;
        } else if ((event->type == clap::kEventParamGestureBegin || event->type == clap::kEventParamGestureEnd)
                   && event->size >= sizeof(clap::EventParamGesture)) {
            kept.param = reinterpret_cast<const clap::EventParamGesture*>(event)->param_id;
        }
    }
    self.events_.push_back(kept);
    return true;
}

// ---- streams ----------------------------------------------------------------------

ClapOutputStream::ClapOutputStream(std::size_t chunk, int failAfter)
    : record_{this, write}, chunk_(chunk), failAfter_(failAfter)
{}

std::int64_t CLAP_CALL ClapOutputStream::write(const clap::OutputStream* stream, const void* buffer, std::uint64_t size)
{
    auto& self = *static_cast<ClapOutputStream*>(stream->ctx);
    if (self.failAfter_ == 0)
        return -1;
    if (self.failAfter_ > 0)
        --self.failAfter_;
    const std::size_t moved = static_cast<std::size_t>(std::min<std::uint64_t>(size, self.chunk_));
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    self.bytes_.insert(self.bytes_.end(), bytes, bytes + moved);
    return static_cast<std::int64_t>(moved);
}

ClapInputStream::ClapInputStream(std::vector<unsigned char> bytes, std::size_t chunk, int failAfter)
    : record_{this, read}, bytes_(std::move(bytes)), chunk_(chunk), failAfter_(failAfter)
{}

std::int64_t CLAP_CALL ClapInputStream::read(const clap::InputStream* stream, void* buffer, std::uint64_t size)
{
    auto& self = *static_cast<ClapInputStream*>(stream->ctx);
    if (self.failAfter_ == 0)
        return -1;
    if (self.failAfter_ > 0)
        --self.failAfter_;
    const std::size_t left = self.bytes_.size() - self.position_;
    const std::size_t moved = static_cast<std::size_t>(std::min<std::uint64_t>({size, self.chunk_, left}));
    if (moved > 0)
        std::memcpy(buffer, self.bytes_.data() + self.position_, moved);
    self.position_ += moved;
    return static_cast<std::int64_t>(moved);
}

// ---- process record -------------------------------------------------------------------

ClapStereoProcess::ClapStereoProcess(const float* const* inputs, float* const* outputs, std::uint32_t frames,
                                     const clap::InputEvents* events, const clap::OutputEvents* sink)
{
    for (int c = 0; c < 2; ++c) {
        inputs32[c] = const_cast<float*>(inputs[c]); // the record's type; a plug-in never writes its input
        outputs32[c] = outputs[c];
    }
    input.data32 = inputs32;
    output.data32 = outputs32;
    link(frames, events, sink);
}

ClapStereoProcess::ClapStereoProcess(const double* const* inputs, double* const* outputs, std::uint32_t frames,
                                     const clap::InputEvents* events, const clap::OutputEvents* sink)
{
    for (int c = 0; c < 2; ++c) {
        inputs64[c] = const_cast<double*>(inputs[c]);
        outputs64[c] = outputs[c];
    }
    input.data64 = inputs64;
    output.data64 = outputs64;
    link(frames, events, sink);
}

void ClapStereoProcess::link(std::uint32_t frames, const clap::InputEvents* events, const clap::OutputEvents* sink)
{
    input.channel_count = 2;
    output.channel_count = 2;
    record.steady_time = -1;
    record.frames_count = frames;
    record.audio_inputs = &input;
    record.audio_outputs = &output;
    record.audio_inputs_count = 1;
    record.audio_outputs_count = 1;
    record.in_events = events;
    record.out_events = sink;
}

} // namespace ostrelline::loader
