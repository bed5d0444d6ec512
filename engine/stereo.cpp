#include "stereo.h"

#include "noise.h"

namespace ostrelline {

void seedStereo(StereoState& state)
{
    state.left.noise = seedNoise();
    state.right.noise = seedNoise();
}

void processStereoPlain(StereoState& state, const EqCoefficients& coefficients, const float* inLeft,
                        const float* inRight, float* outLeft, float* outRight, std::int32_t frames)
{
    if (frames <= 0)
        return;
    ChannelState& left = state.left;
    ChannelState& right = state.right;
    for (std::int32_t i = 0; i < frames; ++i) {
        double l = guardDenormal(static_cast<double>(inLeft[i]), left.noise);
        double r = guardDenormal(static_cast<double>(inRight[i]), right.noise);
        l = runCascade(left, coefficients, l);
        r = runCascade(right, coefficients, r);

        // The exponent comes from the output before dithering, the word after
        // this frame's step (and, on the right, after the separation rule).
        const int exponentLeft = floatExponent(l);
        stepNoise(left.noise);
        l = l + ditherAmount(left.noise, exponentLeft);
        const int exponentRight = floatExponent(r);
        stepNoise(right.noise);
        separateNoise(left.noise, right.noise);
        r = r + ditherAmount(right.noise, exponentRight);

        outLeft[i] = static_cast<float>(l);
        outRight[i] = static_cast<float>(r);
    }
    recoverFilterMemories(left);
    recoverFilterMemories(right);
}

void processStereoPlain(StereoState& state, const EqCoefficients& coefficients, const double* inLeft,
                        const double* inRight, double* outLeft, double* outRight, std::int32_t frames)
{
    if (frames <= 0)
        return;
    ChannelState& left = state.left;
    ChannelState& right = state.right;
    for (std::int32_t i = 0; i < frames; ++i) {
        double l = guardDenormal(inLeft[i], left.noise);
        double r = guardDenormal(inRight[i], right.noise);
        l = runCascade(left, coefficients, l);
        r = runCascade(right, coefficients, r);

        // No dither at 64 bits, but the words move exactly as in the float
        // loop so the two can alternate on one instance.
        stepNoise(left.noise);
        stepNoise(right.noise);
        separateNoise(left.noise, right.noise);

        outLeft[i] = l;
        outRight[i] = r;
    }
    recoverFilterMemories(left);
    recoverFilterMemories(right);
}

} // namespace ostrelline
