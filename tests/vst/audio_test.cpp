// The audio of the built plug-in, held against the engine bit for bit: the
// engine is linked only as that reference.
#include "vst_test_host.h"

#include "engine/coefficients.h"
#include "engine/stereo.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace vsttest {
namespace {

// The plug-in seeds its two noise words from the C runtime's rand(), which it
// never seeds itself. In this process that generator is the host's own: on
// Linux the one process-wide glibc generator, on Windows msvcrt.dll's, whose
// state is kept per thread and shared by every module importing msvcrt.dll
// on that thread (the plug-in DLL and this program both do). So after
// srand(s) an instance draws exactly what the engine reference draws after
// srand(s): the reference's words are the plug-in's, without looking inside.
constexpr unsigned kSeed = 20240611u;

TEST_F(VstHost, TheInstanceDrawsItsTwoWordsFromTheProcessGenerator)
{
    std::srand(kSeed);
    const int first = std::rand(), second = std::rand(), third = std::rand();
    ASSERT_NE(first, 0); // a draw of 0 would be drawn again
    ASSERT_NE(second, 0);
    std::srand(kSeed);
    Instance e;
    EXPECT_EQ(std::rand(), third) << "the instance did not take exactly two draws from this process's generator";
}

template <typename T>
struct Block {
    std::vector<T> left, right;
};

// Programme material with the awkward cases in it: exact zeros and values the
// guard replaces, full-scale values, a slow sine.
template <typename T>
Block<T> material(std::size_t frames, std::uint32_t seed)
{
    Block<T> b{std::vector<T>(frames), std::vector<T>(frames)};
    for (std::size_t i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(seed) / 4294967296.0 - 0.5) * 1.98;
        b.left[i] = static_cast<T>(i % 40 < 4 ? 0.0 : noise);
        b.right[i] = static_cast<T>(i % 11 == 0 ? 1e-25 : 0.7 * std::sin(0.031 * static_cast<double>(i)));
    }
    return b;
}

// What the host expects of one block: the coefficients from the rate and the
// four values at the start of the call, then the engine's stereo loop.
struct Reference {
    ostrelline::StereoState state{};
    float sampleRate = 44100.0f;
    float values[4] = {0.5f, 0.5f, 0.5f, 0.5f};

    template <typename T>
    Block<T> run(const Block<T>& in)
    {
        const ostrelline::EqCoefficients c = ostrelline::computeCoefficients(static_cast<double>(sampleRate), values[0],
                                                                             values[1], values[2], values[3]);
        Block<T> out{std::vector<T>(in.left.size()), std::vector<T>(in.left.size())};
        ostrelline::processStereo(state, c, in.left.data(), in.right.data(), out.left.data(), out.right.data(),
                                  static_cast<std::int32_t>(in.left.size()));
        return out;
    }
};

Block<float> runPlugIn(const Instance& e, const Block<float>& in)
{
    Block<float> out{std::vector<float>(in.left.size(), 9.0f), std::vector<float>(in.left.size(), 9.0f)};
    Block<float> source = in;
    float* inputs[2] = {source.left.data(), source.right.data()};
    float* outputs[2] = {out.left.data(), out.right.data()};
    e->processReplacing(e.get(), inputs, outputs, static_cast<VstInt32>(in.left.size()));
    return out;
}

Block<double> runPlugIn(const Instance& e, const Block<double>& in)
{
    Block<double> out{std::vector<double>(in.left.size(), 9.0), std::vector<double>(in.left.size(), 9.0)};
    Block<double> source = in;
    double* inputs[2] = {source.left.data(), source.right.data()};
    double* outputs[2] = {out.left.data(), out.right.data()};
    e->processDoubleReplacing(e.get(), inputs, outputs, static_cast<VstInt32>(in.left.size()));
    return out;
}

template <typename T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(T) * a.size()) == 0;
}

// A session as a host runs one: blocks of both formats and many lengths,
// interleaved with parameter changes, rate changes, suspend and resume, and
// a restore. Each block must equal the engine's, bit for bit.
TEST_F(VstHost, AudioOfBothFormatsMatchesTheEngineBitForBit)
{
    enum Format { kFloat, kDouble };
    struct Step {
        Format format;
        std::size_t frames;
        VstInt32 parameter = -1; // changed before the block, if 0..3
        float value = 0.0f;
        float rate = 0.0f; // set before the block, if not 0
    };
    const Step session[] = {
        {kFloat, 512}, // before any rate: 44100 Hz
        {kDouble, 300, 0, 0.8f},
        {kFloat, 1, 3, 0.1f},
        {kFloat, 777, -1, 0.0f, 48000.0f},
        {kDouble, 64, 1, 1.5f}, // out of range, used as it is
        {kDouble, 1000, 2, 0.0f, 96000.0f},
        {kFloat, 257, 0, 1.0f, 22050.0f},
        {kFloat, 2048, 3, 0.9f, 192000.0f},
        {kDouble, 3, -1, 0.0f, 44100.0f},
    };
    std::srand(kSeed);
    Instance e;
    Reference reference;
    std::srand(kSeed);
    ostrelline::seedStereo(reference.state);

    std::uint32_t seed = 1;
    int blockNumber = 0;
    for (const Step& step : session) {
        if (step.parameter >= 0) {
            e.setParameter(step.parameter, step.value);
            reference.values[step.parameter] = step.value;
        }
        if (step.rate != 0.0f) {
            e.dispatch(effSetSampleRate, 0, 0, nullptr, step.rate);
            reference.sampleRate = step.rate;
        }
        e.dispatch(effMainsChanged, 0, 0); // neither suspend nor resume resets anything
        e.dispatch(effMainsChanged, 0, 1);
        if (step.format == kFloat) {
            const Block<float> in = material<float>(step.frames, seed++);
            const Block<float> out = runPlugIn(e, in);
            const Block<float> expected = reference.run(in);
            ASSERT_TRUE(sameBits(out.left, expected.left)) << "float block " << blockNumber << ", left";
            ASSERT_TRUE(sameBits(out.right, expected.right)) << "float block " << blockNumber << ", right";
        } else {
            const Block<double> in = material<double>(step.frames, seed++);
            const Block<double> out = runPlugIn(e, in);
            const Block<double> expected = reference.run(in);
            ASSERT_TRUE(sameBits(out.left, expected.left)) << "double block " << blockNumber << ", left";
            ASSERT_TRUE(sameBits(out.right, expected.right)) << "double block " << blockNumber << ", right";
        }
        ++blockNumber;
    }

    // A restored chunk is used from the next block on, clamped; the filters
    // and words carry on.
    std::vector<unsigned char> block = littleEndianChunk({-1.0f, 0.3f, 2.0f, 0.6f});
    e.dispatch(effSetChunk, 0, 16, block.data());
    const float restored[4] = {0.0f, 0.3f, 1.0f, 0.6f};
    std::copy(std::begin(restored), std::end(restored), reference.values);
    const Block<float> in = material<float>(400, 99);
    EXPECT_TRUE(sameBits(runPlugIn(e, in).left, reference.run(in).left));
}

