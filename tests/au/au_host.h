// A test host for the Audio Unit: it finds OstrellineAU.component by path as a
// host does, opens instances through the exported entry and drives them only
// through the host-side Component Manager calls. The oracle runs the engine's
// channel loop directly, seeded from rand() the way the kernels are.
#pragma once

#include "AUBufferList.h"
#include "AudioUnitHost.h"
#include "ComponentBundle.h"

#include "engine/cascade.h"
#include "engine/coefficients.h"
#include "engine/mono.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace autest {

using Channels = std::vector<std::vector<float>>;
using Parameters = std::array<float, 4>;

// Loaded once per process; fails the calling test when the bundle is unusable.
const ComponentBundle& Bundle();

AudioStreamBasicDescription FloatFormat(double sampleRate, UInt32 channels, bool interleaved);

// One open instance, closed at the end of the test.
class Unit {
public:
    Unit();
    ~Unit();
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    AudioUnit get() const { return mUnit; }
    operator AudioUnit() const { return mUnit; }

    OSStatus SetFormats(const AudioStreamBasicDescription& input, const AudioStreamBasicDescription& output);
    OSStatus SetFormat(double sampleRate, UInt32 channels, bool interleaved);
    OSStatus SetParameters(const Parameters& values);
    float Parameter(AudioUnitParameterID id, AudioUnitScope scope = kAudioUnitScope_Global);

    template <typename T>
    OSStatus Set(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const T& value)
    {
        return AudioUnitSetProperty(mUnit, id, scope, element, &value, sizeof value);
    }
    template <typename T>
    OSStatus Get(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, T& value)
    {
        UInt32 size = sizeof value;
        return AudioUnitGetProperty(mUnit, id, scope, element, &value, &size);
    }

    // The saved state (owned by the caller), and a restore of one.
    CFPropertyListRef SaveState();
    OSStatus RestoreState(CFPropertyListRef state);

private:
    AudioUnit mUnit = nullptr;
};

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
std::uint32_t Bits(float value);

// Equal bit for bit, with the first difference in the message.
::testing::AssertionResult SameBits(const Channels& expected, const Channels& actual);

} // namespace autest
