// Writes a few seconds of music-like stereo material, with something in every
// band an equaliser acts on: a bass line, a chord, a melody with overtones and
// hi-hat noise. For the build's demo render; usage: ostrelline-demo-signal OUT.wav
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kSeconds = 6.0;
constexpr double kBeat = 0.25; // seconds: 240 beats per minute in eighths
constexpr double kPi = 3.14159265358979323846;

double note(double semitonesFromA440)
{
    return 440.0 * std::pow(2.0, semitonesFromA440 / 12.0);
}

// A fixed generator, so every build writes the same file.
std::uint32_t noiseWord = 0x9E3779B9u;
double noise()
{
    noiseWord ^= noiseWord << 13;
    noiseWord ^= noiseWord >> 17;
    noiseWord ^= noiseWord << 5;
    return static_cast<double>(noiseWord) / 2147483648.0 - 1.0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ostrelline-demo-signal OUT.wav\n");
        return 2;
    }
    const int bass[] = {-33, -33, -26, -28, -31, -31, -24, -26}; // C A F G roots, two octaves down
    const int melody[] = {3, 7, 10, 7, 12, 10, 7, 5, 3, 5, 7, 10, 8, 7, 5, 3};
    const int chord[] = {-9, -5, -2};
    const auto frames = static_cast<long>(kSeconds * kRate);
    std::vector<float> samples(static_cast<std::size_t>(frames) * 2);
    double hatLevel = 0.0, highPassed = 0.0, lastNoise = 0.0;
    for (long i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const auto beat = static_cast<long>(t / kBeat);
        const double inBeat = t - beat * kBeat;
        const double pluck = std::exp(-inBeat * 6.0);
        const double fBass = note(bass[(beat / 4) % 8]);
        const double low = 0.35 * pluck * (std::sin(2 * kPi * fBass * t) + 0.3 * std::sin(4 * kPi * fBass * t));
        double pad = 0.0;
        for (int c : chord)
            pad += 0.06 * std::sin(2 * kPi * note(c + (bass[(beat / 4) % 8] + 33)) * t);
        const double fLead = note(melody[beat % 16]);
        double lead = 0.0;
        for (int h = 1; h <= 6; ++h)
            lead += 0.12 / h * std::sin(2 * kPi * fLead * h * t);
        lead *= std::exp(-inBeat * 3.0);
        if (inBeat < 1.0 / kRate)
            hatLevel = beat % 2 == 1 ? 0.25 : 0.12;
        hatLevel *= 0.9993;
        const double n = noise();
        highPassed = 0.6 * (highPassed + n - lastNoise);
        lastNoise = n;
        const double hat = hatLevel * highPassed;
        // About -10 dBFS at its peaks: room for an EQ boost before full scale.
        samples[2 * i] = static_cast<float>(0.5 * (low + pad + 0.8 * lead + 0.6 * hat));
        samples[2 * i + 1] = static_cast<float>(0.5 * (low + pad + 0.5 * lead + 1.0 * hat));
    }
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = kRate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "ostrelline-demo-signal: %s: %s\n", argv[1], sf_strerror(nullptr));
        return 2;
    }
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const bool written = sf_writef_float(file, samples.data(), frames) == frames;
    if (sf_close(file) != 0 || !written) {
        std::fprintf(stderr, "ostrelline-demo-signal: %s: cannot write\n", argv[1]);
        return 2;
    }
    return 0;
}
