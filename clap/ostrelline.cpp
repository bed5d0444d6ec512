// One CLAP instance: the plug-in record the host holds, the extension tables
// it asks for, and the core's stereo effect behind them.
//
// Threads. The host's main thread creates, activates, deactivates and
// destroys the instance and asks for parameter info, values, texts and the
// state; its audio thread starts and stops processing and calls process and
// reset. The four values are the one thing both sides touch, so they are
// relaxed atomics: the audio thread reads them at the start of a block and
// writes back those its events changed, unless the main thread wrote them
// meanwhile, and the main thread reads them, and writes them on a state load,
// a flush or an edit in the editor. The editor's gestures reach the host
// through a queue without a lock (gui.cpp), taken in process or flush.
// Nothing on the audio thread allocates, locks or calls into the host.
//
// No function here throws (the allocations are nothrow), so no C++
// exception can reach a host through these C records.
//
// Bad input from a host gets a defined answer: false or null from a query it
// could not answer, kProcessError from a block that is not one stereo input
// and one stereo output of one sample size, or is longer than the maximum
// the host activated with (nothing is read or written then, and the filters
// and values stay as they were).
#include "ostrelline.h"

#include "gui.h"
#include "instance.h"

#include "core/host_value.h"
#include "core/limits.h"
#include "core/parameters.h"
#include "core/state.h"
#include "core/stereo_effect.h"
#include "core/value_text.h"
#include "interface/extensions.h"
#include "interface/process.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

namespace core = ostrelline::core;

