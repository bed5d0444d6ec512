// The vectorised block loops, one set per instruction set. The dispatcher
// (dispatch.h) calls them; tests may call each directly, on a processor that
// has its instructions. Every one of them gives the results of
// processStereoPlain and processChannelPlain bit for bit.
#pragma once

#include "cascade.h"
#include "coefficients.h"
#include "stereo.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#define OSTRELLINE_X86 1
#endif

namespace ostrelline {

#if defined(OSTRELLINE_X86)
void processStereoSse2(StereoState& state, const EqCoefficients& coefficients, const float* inLeft,
                       const float* inRight, float* outLeft, float* outRight, std::int32_t frames);
void processStereoSse2(StereoState& state, const EqCoefficients& coefficients, const double* inLeft,
                       const double* inRight, double* outLeft, double* outRight, std::int32_t frames);
void processChannelSse2(ChannelState& state, const EqCoefficients& coefficients, const float* source,
                        float* destination, std::uint32_t frames, std::uint32_t stride);

void processStereoAvx2(StereoState& state, const EqCoefficients& coefficients, const float* inLeft,
                       const float* inRight, float* outLeft, float* outRight, std::int32_t frames);
void processStereoAvx2(StereoState& state, const EqCoefficients& coefficients, const double* inLeft,
                       const double* inRight, double* outLeft, double* outRight, std::int32_t frames);
void processChannelAvx2(ChannelState& state, const EqCoefficients& coefficients, const float* source,
                        float* destination, std::uint32_t frames, std::uint32_t stride);
#endif

} // namespace ostrelline
