// One channel of the effect on its own, as the Audio Unit runs it: one kernel
// per channel, each with its own noise word (no separation rule), every
// sample dithered with the extended-precision sum.
#pragma once

#include "block_setup.h"
#include "parameters.h"

#include "engine/cascade.h"

#include <cstdint>

namespace ostrelline::core {

struct ChannelEffect {
    ChannelState channel; // set by the first resetChannelEffect
    BlockSetup setup;
};

// Memories to silence and a fresh word from the C runtime's rand().
void resetChannelEffect(ChannelEffect& effect);

// source and destination advance by stride samples per frame and may be the
// same memory. The floating-point environment is ours for the call.
void processChannelBlock(ChannelEffect& effect, double sampleRate, const ParameterValues& values, const float* source,
                         float* destination, std::uint32_t frames, std::uint32_t stride);

} // namespace ostrelline::core