namespace ostrelline::clap_plugin {

namespace {

core::ParameterValues currentValues(const Instance& self)
{
    core::ParameterValues values;
    for (int i = 0; i < core::kParameterCount; ++i)
        values.value[i] = self.values[i].load(std::memory_order_relaxed);
    return values;
}

// A value event for one of our parameters, or false for anything else:
// another space or type, a record too short for its type, an unknown id, a
// value that is not a number. The value stays the host's double, for the core
// to convert and clamp into the published range in our environment; an event
// aimed at one note, port or channel is taken for all of them.
bool parameterChange(const clap::EventHeader* header, core::ParameterChange& change)
{
    if (header == nullptr || header->space_id != clap::kCoreEventSpace || header->type != clap::kEventParamValue
        || header->size < sizeof(clap::EventParamValue))
        return false;
    const auto* event = reinterpret_cast<const clap::EventParamValue*>(header);
    if (!core::isParameterIndex(event->param_id) || std::isnan(event->value))
        return false;
    change.offset = header->time;
    change.index = event->param_id;
    change.value = event->value;
    return true;
}

std::uint32_t eventCount(const clap::InputEvents* events)
{
    return events != nullptr && events->size != nullptr && events->get != nullptr ? events->size(events) : 0;
}

// ---- the plug-in record ----------------------------------------------------

bool CLAP_CALL init(const clap::Plugin* plugin)
{
    return instanceOf(plugin) != nullptr;
}

void CLAP_CALL destroy(const clap::Plugin* plugin)
{
    Instance* self = instanceOf(plugin);
    if (self == nullptr)
        return;
    destroyGui(*self);
    delete self;
}

// A rate that is not a positive number, a maximum of no frames or beyond
// what core/limits.h allows, or a minimum above the maximum is refused, and
// the instance stays inactive with what it had. A second
// activation starts from silent filters, as the host expects after a
// deactivate (a transport jump, a changed rate); the noise words run on.
bool CLAP_CALL activate(const clap::Plugin* plugin, double sampleRate, std::uint32_t minFrames,
                        std::uint32_t maxFrames)
{
    Instance* self = instanceOf(plugin);
    if (self == nullptr || self->active.load(std::memory_order_acquire))
        return false;
    if (!(std::isfinite(sampleRate) && sampleRate > 0.0) || !core::isUsableMaxBlockFrames(maxFrames)
        || minFrames > maxFrames)
        return false;
    if (self->activatedBefore)
        core::clearStereoFilters(self->effect);
    self->activatedBefore = true;
    self->sampleRate = sampleRate;
    self->maxFrames = maxFrames;
    self->active.store(true, std::memory_order_release);
    showSampleRate(*self);
    return true;
}

void CLAP_CALL deactivate(const clap::Plugin* plugin)
{
    Instance* self = instanceOf(plugin);
    if (self == nullptr)
        return;
    self->processing.store(false, std::memory_order_relaxed);
    self->active.store(false, std::memory_order_release);
}

bool CLAP_CALL startProcessing(const clap::Plugin* plugin)
{
    Instance* self = instanceOf(plugin);
    if (self == nullptr || !self->active.load(std::memory_order_acquire))
        return false;
    self->processing.store(true, std::memory_order_relaxed);
    return true;
}

void CLAP_CALL stopProcessing(const clap::Plugin* plugin)
{
    if (Instance* self = instanceOf(plugin))
        self->processing.store(false, std::memory_order_relaxed);
}

void CLAP_CALL reset(const clap::Plugin* plugin)
{
    Instance* self = instanceOf(plugin);
    if (self != nullptr && self->active.load(std::memory_order_acquire))
        core::clearStereoFilters(self->effect);
}

bool hasChannels(const void* const* channels)
{
    return channels != nullptr && channels[0] != nullptr && channels[1] != nullptr;
}

// The block cut into pieces of at most kChangeCapacity changes, each piece
// sliced at its changes by the core. Event times are taken in order: one
// earlier than the event before it counts as at that event's time, and one
// at or past the end of the block applies after its last frame.
template <class Sample>
unsigned processEvents(Instance& self, const clap::Process& process, Sample* const* inputs, Sample* const* outputs,
                       core::ParameterValues& values)
{
    const clap::InputEvents* events = process.in_events;
    const std::uint32_t count = eventCount(events);
    const std::uint32_t frames = process.frames_count;
    unsigned changed = 0; // a bit for each parameter an event set
    std::uint32_t done = 0;
    std::uint32_t next = 0;
    std::uint32_t latest = 0;
    do {
        std::size_t pieceChanges = 0;
        std::uint32_t end = frames;
        for (; next < count; ++next) {
            core::ParameterChange change;
            if (!parameterChange(events->get(events, next), change))
                continue;
            change.offset = std::min(std::max(change.offset, latest), frames);
            if (pieceChanges == kChangeCapacity) {
                end = change.offset;
                break;
            }
            latest = change.offset;
            change.offset -= done;
            changed |= 1u << change.index;
            self.changes[pieceChanges++] = change;
        }
        const Sample* const in[2] = {inputs[0] + done, inputs[1] + done};
        Sample* const out[2] = {outputs[0] + done, outputs[1] + done};
        core::processStereoSliced(self.effect, self.sampleRate, values, self.changes, pieceChanges, in, out,
                                  static_cast<std::int32_t>(end - done));
        done = end;
    } while (next < count);
    return changed;
}

std::int32_t CLAP_CALL process(const clap::Plugin* plugin, const clap::Process* process)
{
    Instance* self = instanceOf(plugin);
    if (self == nullptr || process == nullptr || !self->active.load(std::memory_order_acquire)
        || !self->processing.load(std::memory_order_relaxed) || process->frames_count > self->maxFrames)
        return clap::kProcessError;
    if (process->audio_inputs_count != 1 || process->audio_outputs_count != 1 || process->audio_inputs == nullptr
        || process->audio_outputs == nullptr)
        return clap::kProcessError;
    const clap::AudioBuffer& input = process->audio_inputs[0];
    clap::AudioBuffer& output = process->audio_outputs[0];
    if (input.channel_count != 2 || output.channel_count != 2)
        return clap::kProcessError;

    // Our ports offer 64-bit samples; a host that takes them up fills data64.
    const core::ParameterValues start = currentValues(*self);
    core::ParameterValues values = start;
    unsigned changed = 0;
    if (hasChannels(reinterpret_cast<void* const*>(input.data64))
        && hasChannels(reinterpret_cast<void* const*>(output.data64)))
        changed = processEvents(*self, *process, input.data64, output.data64, values);
    else if (hasChannels(reinterpret_cast<void* const*>(input.data32))
             && hasChannels(reinterpret_cast<void* const*>(output.data32)))
        changed = processEvents(*self, *process, input.data32, output.data32, values);
    else
        return clap::kProcessError;
    output.constant_mask = 0;
    // A value the main thread set meanwhile (a state load) is newer than the
    // block's events, and stays.
    for (int i = 0; i < core::kParameterCount; ++i) {
        float expected = start.value[i];
        if ((changed & (1u << i)) != 0)
            self->values[i].compare_exchange_strong(expected, values.value[i], std::memory_order_relaxed);
    }
    sendEdits(*self, process->out_events);
    return clap::kProcessContinue;
}

// ---- audio ports: one stereo pair, either sample size, in place allowed -----

std::uint32_t CLAP_CALL audioPortCount(const clap::Plugin*, bool)
{
    return 1;
}

bool CLAP_CALL audioPortInfo(const clap::Plugin*, std::uint32_t index, bool isInput, clap::AudioPortInfo* info)
{
    if (index != 0 || info == nullptr)
        return false;
    std::memset(info, 0, sizeof *info);
    info->id = 0;
    std::strncpy(info->name, isInput ? "Input" : "Output", clap::kNameSize - 1);
    info->flags = clap::kAudioPortIsMain | clap::kAudioPortSupports64Bits;
    info->channel_count = 2;
    info->port_type = clap::kPortStereo;
    info->in_place_pair = 0; // the stereo loops read a frame before they write it
    return true;
}

const clap::PluginAudioPorts kAudioPorts = {audioPortCount, audioPortInfo};

// ---- parameters: the core's table, id = index --------------------------------

std::uint32_t CLAP_CALL paramCount(const clap::Plugin*)
{
    return core::kParameterCount;
}

bool CLAP_CALL paramInfo(const clap::Plugin*, std::uint32_t index, clap::ParamInfo* info)
{
    if (!core::isParameterIndex(index) || info == nullptr)
        return false;
    const core::ParameterInfo& parameter = core::kParameters[index];
    std::memset(info, 0, sizeof *info);
    info->id = index;
    info->flags = clap::kParamIsAutomatable;
    std::strncpy(info->name, parameter.name, clap::kNameSize - 1);
    info->min_value = parameter.minimum;
    info->max_value = parameter.maximum;
    info->default_value = parameter.defaultValue;
    return true;
}

bool CLAP_CALL paramValue(const clap::Plugin* plugin, clap::Id id, double* value)
{
    const Instance* self = instanceOf(plugin);
    if (self == nullptr || !core::isParameterIndex(id) || value == nullptr)
        return false;
    *value = self->values[id].load(std::memory_order_relaxed);
    return true;
}

// The VST 2 panel text of the value as a float; a field too small for all
// of it gets none of it, since a cut-off number reads as another number.
bool CLAP_CALL valueToText(const clap::Plugin*, clap::Id id, double value, char* display, std::uint32_t size)
{
    if (!core::isParameterIndex(id) || display == nullptr || size == 0)
        return false;
    display[0] = '\0';
    if (size < core::kValueTextLength + 1)
        return false;
    char text[core::kValueTextLength + 1];
    core::formatValue(core::nearestFloat(value), text);
    std::memcpy(display, text, sizeof text);
    return true;
}

// What a user types, clamped into the range as a slider would be.
bool CLAP_CALL textToValue(const clap::Plugin*, clap::Id id, const char* display, double* value)
{
    float parsed = 0.0f;
    if (!core::isParameterIndex(id) || display == nullptr || value == nullptr || !core::parseValue(display, parsed))
        return false;
    *value = core::clampToRange(parsed, core::kParameters[id]);
    return true;
}

// Events while the instance is not processing: they hold from the next block.
// The editor's edits go out to the host here then.
void CLAP_CALL flush(const clap::Plugin* plugin, const clap::InputEvents* in, const clap::OutputEvents* out)
{
    Instance* self = instanceOf(plugin);
    if (self == nullptr)
        return;
    const std::uint32_t count = eventCount(in);
    for (std::uint32_t i = 0; i < count; ++i) {
        core::ParameterChange change;
        if (parameterChange(in->get(in, i), change))
            self->values[change.index].store(core::hostValue(change.value, change.index), std::memory_order_relaxed);
    }
    sendEdits(*self, out);
}

const clap::PluginParams kParams = {paramCount, paramInfo, paramValue, valueToText, textToValue, flush};

// ---- state: the 16 bytes of the VST 2 chunk -----------------------------------

bool CLAP_CALL saveState(const clap::Plugin* plugin, const clap::OutputStream* stream)
{
    const Instance* self = instanceOf(plugin);
    if (self == nullptr || stream == nullptr || stream->write == nullptr)
        return false;
    unsigned char bytes[core::kStateSize];
    core::encodeState(currentValues(*self), bytes);
    std::size_t written = 0;
    while (written < sizeof bytes) {
        const std::int64_t moved = stream->write(stream, bytes + written, sizeof bytes - written);
        if (moved <= 0 || static_cast<std::uint64_t>(moved) > sizeof bytes - written)
            return false;
        written += static_cast<std::size_t>(moved);
    }
    return true;
}

// Reads the first 16 bytes and no more. A stream that ends or fails before
// them changes nothing (core/state.h has the rest of the rules).
bool CLAP_CALL loadState(const clap::Plugin* plugin, const clap::InputStream* stream)
{
    Instance* self = instanceOf(plugin);
    if (self == nullptr || stream == nullptr || stream->read == nullptr)
        return false;
    unsigned char bytes[core::kStateSize];
    std::size_t read = 0;
    while (read < sizeof bytes) {
        const std::int64_t moved = stream->read(stream, bytes + read, sizeof bytes - read);
        if (moved < 0 || static_cast<std::uint64_t>(moved) > sizeof bytes - read)
            return false;
        if (moved == 0)
            break;
        read += static_cast<std::size_t>(moved);
    }
    core::ParameterValues values = currentValues(*self);
    if (!core::decodeState(bytes, read, values))
        return false;
    for (int i = 0; i < core::kParameterCount; ++i)
        self->values[i].store(values.value[i], std::memory_order_relaxed);
    return true;
}

const clap::PluginState kState = {saveState, loadState};

// ---- latency: none --------------------------------------------------------------

std::uint32_t CLAP_CALL latency(const clap::Plugin*)
{
    return 0;
}

const clap::PluginLatency kLatency = {latency};

const void* CLAP_CALL extension(const clap::Plugin*, const char* id)
{
    if (id == nullptr)
        return nullptr;
    if (std::strcmp(id, clap::kExtAudioPorts) == 0)
        return &kAudioPorts;
    if (std::strcmp(id, clap::kExtParams) == 0)
        return &kParams;
    if (std::strcmp(id, clap::kExtState) == 0)
        return &kState;
    if (std::strcmp(id, clap::kExtLatency) == 0)
        return &kLatency;
    if (std::strcmp(id, clap::kExtGui) == 0)
        return &kGui;
    if (std::strcmp(id, clap::kExtTimerSupport) == 0)
        return &kTimerSupport;
#if !defined(_WIN32)
    if (std::strcmp(id, clap::kExtPosixFdSupport) == 0)
        return &kPosixFdSupport;
#endif
    return nullptr;
}

void CLAP_CALL onMainThread(const clap::Plugin*) {}

} // namespace

const clap::Plugin* createPlugin(const clap::Host* host)
{
    if (host == nullptr || !clap::isCompatible(host->clap_version))
        return nullptr;
    Instance* self = new (std::nothrow) Instance;
    if (self == nullptr)
        return nullptr;
    self->host = host;
    self->plugin.desc = &kDescriptor;
    self->plugin.plugin_data = self;
    self->plugin.init = init;
    self->plugin.destroy = destroy;
    self->plugin.activate = activate;
    self->plugin.deactivate = deactivate;
    self->plugin.start_processing = startProcessing;
    self->plugin.stop_processing = stopProcessing;
    self->plugin.reset = reset;
    self->plugin.process = process;
    self->plugin.get_extension = extension;
    self->plugin.on_main_thread = onMainThread;
    for (int i = 0; i < core::kParameterCount; ++i)
        self->values[i].store(core::kParameters[i].defaultValue, std::memory_order_relaxed);
    core::seedStereoEffect(self->effect);
    return &self->plugin;
}

} // namespace ostrelline::clap_plugin
