// The two ends of a render around the plug-in. On the way in: levels, and
// non-finite samples counted (and, with sanitize, made 0 before the plug-in
// sees them). On the way out: what the file really holds, measured as it is
// written. Integer formats get their samples here as integers: TPDF dither
// of one step either way, rounding, and clipping counted where the rounded
// value does not fit, so the summary's peak is the file's own.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <vector>

namespace ostrelline::tool {

struct ChannelLevels {
    double peak = 0.0;         // finite samples only
    double sumOfSquares = 0.0; // finite samples only
    sf_count_t nonFinite = 0;
    sf_count_t clipped = 0;
    double peakBeforeClipping = 0.0;
};

struct InputStage {
    bool sanitize = false;
    std::vector<ChannelLevels> levels;
};

struct OutputStage {
    int bits = 0;                // integer PCM bits; 0 for float and coded formats
    bool keepsNonFinite = false; // a float file holds NaN and inf as they are
    bool dither = true;
    std::uint32_t noise = 0x9E3779B9u;
    std::vector<ChannelLevels> levels;
};

InputStage makeInputStage(int channels, bool sanitize);
// For the output's libsndfile format.
OutputStage makeOutputStage(int channels, int format, bool dither);

// Interleaved, in place.
void enterSamples(InputStage& stage, float* interleaved, sf_count_t frames);
void enterSamples(InputStage& stage, double* interleaved, sf_count_t frames);

// Interleaved plug-in output, made ready for the file: in place for float
// files and coded formats, into integers (full 32-bit words) for integer ones.
void leaveSamples(OutputStage& stage, float* interleaved, int* integers, sf_count_t frames);
void leaveSamples(OutputStage& stage, double* interleaved, int* integers, sf_count_t frames);

sf_count_t totalNonFinite(const std::vector<ChannelLevels>& levels);
sf_count_t totalClipped(const std::vector<ChannelLevels>& levels);
double largestPeakBeforeClipping(const std::vector<ChannelLevels>& levels);

} // namespace ostrelline::tool
