// One stereo instance of the effect, whatever the format around it: both
// channels' filters and noise words, the set-up, and the one process entry
// that every stereo format calls.
//
// A format turns its own parameter events (VST 3 parameter queues, CLAP's
// event list, VST 2 setParameter between blocks) into a list of timed
// changes; the block is cut at each change and every slice gets its own
// set-up, exactly as if the host had called with shorter blocks there. The
// floating-point environment is ours for the whole call.
#pragma once

#include "block_setup.h"
#include "parameters.h"

#include "engine/stereo.h"

#include <cstddef>
#include <cstdint>

namespace ostrelline::core {

// The value is the host's own number: the conversion to the float the
// set-up takes happens inside our floating-point environment, since a host
// thread's rounding mode would otherwise pick the float on one side of a
// value that falls between two.
struct ParameterChange {
    std::uint32_t offset; // frames from the start of the block
    std::uint32_t index;  // parameter index; others are ignored
    double value;         // the host's; clamped into the published range when it applies
};

struct StereoEffect {
    StereoState engine; // touched only by the process calls and clearStereoFilters
    BlockSetup setup;
};

// Left word first, then right, continuing the C runtime's rand() sequence.
void seedStereoEffect(StereoEffect& effect);

// Filter memories to silence; the noise words run on, so a cleared instance
// does not repeat the dither of another that was seeded alike.
void clearStereoFilters(StereoEffect& effect);

// One block with the values in force for all of it. A frame count of zero or
// less processes nothing, but still takes the set-up.
void processStereoBlock(StereoEffect& effect, double sampleRate, const ParameterValues& values,
                        const float* const* inputs, float* const* outputs, std::int32_t frames);
void processStereoBlock(StereoEffect& effect, double sampleRate, const ParameterValues& values,
                        const double* const* inputs, double* const* outputs, std::int32_t frames);

// values holds those in force at the start of the block and, on return, those
// at its end (hostValue's conversion of each change that applied). A change
// whose value is not a number is not applied. The changes are in order of offset; those at one offset apply
// together, and offsets at or past the end apply after the last frame.
void processStereoSliced(StereoEffect& effect, double sampleRate, ParameterValues& values,
                         const ParameterChange* changes, std::size_t changeCount, const float* const* inputs,
                         float* const* outputs, std::int32_t frames);
void processStereoSliced(StereoEffect& effect, double sampleRate, ParameterValues& values,
                         const ParameterChange* changes, std::size_t changeCount, const double* const* inputs,
                         double* const* outputs, std::int32_t frames);

} // namespace ostrelline::core
