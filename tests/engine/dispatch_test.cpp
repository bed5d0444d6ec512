#include "paths.h"
#include "engine/coefficients.h"
#include "engine/simd/dispatch.h"
#include "engine/mono.h"
#include "engine/stereo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace ostrelline {
namespace {

// Puts the dispatcher back on its own choice whatever a test selected.
class DispatchTest : public ::testing::Test {
protected:
    void TearDown() override { selectEnginePath(bestEnginePath()); }
};

TEST_F(DispatchTest, ChoosesTheFastestAvailablePathAndTheProcessorSaysWhich)
{
    EXPECT_TRUE(enginePathAvailable(EnginePath::plain));
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_TRUE(enginePathAvailable(EnginePath::sse2));
    EXPECT_EQ(enginePathAvailable(EnginePath::avx2), static_cast<bool>(__builtin_cpu_supports("avx2")));
    EXPECT_EQ(enginePathAvailable(EnginePath::avx512), testing::processorRunsAvx512());
    EXPECT_EQ(bestEnginePath(), testing::processorRunsAvx512()   ? EnginePath::avx512
                                : __builtin_cpu_supports("avx2") ? EnginePath::avx2
                                                                 : EnginePath::sse2);
    EXPECT_FALSE(enginePathAvailable(EnginePath::neon));
#elif defined(__aarch64__)
    EXPECT_TRUE(enginePathAvailable(EnginePath::neon));
    EXPECT_EQ(bestEnginePath(), EnginePath::neon);
#else
    EXPECT_EQ(bestEnginePath(), EnginePath::plain);
#endif
    EXPECT_EQ(enginePath(), bestEnginePath());
    EXPECT_FALSE(enginePathAvailable(static_cast<EnginePath>(std::size(kEnginePaths))));
}

// processStereo and processChannel follow the selection, and every selection
// gives the plain loops' results.
TEST_F(DispatchTest, EverySelectablePathGivesThePlainResults)
{
    const EqCoefficients c = computeCoefficients(44100.0, 0.8f, 0.3f, 0.6f, 0.1f);
    std::vector<float> inL(300), inR(300);
    for (std::size_t i = 0; i < inL.size(); ++i) {
        inL[i] = static_cast<float>(std::sin(0.07 * static_cast<double>(i)) * 0.9);
        inR[i] = i % 17 == 0 ? 0.0f : static_cast<float>(std::cos(0.011 * static_cast<double>(i)));
    }
    StereoState reference;
    reference.left.noise = 0xFFFFFFD7u;
    reference.right.noise = 0xFFFFB7DDu;
    ChannelState referenceChannel = reference.left;
    std::vector<float> expectedL(300), expectedR(300), expectedM(300);
    processStereoPlain(reference, c, inL.data(), inR.data(), expectedL.data(), expectedR.data(), 300);
    processChannelPlain(referenceChannel, c, inL.data(), expectedM.data(), 300, 1);

    for (EnginePath path : kEnginePaths) {
        if (!enginePathAvailable(path)) {
            EXPECT_FALSE(selectEnginePath(path));
            continue;
        }
        SCOPED_TRACE(enginePathName(path));
        ASSERT_TRUE(selectEnginePath(path));
        EXPECT_EQ(enginePath(), path);
        StereoState state;
        state.left.noise = 0xFFFFFFD7u;
        state.right.noise = 0xFFFFB7DDu;
        ChannelState channel = state.left;
        std::vector<float> outL(300), outR(300), outM(300);
        processStereo(state, c, inL.data(), inR.data(), outL.data(), outR.data(), 300);
        processChannel(channel, c, inL.data(), outM.data(), 300, 1);
        EXPECT_EQ(0, std::memcmp(outL.data(), expectedL.data(), sizeof(float) * 300));
        EXPECT_EQ(0, std::memcmp(outR.data(), expectedR.data(), sizeof(float) * 300));
        EXPECT_EQ(0, std::memcmp(outM.data(), expectedM.data(), sizeof(float) * 300));
        EXPECT_EQ(0, std::memcmp(&state.left.upper, &reference.left.upper, sizeof state.left.upper * 3));
        EXPECT_EQ(state.right.noise, reference.right.noise);
        EXPECT_EQ(channel.noise, referenceChannel.noise);
    }
}

TEST_F(DispatchTest, AnUnavailablePathLeavesTheSelectionAlone)
{
    ASSERT_TRUE(selectEnginePath(EnginePath::plain));
    EXPECT_FALSE(selectEnginePath(static_cast<EnginePath>(7)));
    EXPECT_EQ(enginePath(), EnginePath::plain);
    for (EnginePath path : kEnginePaths)
        EXPECT_STRNE(enginePathName(path), "?");
}

} // namespace
} // namespace ostrelline