TEST_F(VstHost, EmptyBlocksAndMissingBuffersTouchNothing)
{
    std::srand(kSeed);
    Instance e;
    Reference reference;
    std::srand(kSeed);
    ostrelline::seedStereo(reference.state);
    e.setParameter(2, 0.2f);
    reference.values[2] = 0.2f;

    float inL[8] = {0.5f, 0.25f}, inR[8] = {0.1f}, outL[8], outR[8];
    std::fill(std::begin(outL), std::end(outL), 3.0f);
    std::fill(std::begin(outR), std::end(outR), 3.0f);
    float* inputs[2] = {inL, inR};
    float* outputs[2] = {outL, outR};
    float* missingLeft[2] = {nullptr, inR};
    float* missingRight[2] = {outL, nullptr};
    double dL[8] = {}, dR[8] = {};
    double* dInputs[2] = {dL, dR};
    double* dMissing[2] = {nullptr, nullptr};

    for (VstInt32 frames : {0, -1, -4096, std::numeric_limits<VstInt32>::min()}) {
        e->processReplacing(e.get(), inputs, outputs, frames);
        e->processDoubleReplacing(e.get(), dInputs, dInputs, frames);
    }
    e->processReplacing(e.get(), nullptr, outputs, 8);
    e->processReplacing(e.get(), inputs, nullptr, 8);
    e->processReplacing(e.get(), missingLeft, outputs, 8);
    e->processReplacing(e.get(), inputs, missingRight, 8);
    e->processDoubleReplacing(e.get(), dMissing, dInputs, 8);
    e->processDoubleReplacing(e.get(), dInputs, dMissing, 8);
    // The deprecated accumulating call is not this plug-in's: it leaves the
    // outputs as they are and moves nothing.
    e->process(e.get(), inputs, outputs, 8);
    EXPECT_TRUE(std::all_of(std::begin(outL), std::end(outL), [](float v) { return v == 3.0f; }));
    EXPECT_TRUE(std::all_of(std::begin(outR), std::end(outR), [](float v) { return v == 3.0f; }));

    // None of that advanced the filters or the words.
    const Block<float> in = material<float>(333, 5);
    const Block<float> out = runPlugIn(e, in);
    const Block<float> expected = reference.run(in);
    EXPECT_TRUE(sameBits(out.left, expected.left));
    EXPECT_TRUE(sameBits(out.right, expected.right));
}

TEST_F(VstHost, SharedAndCrossedBuffersGiveTheResultOfSeparateOnes)
{
    const Block<float> in = material<float>(600, 17);
    std::srand(kSeed);
    Instance separate;
    std::srand(kSeed);
    Instance shared;
    std::srand(kSeed);
    Instance crossed;
    for (const Instance* e : {&separate, &shared, &crossed})
        e->setParameter(1, 0.85f);

    const Block<float> expected = runPlugIn(separate, in);

    Block<float> buffers = in;
    float* same[2] = {buffers.left.data(), buffers.right.data()};
    shared->processReplacing(shared.get(), same, same, 600);
    EXPECT_TRUE(sameBits(buffers.left, expected.left));
    EXPECT_TRUE(sameBits(buffers.right, expected.right));

    Block<float> swap = in;
    float* inputs[2] = {swap.left.data(), swap.right.data()};
    float* outputs[2] = {swap.right.data(), swap.left.data()};
    crossed->processReplacing(crossed.get(), inputs, outputs, 600);
    EXPECT_TRUE(sameBits(swap.right, expected.left));
    EXPECT_TRUE(sameBits(swap.left, expected.right));
}

// Independent of the engine: with every control at 0.5 each band's gain is 1,
// so the 64-bit path gives the input back up to the rounding of the cascade.
TEST_F(VstHost, NeutralSettingsPassTheSignalThrough)
{
    Instance e;
    e.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    const Block<double> in = material<double>(4000, 23);
    const Block<double> out = runPlugIn(e, in);
    for (std::size_t i = 0; i < in.left.size(); ++i) {
        if (std::fabs(in.left[i]) >= 1.18e-23) {
            ASSERT_NEAR(out.left[i], in.left[i], 1e-13) << i;
        }
        if (std::fabs(in.right[i]) >= 1.18e-23) {
            ASSERT_NEAR(out.right[i], in.right[i], 1e-13) << i;
        }
    }
}

} // namespace
} // namespace vsttest
