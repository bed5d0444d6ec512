// The LV2 bundle's run() as a real-time host calls it: loaded through lilv,
// its audio thread watched by the probe for heap and lock calls, with the
// run sizes hosts use, controls moving between runs, and runs made while a
// port is unconnected.
#include "loader/lv2.h"
#include "path_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using ostrelline::loader::Lv2Instance;
using ostrelline::loader::Lv2Plugin;

namespace reliability {
namespace {

TEST(Lv2Processing, RunsMakeNoHeapOrLockCallsAndGiveFiniteSamples)
{
    const Lv2Plugin plugin(OSTRELLINE_LV2_BUNDLE, "https://kestrabyte.com/plugins/ostrelline");
    ASSERT_TRUE(plugin.loaded()) << plugin.error();
    Lv2Instance instance(plugin, 48000.0);
    ASSERT_TRUE(instance);
    constexpr std::uint32_t kLargestRun = 4096;
    float controls[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    std::vector<float> left(kLargestRun), right(kLargestRun), outLeft(kLargestRun), outRight(kLargestRun);
    for (std::uint32_t i = 0; i < kLargestRun; ++i) {
        left[i] = 0.8f * std::sin(0.01f * static_cast<float>(i));
        right[i] = i % 64 == 0 ? 1.0f : 0.0f;
    }
    for (std::uint32_t p = 0; p < 4; ++p)
        instance.connect(p, &controls[p]);
    instance.connect(4, left.data());
    instance.connect(5, right.data());
    instance.connect(6, outLeft.data());
    instance.connect(7, outRight.data());
    instance.activate();

    const std::uint32_t runs[] = {0, 1, 64, 256, 1, 4096, 333, 0, 128, 4096};
    PathCounts total;
    int step = 0;
    for (const std::uint32_t frames : runs) {
        controls[step % 4] = static_cast<float>(step % 5) * 0.25f;
        if (step == 6)
            instance.connect(5, nullptr); // an input gone for a run: silence
        armProbe();
        instance.run(frames);
        const PathCounts counts = disarmProbe();
        if (step == 6)
            instance.connect(5, right.data());
        total.allocations += counts.allocations;
        total.releases += counts.releases;
        total.locks += counts.locks;
        for (std::uint32_t i = 0; i < frames; ++i)
            ASSERT_TRUE(std::isfinite(outLeft[i]) && std::isfinite(outRight[i])) << "run " << step << ", frame " << i;
        ++step;
    }
    EXPECT_EQ(total.allocations, 0u);
    EXPECT_EQ(total.releases, 0u);
    EXPECT_EQ(total.locks, 0u);
}

} // namespace
} // namespace reliability
