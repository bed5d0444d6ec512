#include "au_test.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

namespace autest {

namespace {

// Marks host memory the unit must not touch.
constexpr float kUntouched = -12345.678f;
constexpr std::size_t kGuardSamples = 8;

} // namespace

const ComponentBundle& Bundle()
{
    static const ComponentBundle none{};
    std::string error;
    const ComponentBundle* bundle = FindBundle(&error);
    EXPECT_NE(bundle, nullptr) << error;
    return bundle != nullptr ? *bundle : none;
}

// ---- Signals

std::vector<float> Signal(std::size_t frames, std::uint32_t seed)
{
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(seed) / 4294967296.0 - 0.5) * 1.8;
        const std::size_t phase = i % 97;
        if (phase < 6)
            out[i] = 0.0f;
        else if (phase < 9)
            out[i] = static_cast<float>(noise * 1e-25); // under the guard's threshold
        else if (phase == 40)
            out[i] = (i / 97) % 2 ? 1.0f : -1.0f;
        else
            out[i] = static_cast<float>(0.5 * std::sin(0.031 * static_cast<double>(i)) + 0.4 * noise);
    }
    return out;
}

Channels Signals(UInt32 channels, std::size_t frames, std::uint32_t seed)
{
    Channels out;
    for (UInt32 c = 0; c < channels; ++c)
        out.push_back(Signal(frames, seed + 7919u * c));
    return out;
}

// ---- Source

OSStatus Source::Attach(AudioUnit unit)
{
    const AURenderCallbackStruct callback{&Source::Callback, this};
    return AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                                sizeof callback);
}

void Source::Fill(AudioBufferList& list, UInt32 frames)
{
    for (UInt32 b = 0; b < list.mNumberBuffers; ++b) {
        const UInt32 perBuffer = list.mBuffers[b].mNumberChannels;
        auto* samples = static_cast<float*>(list.mBuffers[b].mData);
        for (UInt32 i = 0; i < frames; ++i) {
            for (UInt32 k = 0; k < perBuffer; ++k) {
                const std::vector<float>& channel = mChannels.at(b * perBuffer + k);
                samples[i * perBuffer + k] = channel.at(mPosition + i);
            }
        }
    }
}

OSStatus Source::Callback(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32, UInt32 frames,
                          AudioBufferList* data)
{
    auto& source = *static_cast<Source*>(refCon);
    switch (source.failure) {
    case Failure::None:
        break;
    case Failure::BadAlloc:
        throw std::bad_alloc();
    case Failure::Status32:
        throw static_cast<OSStatus>(-1234567);
    case Failure::Status16:
        throw static_cast<OSErr>(-2);
    case Failure::Other:
        throw std::runtime_error("host callback failed");
    case Failure::Returned:
        return -2345;
    }
    if (source.supplyInto != nullptr) {
        for (UInt32 b = 0; b < data->mNumberBuffers; ++b)
            data->mBuffers[b].mData = source.supplyInto->mBuffers[b].mData;
    }
    source.Fill(*data, frames);
    source.mPosition += frames;
    if (source.markSilent)
        *flags |= kAudioUnitRenderAction_OutputIsSilence;
    return noErr;
}

// ---- Rendering

