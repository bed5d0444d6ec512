#include "state_stream.h"

#include "vst2_state.h"

#include "core/identity.h"
#include "core/state.h"

#include <cstddef>

namespace ostrelline::vst3 {

namespace {

// Room for the longest record a host keeps for the VST 2 plug-in (the 'VstW'
// header, a version 2 bank and its 16-byte chunk: 192 bytes), with margin.
// Anything longer is not read past this: only the start decides.
constexpr std::size_t kLongestState = 1024;

std::size_t readUpTo(Steinberg::IBStream* stream, unsigned char* bytes, std::size_t capacity)
{
    std::size_t size = 0;
    while (size < capacity) {
        Steinberg::int32 got = 0;
        if (stream->read(bytes + size, static_cast<Steinberg::int32>(capacity - size), &got) != Steinberg::kResultOk
            || got <= 0)
            break;
        size += static_cast<std::size_t>(got);
    }
    return size;
}

} // namespace

bool readState(Steinberg::IBStream* stream, core::ParameterValues& values)
{
    if (stream == nullptr)
        return false;
    unsigned char bytes[kLongestState];
    const std::size_t size = readUpTo(stream, bytes, sizeof bytes);
    if (!looksLikeVst2State(bytes, size))
        return core::decodeState(bytes, size, values);
    std::size_t chunkSize = 0;
    const unsigned char* chunk = findVst2Chunk(bytes, size, core::kVst2UniqueId, chunkSize);
    return chunk != nullptr && core::decodeState(chunk, chunkSize, values);
}

bool writeState(Steinberg::IBStream* stream, const core::ParameterValues& values)
{
    if (stream == nullptr)
        return false;
    unsigned char bytes[core::kStateSize];
    core::encodeState(values, bytes);
    Steinberg::int32 written = 0;
    return stream->write(bytes, static_cast<Steinberg::int32>(sizeof bytes), &written) == Steinberg::kResultOk
           && written == static_cast<Steinberg::int32>(sizeof bytes);
}

} // namespace ostrelline::vst3
