// Test signals that continue seamlessly from one block to the next.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace reliability {

enum class Signal { noise, silence, square };

inline std::string signalName(Signal signal)
{
    switch (signal) {
    case Signal::noise:
        return "noise";
    case Signal::silence:
        return "silence";
    case Signal::square:
        return "square";
    }
    return "?";
}

// White noise in [-1, 1), digital silence, or a full-scale square (+1/-1)
// with a period that puts its edges at every block alignment over time.
class SignalSource {
public:
    explicit SignalSource(Signal signal, std::uint32_t seed = 0x9E3779B9u) : signal_(signal), word_(seed | 1u) {}

    double next()
    {
        switch (signal_) {
        case Signal::noise:
            word_ ^= word_ << 13;
            word_ ^= word_ >> 17;
            word_ ^= word_ << 5;
            return static_cast<double>(word_) / 2147483648.0 - 1.0;
        case Signal::silence:
            return 0.0;
        case Signal::square:
            return (position_++ % kSquarePeriod) < kSquarePeriod / 2 ? 1.0 : -1.0;
        }
        return 0.0;
    }

    template <typename Sample>
    void fill(Sample* samples, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            samples[i] = static_cast<Sample>(next());
    }

private:
    static constexpr std::uint64_t kSquarePeriod = 98; // even, and prime to no power of two but 2
    Signal signal_;
    std::uint32_t word_;
    std::uint64_t position_ = 0;
};

// One stereo input in both sample formats: 32-bit left and right, then
// 64-bit left and right, in that order from one noise source.
struct StereoInBothFormats {
    std::vector<float> left, right;
    std::vector<double> leftDouble, rightDouble;
};

inline StereoInBothFormats noiseInBothFormats(std::size_t frames, std::uint32_t seed)
{
    SignalSource noise(Signal::noise, seed);
    StereoInBothFormats input{std::vector<float>(frames), std::vector<float>(frames), std::vector<double>(frames),
                              std::vector<double>(frames)};
    noise.fill(input.left.data(), frames);
    noise.fill(input.right.data(), frames);
    noise.fill(input.leftDouble.data(), frames);
    noise.fill(input.rightDouble.data(), frames);
    return input;
}

// What a host may rely on from any output sample: a finite number that is
// not subnormal (zero is allowed).
template <typename Sample>
bool isCleanSample(Sample value)
{
    return std::isfinite(value) && std::fpclassify(value) != FP_SUBNORMAL;
}

// Two runs that must agree to the last bit.
template <typename Sample>
bool sameSamples(const std::vector<Sample>& a, const std::vector<Sample>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Sample)) == 0;
}

} // namespace reliability
