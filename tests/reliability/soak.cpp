// The soak: an hour of 96 kHz stereo (345,600,000 frames unless told
// otherwise) through each front end, as fast as the machine allows. For the
// first half the left input is a constant and the right digital silence,
// then the other way round. Checked throughout: every output is finite; a
// settled constant comes out at the bass gain to the fourth, (1.0 + 0.5)^4;
// and a silent channel's output stays positive, which it does only while the
// channel's noise word is not 0 (the guard feeds the word, scaled, into the
// filters in place of silence; a word of 0 would feed exact zeros).
//
//   reliability_soak [frames]
#include "au_host.h"
#include "vst_host.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr long long kHourAt96k = 345600000LL;
constexpr int kBlock = 4096;
constexpr float kConstant = 0.25f;
constexpr double kDcGain = 5.0625;    // Bass at 1.0: 1.5^4
constexpr long long kSettle = 960000; // 10 s at 96 kHz after each change of roles
const float kSettings[4] = {0.5f, 0.5f, 0.5f, 1.0f};

struct Verdict {
    long long frames = 0;
    long long nonFinite = 0;
    long long offDc = 0;
    long long silentBlocksNotPositive = 0;
    double worstDcError = 0.0;
};

// render(inLeft, inRight, outLeft, outRight, frames) processes one block.
using Render = std::function<bool(const float*, const float*, float*, float*, int)>;

Verdict soak(const Render& render, long long total)
{
    Verdict v;
    std::vector<float> constant(kBlock, kConstant), silence(kBlock, 0.0f), outLeft(kBlock), outRight(kBlock);
    const long long half = total / 2;
    for (long long done = 0; done < total;) {
        const int frames = static_cast<int>(std::min<long long>(kBlock, total - done));
        const bool firstHalf = done < half;
        const float* inLeft = firstHalf ? constant.data() : silence.data();
        const float* inRight = firstHalf ? silence.data() : constant.data();
        if (!render(inLeft, inRight, outLeft.data(), outRight.data(), frames)) {
            std::fprintf(stderr, "render failed at frame %lld\n", done);
            std::exit(2);
        }
        const bool settled = (firstHalf ? done : done - half) >= kSettle;
        const std::vector<float>& dc = firstHalf ? outLeft : outRight;
        const std::vector<float>& quiet = firstHalf ? outRight : outLeft;
        double quietSum = 0.0;
        for (int i = 0; i < frames; ++i) {
            if (!std::isfinite(outLeft[i]) || !std::isfinite(outRight[i]))
                ++v.nonFinite;
            quietSum += quiet[i];
            if (settled) {
                const double error = std::fabs(dc[i] - kDcGain * kConstant);
                v.worstDcError = std::max(v.worstDcError, error);
                if (error > 1e-6)
                    ++v.offDc;
            }
        }
        if (settled && !(quietSum > 0.0))
            ++v.silentBlocksNotPositive;
        done += frames;
        v.frames = done;
    }
    return v;
}

bool report(const char* frontEnd, const Verdict& v, double seconds)
{
    const bool ok = v.nonFinite == 0 && v.offDc == 0 && v.silentBlocksNotPositive == 0;
    std::printf("soak %s: %lld frames in %.1f s (%.1fx real time): %lld non-finite, %lld off the DC gain "
                "(worst %.3g), %lld silent blocks not positive: %s\n",
                frontEnd, v.frames, seconds, v.frames / 96000.0 / seconds, v.nonFinite, v.offDc, v.worstDcError,
                v.silentBlocksNotPositive, ok ? "ok" : "FAILED");
    return ok;
}

template <typename Body>
double timed(Body body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    const long long total = argc > 1 ? std::atoll(argv[1]) : kHourAt96k;
    bool ok = true;

    const ostrelline::loader::Vst2Library& library = vsttest::vstLibrary();
    if (!library.loaded()) {
        std::fprintf(stderr, "%s\n", library.error().c_str());
        return 2;
    }
    {
        vsttest::VstInstance instance(library);
        instance.configure(96000.0f, kBlock);
        instance.setParameters(kSettings);
        Verdict v;
        const double seconds = timed([&] {
            v = soak(
                [&](const float* l, const float* r, float* ol, float* orr, int n) {
                    instance.process(const_cast<float*>(l), const_cast<float*>(r), ol, orr, n);
                    return true;
                },
                total);
        });
        ok = report("VST", v, seconds) && ok;
    }

    std::string error;
    if (autest::FindBundle(&error) == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    {
        autest::Unit unit;
        if (!unit || unit.Configure(96000.0, 2, kBlock) != noErr)
            return 2;
        unit.SetParameters({kSettings[0], kSettings[1], kSettings[2], kSettings[3]});
        Verdict v;
        const double seconds = timed([&] {
            v = soak(
                [&](const float* l, const float* r, float* ol, float* orr, int n) {
                    return unit.RenderChannels({l, r}, {ol, orr}, static_cast<UInt32>(n)) == noErr;
                },
                total);
        });
        ok = report("AU", v, seconds) && ok;
    }
    return ok ? 0 : 1;
}
