// What the Audio Unit tests share beyond the host (au_host.h): a bundle that
// fails the test when it is unusable, programme material, the input a render
// callback supplies, a render into guarded host buffers, and the oracle, the
// engine's channel loop run directly and seeded from rand() the way the
// kernels are.
#pragma once

#include "au_host.h"
#include "float_bits.h"

#include "engine/cascade.h"
#include "engine/coefficients.h"
#include "engine/mono.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace autest {

using Channels = std::vector<std::vector<float>>;

// The bundle; fails the calling test when it is unusable.
const ComponentBundle& Bundle();

// Programme material with the awkward cases mixed in: zero runs, values below
// the guard's threshold, full scale, a slow sine.
std::vector<float> Signal(std::size_t frames, std::uint32_t seed);
Channels Signals(UInt32 channels, std::size_t frames, std::uint32_t seed);

// The input the host's render callback supplies, frame after frame.
class Source {
public:
    explicit Source(Channels channels) : mChannels(std::move(channels)) {}

    // Mark the input of the following calls silent.
    bool markSilent = false;
    // Point the unit's input list at the host's output buffers, filled with
    // the input (a host that renders fully in place), instead of filling the
    // unit's own buffers.
    AudioBufferList* supplyInto = nullptr;
    // What the callback throws or returns instead of supplying input.
    enum class Failure { None, BadAlloc, Status32, Status16, Other, Returned } failure = Failure::None;

    std::size_t position() const { return mPosition; }
    static OSStatus Callback(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                             UInt32 bus, UInt32 frames, AudioBufferList* data);

    OSStatus Attach(AudioUnit unit);

private:
    void Fill(AudioBufferList& list, UInt32 frames);

    Channels mChannels;
    std::size_t mPosition = 0;
};

enum class Buffers {
    Host,        // the host's own output buffers
    Unit,        // null pointers: the host reads the unit's buffers
    HostInPlace, // the callback hands the host's output buffers in as input
};

struct Rendered {
    OSStatus status = noErr;
    AudioUnitRenderActionFlags flags = 0;
    Channels channels;
};

Rendered Render(AudioUnit unit, Source& source, const AudioStreamBasicDescription& format, UInt32 frames,
                Buffers buffers = Buffers::Host);

// The kernels, run by hand: one ChannelState per channel, reset from rand()
// in channel order after srand(seed), as the effect resets its kernels.
class Oracle {
public:
    Oracle(UInt32 channels, unsigned seed);
    void Reset(unsigned seed);
    // Processes frames [start, start + frames) of every channel of input.
    Channels Process(double sampleRate, const Parameters& values, const Channels& input, std::size_t start,
                     std::size_t frames);
    const std::vector<ostrelline::ChannelState>& States() const { return mStates; }

private:
    std::vector<ostrelline::ChannelState> mStates;
};

Channels Slice(const Channels& channels, std::size_t start, std::size_t frames);
void Append(Channels& to, const Channels& more);
inline std::uint32_t Bits(float value)
{
    return ostrelline::testing::toBits32(value);
}

// Equal bit for bit, with the first difference in the message.
::testing::AssertionResult SameBits(const Channels& expected, const Channels& actual);

} // namespace autest
