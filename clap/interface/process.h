// The CLAP 1.x binary interface: one process call's record, its audio
// buffers and its event lists.
//
// An event is a header followed by a body whose layout the header's space
// and type name; a reader checks both, and the size, before it looks past the
// header. Input events come sorted by time, the frame offset in the block.
#pragma once

#include "base.h"

namespace clap {

struct EventHeader {
    std::uint32_t size; // of the whole event, header included
    std::uint32_t time; // frames from the start of the block
    std::uint16_t space_id;
    std::uint16_t type;
    std::uint32_t flags;
};

inline constexpr std::uint16_t kCoreEventSpace = 0;

enum EventType : std::uint16_t {
    kEventParamValue = 5,
    kEventParamMod = 6,
};

// -1 in note_id, port_index, channel and key means "all".
struct EventParamValue {
    EventHeader header;
    Id param_id;
    void* cookie; // what the plug-in put in the parameter's info
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double value;
};

struct InputEvents {
    void* ctx;
    std::uint32_t(CLAP_CALL* size)(const InputEvents* list);
    const EventHeader*(CLAP_CALL* get)(const InputEvents* list, std::uint32_t index);
};

struct OutputEvents {
    void* ctx;
    bool(CLAP_CALL* try_push)(const OutputEvents* list, const EventHeader* event); // the list copies it
};

// One port's channels: data32 or data64 is set, as the port was offered.
struct AudioBuffer {
    float** data32;
    double** data64;
    std::uint32_t channel_count;
    std::uint32_t latency;
    std::uint64_t constant_mask; // bit i: channel i holds one value throughout
};

struct Process {
    std::int64_t steady_time; // -1 when the host has no steady clock
    std::uint32_t frames_count;
    const void* transport; // null when the host has none
    const AudioBuffer* audio_inputs;
    AudioBuffer* audio_outputs;
    std::uint32_t audio_inputs_count;
    std::uint32_t audio_outputs_count;
    const InputEvents* in_events;
    const OutputEvents* out_events;
};

// What process answers.
enum ProcessStatus : std::int32_t {
    kProcessError = 0,
    kProcessContinue = 1,
    kProcessContinueIfNotQuiet = 2,
    kProcessTail = 3,
    kProcessSleep = 4,
};

static_assert(sizeof(EventHeader) == 16);
static_assert(offsetof(EventHeader, space_id) == 8);
static_assert(offsetof(EventHeader, flags) == 12);
static_assert(offsetof(EventParamValue, param_id) == 16);
#if CLAP_LAYOUT_64
static_assert(offsetof(EventParamValue, cookie) == 24);
static_assert(offsetof(EventParamValue, note_id) == 32);
static_assert(offsetof(EventParamValue, key) == 40);
static_assert(offsetof(EventParamValue, value) == 48);
static_assert(sizeof(EventParamValue) == 56);
static_assert(sizeof(InputEvents) == 24);
static_assert(sizeof(OutputEvents) == 16);
static_assert(offsetof(AudioBuffer, channel_count) == 16);
static_assert(offsetof(AudioBuffer, constant_mask) == 24);
static_assert(sizeof(AudioBuffer) == 32);
static_assert(offsetof(Process, frames_count) == 8);
static_assert(offsetof(Process, transport) == 16);
static_assert(offsetof(Process, audio_inputs_count) == 40);
static_assert(offsetof(Process, in_events) == 48);
static_assert(sizeof(Process) == 64);
#else
static_assert(offsetof(EventParamValue, cookie) == 20);
static_assert(offsetof(EventParamValue, note_id) == 24);
static_assert(offsetof(EventParamValue, key) == 32);
static_assert(offsetof(EventParamValue, value) == 40);
static_assert(sizeof(EventParamValue) == 48);
static_assert(sizeof(InputEvents) == 12);
static_assert(sizeof(OutputEvents) == 8);
static_assert(offsetof(AudioBuffer, channel_count) == 8);
static_assert(offsetof(AudioBuffer, constant_mask) == 16);
static_assert(sizeof(AudioBuffer) == 24);
static_assert(offsetof(Process, frames_count) == 8);
static_assert(offsetof(Process, transport) == 12);
static_assert(offsetof(Process, audio_inputs_count) == 24);
static_assert(offsetof(Process, in_events) == 32);
static_assert(sizeof(Process) == 40);
#endif

} // namespace clap
