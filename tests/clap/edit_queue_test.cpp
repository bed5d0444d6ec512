// The editor's road to the host when the host takes nothing for a long
// while: the ring fills, the rest waits in order, a run of values of one
// parameter waits as its last value, and all of it comes out in order once
// the consumer takes again.
#include "edit_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using ostrelline::clap_plugin::EditEvent;
using ostrelline::clap_plugin::EditQueue;

std::vector<EditEvent> drain(EditQueue& queue)
{
    std::vector<EditEvent> out;
    while (const EditEvent* e = queue.front()) {
        out.push_back(*e);
        queue.pop();
    }
    return out;
}

TEST(ClapEditQueue, AHostThatTakesNothingLosesNoGestureAndGetsTheLastValue)
{
    auto queue = std::make_unique<EditQueue>();
    std::vector<EditEvent> sent;
    // Far more than the ring holds: gestures on two parameters, each with a
    // long run of values.
    for (int gesture = 0; gesture < 40; ++gesture) {
        const std::uint32_t index = gesture % 2 == 0 ? 1 : 3;
        queue->push({EditEvent::kBegin, index, 0.0});
        for (int step = 1; step <= 100; ++step)
            queue->push({EditEvent::kValue, index, gesture + step / 100.0});
        queue->push({EditEvent::kEnd, index, 0.0});
    }
    std::vector<EditEvent> got;
    for (;;) {
        const std::vector<EditEvent> taken = drain(*queue);
        got.insert(got.end(), taken.begin(), taken.end());
        if (!queue->settle())
            break;
    }
    EXPECT_LT(got.size(), 40u * 102u); // values that waited were folded
    // Every gesture whole and in order, each ending on its own last value.
    std::size_t i = 0;
    for (int gesture = 0; gesture < 40; ++gesture) {
        const std::uint32_t index = gesture % 2 == 0 ? 1 : 3;
        ASSERT_LT(i, got.size());
        EXPECT_EQ(got[i].kind, EditEvent::kBegin) << gesture;
        EXPECT_EQ(got[i].index, index);
        double last = -1.0;
        for (++i; i < got.size() && got[i].kind == EditEvent::kValue; ++i) {
            EXPECT_EQ(got[i].index, index);
            EXPECT_GT(got[i].value, last);
            last = got[i].value;
        }
        EXPECT_EQ(last, gesture + 1.0) << gesture;
        ASSERT_LT(i, got.size());
        EXPECT_EQ(got[i].kind, EditEvent::kEnd) << gesture;
        EXPECT_EQ(got[i].index, index);
        ++i;
    }
    EXPECT_EQ(i, got.size());
    EXPECT_EQ(queue->front(), nullptr);
    EXPECT_FALSE(queue->settle());
}

} // namespace