Rendered Render(AudioUnit unit, Source& source, const AudioStreamBasicDescription& format, UInt32 frames,
                Buffers buffers)
{
    const bool interleaved = (format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0;
    const UInt32 channels = format.mChannelsPerFrame;
    const UInt32 streams = interleaved ? 1 : channels;
    const UInt32 perStream = interleaved ? channels : 1;
    const std::size_t samples = static_cast<std::size_t>(frames) * perStream;

    std::vector<std::vector<float>> memory(streams, std::vector<float>(samples + kGuardSamples, kUntouched));
    AUBufferListHolder holder(streams);
    AudioBufferList& list = holder.List();
    for (UInt32 b = 0; b < streams; ++b)
        list.mBuffers[b] = AudioBuffer{perStream, static_cast<UInt32>(samples * sizeof(float)),
                                       buffers == Buffers::Unit ? nullptr : memory[b].data()};
    source.supplyInto = buffers == Buffers::HostInPlace ? &list : nullptr;

    AudioTimeStamp timeStamp{};
    timeStamp.mSampleTime = static_cast<double>(source.position());
    timeStamp.mFlags = 1;
    Rendered rendered;
    rendered.status = AudioUnitRender(unit, &rendered.flags, &timeStamp, 0, frames, &list);
    source.supplyInto = nullptr;
    for (UInt32 b = 0; b < streams; ++b) {
        for (std::size_t g = 0; g < kGuardSamples; ++g)
            EXPECT_EQ(Bits(kUntouched), Bits(memory[b][samples + g])) << "written past the host's buffer " << b;
    }
    if (rendered.status != noErr)
        return rendered;

    EXPECT_EQ(streams, list.mNumberBuffers);
    rendered.channels.assign(channels, std::vector<float>(frames));
    for (UInt32 c = 0; c < channels; ++c) {
        const UInt32 b = interleaved ? 0 : c;
        EXPECT_EQ(samples * sizeof(float), list.mBuffers[b].mDataByteSize);
        const auto* out = static_cast<const float*>(list.mBuffers[b].mData);
        if (out == nullptr) {
            ADD_FAILURE() << "no output buffer " << b;
            continue;
        }
        for (UInt32 i = 0; i < frames; ++i)
            rendered.channels[c][i] = out[static_cast<std::size_t>(i) * perStream + (interleaved ? c : 0)];
    }
    return rendered;
}

// ---- Oracle

Oracle::Oracle(UInt32 channels, unsigned seed) : mStates(channels)
{
    Reset(seed);
}

void Oracle::Reset(unsigned seed)
{
    std::srand(seed);
    for (ostrelline::ChannelState& state : mStates)
        ostrelline::resetChannel(state);
}

Channels Oracle::Process(double sampleRate, const Parameters& values, const Channels& input, std::size_t start,
                         std::size_t frames)
{
    const ostrelline::EqCoefficients coefficients =
        ostrelline::computeCoefficients(sampleRate, values[0], values[1], values[2], values[3]);
    Channels out(mStates.size(), std::vector<float>(frames));
    for (std::size_t c = 0; c < mStates.size(); ++c)
        ostrelline::processChannel(mStates[c], coefficients, input[c].data() + start, out[c].data(),
                                   static_cast<std::uint32_t>(frames), 1);
    return out;
}

Channels Slice(const Channels& channels, std::size_t start, std::size_t frames)
{
    Channels out;
    for (const auto& channel : channels)
        out.emplace_back(channel.begin() + static_cast<std::ptrdiff_t>(start),
                         channel.begin() + static_cast<std::ptrdiff_t>(start + frames));
    return out;
}

void Append(Channels& to, const Channels& more)
{
    if (to.empty())
        to.resize(more.size());
    for (std::size_t c = 0; c < more.size(); ++c)
        to[c].insert(to[c].end(), more[c].begin(), more[c].end());
}

::testing::AssertionResult SameBits(const Channels& expected, const Channels& actual)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << expected.size() << " channels expected, " << actual.size() << " seen";
    for (std::size_t c = 0; c < expected.size(); ++c) {
        if (expected[c].size() != actual[c].size())
            return ::testing::AssertionFailure() << "channel " << c << ": " << expected[c].size()
                                                 << " frames expected, " << actual[c].size() << " seen";
        for (std::size_t i = 0; i < expected[c].size(); ++i) {
            if (Bits(expected[c][i]) != Bits(actual[c][i]))
                return ::testing::AssertionFailure()
                       << "channel " << c << " frame " << i << ": expected " << expected[c][i] << " (0x" << std::hex
                       << Bits(expected[c][i]) << "), seen " << std::dec << actual[c][i] << " (0x" << std::hex
                       << Bits(actual[c][i]) << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace autest
