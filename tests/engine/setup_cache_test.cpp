#include "bits.h"
#include "engine/coefficients.h"
#include "engine/setup_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace ostrelline {
namespace {

using testing::toBits;

bool sameBits(const EqCoefficients& a, const EqCoefficients& b)
{
    const double x[7] = {a.gainHigh, a.gainHMid, a.gainLMid, a.gainBass, a.coeffUpper, a.coeffMiddle, a.coeffLower};
    const double y[7] = {b.gainHigh, b.gainHMid, b.gainLMid, b.gainBass, b.coeffUpper, b.coeffMiddle, b.coeffLower};
    return std::memcmp(x, y, sizeof x) == 0;
}

// A host's life: long runs of unchanged blocks, then one value or the rate
// moves, sometimes to a value that differs only in sign or pattern.
TEST(SetupCache, GivesWhatAFreshComputationGivesThroughAnySequenceOfChanges)
{
    std::mt19937 rng(4);
    const float specials[] = {
        0.0f, -0.0f, 0.5f, 1.0f, -0.5f, -0.75f, std::numeric_limits<float>::quiet_NaN(), std::nextafter(0.5f, 1.0f)};
    const double rates[] = {44100.0, 48000.0, 96000.0, 22050.0, 192000.0, std::nextafter(44100.0, 0.0)};
    CoefficientCache cache;
    double rate = 44100.0;
    float controls[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    for (int block = 0; block < 5000; ++block) {
        switch (rng() % 8) {
        case 0:
            controls[rng() % 4] = specials[rng() % 8];
            break;
        case 1:
            controls[rng() % 4] = static_cast<float>(rng() % 1000) / 999.0f;
            break;
        case 2:
            rate = rates[rng() % 6];
            break;
        default:
            break; // unchanged, as most blocks are
        }
        const EqCoefficients& cached =
            cachedCoefficients(cache, rate, controls[0], controls[1], controls[2], controls[3]);
        const EqCoefficients fresh = computeCoefficients(rate, controls[0], controls[1], controls[2], controls[3]);
        ASSERT_TRUE(sameBits(cached, fresh)) << "block " << block;
    }
}

// What a skipped set-up looks like from outside: an unchanged key returns the
// record's coefficients without recomputing them, and any changed bit
// recomputes.
TEST(SetupCache, RecomputesOnlyWhenABitOfTheKeyChanges)
{
    CoefficientCache cache;
    cachedCoefficients(cache, 48000.0, 0.1f, 0.2f, 0.3f, 0.4f);
    cache.coefficients.gainHigh = 123.0; // a marker no computation gives
    EXPECT_EQ(cachedCoefficients(cache, 48000.0, 0.1f, 0.2f, 0.3f, 0.4f).gainHigh, 123.0);

    struct Change {
        double rate;
        float high, hmid, lmid, bass;
    };
    const Change changes[] = {
        {std::nextafter(48000.0, 1e9), 0.1f, 0.2f, 0.3f, 0.4f},
        {48000.0, std::nextafter(0.1f, 1.0f), 0.2f, 0.3f, 0.4f},
        {48000.0, 0.1f, 0.2f, 0.3f, -0.4f},
        {48000.0, 0.1f, 0.2f, std::nextafter(0.3f, 0.0f), 0.4f},
        {48000.0, 0.1f, 0.25f, 0.3f, 0.4f},
    };
    for (const Change& k : changes) {
        cachedCoefficients(cache, 48000.0, 0.1f, 0.2f, 0.3f, 0.4f);
        cache.coefficients.gainHigh = 123.0;
        const EqCoefficients& c = cachedCoefficients(cache, k.rate, k.high, k.hmid, k.lmid, k.bass);
        EXPECT_TRUE(sameBits(c, computeCoefficients(k.rate, k.high, k.hmid, k.lmid, k.bass)));
    }

    // Zero and negative zero are different keys, so both are computed (and
    // happen to agree).
    CoefficientCache signs;
    const EqCoefficients plus = cachedCoefficients(signs, 44100.0, 0.0f, 0.5f, 0.5f, 0.5f);
    signs.coefficients.gainHigh = 123.0;
    EXPECT_EQ(toBits(cachedCoefficients(signs, 44100.0, -0.0f, 0.5f, 0.5f, 0.5f).gainHigh), toBits(plus.gainHigh));
}

} // namespace
} // namespace ostrelline
