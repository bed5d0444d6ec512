#include "frequency_response.h"

#include "cascade.h"
#include "portable_math.h"

#include <cmath>

namespace ostrelline {

namespace {

// The rotating phasor of the transform is recomputed exactly this often, so
// its rounding error never builds up over a long response.
constexpr int kPhasorRefresh = 1024;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTailLimit = 1e-15;
constexpr long kTailRun = 1024; // samples below the limit that end a response
constexpr double kLongestImpulseSeconds = 2.0;

template <typename Step>
std::vector<double> impulseUntilSilent(double sampleRate, Step step)
{
    const long longest = static_cast<long>(kLongestImpulseSeconds * sampleRate);
    std::vector<double> impulse;
    long quiet = 0;
    for (long n = 0; n < longest && quiet < kTailRun; ++n) {
        const double y = step(n == 0 ? 1.0 : 0.0);
        impulse.push_back(y);
        quiet = std::fabs(y) < kTailLimit ? quiet + 1 : 0;
    }
    return impulse;
}

double sectionThreeDbPoint(double K, double sampleRate)
{
    SplitSection section;
    const std::vector<double> impulse =
        impulseUntilSilent(sampleRate, [&](double x) { return runSection(section, K, x); });
    const double half = 0.5 * responseMagnitude(impulse, 0.0) * responseMagnitude(impulse, 0.0);
    const auto below = [&](double f) {
        const double m = responseMagnitude(impulse, 2.0 * kPi * f / sampleRate);
        return m * m < half;
    };
    // A coarse walk up in log frequency to the first point below, then halving.
    double low = 1.0, high = sampleRate / 2.0;
    const double step = 1.0905077326652577; // 2^(1/8)
    for (double f = low * step; f < high; f *= step) {
        if (below(f)) {
            high = f;
            break;
        }
        low = f;
    }
    for (int i = 0; i < 48; ++i) {
        const double mid = 0.5 * (low + high);
        (below(mid) ? high : low) = mid;
    }
    return 0.5 * (low + high);
}

} // namespace

std::vector<double> responseFrequencies(double sampleRate, int points)
{
    const double low = portableLog(kLowestResponseFrequency);
    const double high = portableLog(sampleRate / 2.0);
    std::vector<double> frequencies;
    for (int i = 0; i < points; ++i)
        frequencies.push_back(i == points - 1 ? sampleRate / 2.0 : portableExp(low + (high - low) * i / (points - 1)));
    return frequencies;
}

double responseMagnitude(const std::vector<double>& impulse, double omega)
{
    const double stepRe = portableCos(omega), stepIm = -portableSin(omega);
    double re = 0.0, im = 0.0, phRe = 1.0, phIm = 0.0;
    for (std::size_t n = 0; n < impulse.size(); ++n) {
        if (n % kPhasorRefresh == 0) {
            const double phase = std::fmod(omega * static_cast<double>(n), 2.0 * kPi);
            phRe = portableCos(phase);
            phIm = -portableSin(phase);
        }
        re += impulse[n] * phRe;
        im += impulse[n] * phIm;
        const double nextRe = phRe * stepRe - phIm * stepIm;
        phIm = phRe * stepIm + phIm * stepRe;
        phRe = nextRe;
    }
    return std::sqrt(re * re + im * im);
}

std::vector<double> magnitudeDb(const std::vector<double>& impulse, double sampleRate,
                                const std::vector<double>& frequencies)
{
    std::vector<double> magnitudes;
    for (double f : frequencies) {
        const double magnitude = responseMagnitude(impulse, 2.0 * kPi * f / sampleRate);
        magnitudes.push_back(magnitude > 0.0 ? 20.0 * portableLog10(magnitude) : -400.0);
    }
    return magnitudes;
}

std::vector<double> cascadeImpulse(const EqCoefficients& coefficients, double sampleRate)
{
    ChannelState state{};
    return impulseUntilSilent(sampleRate, [&](double x) { return runCascade(state, coefficients, x); });
}

SplitFrequencies splitFrequencies(const EqCoefficients& coefficients, double sampleRate)
{
    return {sectionThreeDbPoint(coefficients.coeffUpper, sampleRate),
            sectionThreeDbPoint(coefficients.coeffMiddle, sampleRate),
            sectionThreeDbPoint(coefficients.coeffLower, sampleRate)};
}

} // namespace ostrelline
