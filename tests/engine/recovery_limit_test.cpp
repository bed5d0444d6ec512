// The size of a single bad sample from which the block loops always start
// the next block from silence, as cascade.h states it.
#include "engine/cascade.h"
#include "engine/coefficients.h"
#include "engine/stereo.h"

#include <gtest/gtest.h>

#include <cmath>

#include <vector>

namespace {

using namespace ostrelline;

bool memoriesCleared(const ChannelState& channel)
{
    for (int stage = 0; stage < kStageCount; ++stage)
        if (channel.upper[stage].level != 0.0 || channel.middle[stage].slew != 0.0 || channel.lower[stage].level != 0.0)
            return false;
    return true;
}

TEST(RecoveryLimit, ASingleSampleOfTenToTheNineteenAlwaysClearsTheMemories)
{
    const float values[] = {0.0f, 0.5f, 1.0f};
    for (double rate : {44100.0, 384000.0})
        for (float high : values)
            for (float hmid : values)
                for (float lmid : values)
                    for (float bass : values)
                        for (int at : {0, 511}) {
                            StereoState state{};
                            state.left.noise = state.right.noise = 12345u;
                            std::vector<float> in(512, 0.0f), outLeft(512), outRight(512);
                            in[at] = 1.0e19f;
                            processStereoPlain(state, computeCoefficients(rate, high, hmid, lmid, bass), in.data(),
                                               in.data(), outLeft.data(), outRight.data(), 512);
                            ASSERT_TRUE(memoriesCleared(state.left))
                                << rate << " Hz " << high << " " << hmid << " " << lmid << " " << bass << " at " << at;
                        }
}

// The case that showed the limit is no promise for smaller samples.
TEST(RecoveryLimit, ASampleOfTenToTheSeventeenCanStayBelowTheLimit)
{
    StereoState state{};
    state.left.noise = state.right.noise = 12345u;
    std::vector<float> in(512, 0.0f), outLeft(512), outRight(512);
    in[0] = 1.0e17f;
    processStereoPlain(state, computeCoefficients(44100.0, 1.0f, 0.0f, 1.0f, 0.0f), in.data(), in.data(),
                       outLeft.data(), outRight.data(), 512);
    EXPECT_FALSE(memoriesCleared(state.left));
    EXPECT_GT(std::fabs(outLeft[511]), 1.0f);
}

} // namespace
