// What the pointer does to the parameters, through a host that records what
// it is asked: each gesture is one begin, its values, one end, on the band
// drawn where the pointer is.
#include "recording_host.h"

#include "editor/gestures.h"
#include "editor/layout.h"

#include "engine/coefficients.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrelline;
using namespace ostrelline::editor;

namespace {

using editortest::RecordingHost;

struct Setting {
    RecordingHost host;
    double rate = 44100.0;
    EditorLayout layout = editorLayout(kDefaultWidth, kDefaultHeight);
    SplitFrequencies splits = splitFrequencies(computeCoefficients(44100.0, 0.5f, 0.5f, 0.5f, 0.5f), 44100.0);
    PointerState pointer;
    PointerContext context{host, layout, splits, rate};
    double middleY() const { return (layout.plot.y0 + layout.plot.y1) / 2.0; }
    double plotHeight() const { return layout.plot.y1 - layout.plot.y0; }
    // The x of a frequency, a point of the band that holds it.
    double at(double frequency) const { return frequencyX(layout, frequency, rate); }
};

} // namespace

TEST(EditorGestures, EachRegionOfThePlotAndEachControlIsItsBand)
{
    Setting s;
    const double y = s.middleY();
    const struct {
        double x, y;
        int band;
    } cases[] = {
        {s.at(30.0), y, 3},
        {s.at(200.0), y, 2},
        {s.at(1500.0), y, 1},
        {s.at(12000.0), y, 0},
        {s.at(76.0), y, 3},
        {s.at(78.5), y, 2},
        {s.at(3800.0), y, 1},
        {s.at(3900.0), y, 0},
        {s.layout.plot.x0 - 2.0, y, -1},
        {s.at(1000.0), s.layout.plot.y0 - 2.0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bandAt(s.layout, s.splits, s.rate, c.x, c.y), c.band) << c.x;
    for (int band = 0; band < 4; ++band) {
        const Rect& r = s.layout.controls[band];
        EXPECT_EQ(bandAt(s.layout, s.splits, s.rate, (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2), band);
    }
    // Bass leftmost, as on the plot.
    EXPECT_LT(s.layout.controls[3].x0, s.layout.controls[2].x0);
    EXPECT_LT(s.layout.controls[1].x0, s.layout.controls[0].x0);
}

TEST(EditorGestures, ADragUpRaisesTheBandByTheDistanceOverThePlotsHeightFineByATenth)
{
    Setting s;
    const double x = s.at(200.0), y = s.middleY(), h = s.plotHeight();
    pointerPressed(s.pointer, s.context, x, y, false);
    pointerMoved(s.pointer, s.context, x + 30.0, y - h / 4.0, false); // sideways does not matter
    EXPECT_FLOAT_EQ(s.host.values[2], 0.75f);
    pointerMoved(s.pointer, s.context, x, y - h / 4.0 - h / 2.0, true);
    EXPECT_FLOAT_EQ(s.host.values[2], 0.8f);
    pointerMoved(s.pointer, s.context, x, y - 4.0 * h, false); // past the top: held at 1
    EXPECT_FLOAT_EQ(s.host.values[2], 1.0f);
    pointerMoved(s.pointer, s.context, x, y - 4.0 * h + h / 10.0, false); // back down from where it went
    EXPECT_FLOAT_EQ(s.host.values[2], 1.0f);
    EXPECT_EQ(activeBand(s.pointer), 2);
    pointerReleased(s.pointer, s.context);
    EXPECT_EQ(s.host.calls.front(), "begin 2");
    EXPECT_EQ(s.host.calls.back(), "end 2");
    for (std::size_t i = 1; i + 1 < s.host.calls.size(); ++i)
        EXPECT_EQ(s.host.calls[i].rfind("perform 2 ", 0), 0u) << s.host.calls[i];
    EXPECT_EQ(s.host.values[0], 0.5f);
    EXPECT_EQ(s.host.values[1], 0.5f);
    EXPECT_EQ(s.host.values[3], 0.5f);
    // A release with no gesture under way says nothing.
    const std::size_t calls = s.host.calls.size();
    pointerReleased(s.pointer, s.context);
    EXPECT_EQ(s.host.calls.size(), calls);
}

TEST(EditorGestures, TheWheelStepsTheBandUnderThePointerAndADoubleClickSetsItBackToNeutral)
{
    Setting s;
    const double y = s.middleY();
    wheelTurned(s.pointer, s.context, s.at(10000.0), y, 3, false);
    EXPECT_FLOAT_EQ(s.host.values[0], 0.5f + 3 * 0.02f);
    wheelTurned(s.pointer, s.context, s.at(10000.0), y, -1, true);
    EXPECT_FLOAT_EQ(s.host.values[0], 0.56f - 0.002f);
    wheelTurned(s.pointer, s.context, s.at(40.0), y, -100, false);
    EXPECT_EQ(s.host.values[3], 0.0f);
    const std::vector<std::string> wheel = {"begin 0", RecordingHost::perform(0, 0.56f),  "end 0",
                                            "begin 0", RecordingHost::perform(0, 0.558f), "end 0",
                                            "begin 3", RecordingHost::perform(3, 0.0f),   "end 3"};
    EXPECT_EQ(s.host.calls, wheel);

    s.host.calls.clear();
    unsigned long time = 10000;
    const double x = s.at(40.0);
    EXPECT_FALSE(isDoubleClick(s.pointer, time, x, y));
    pointerPressed(s.pointer, s.context, x, y, false);
    pointerReleased(s.pointer, s.context);
    EXPECT_TRUE(isDoubleClick(s.pointer, time + 300, x + 1.0, y));
    pointerPressed(s.pointer, s.context, x, y, true);
    pointerReleased(s.pointer, s.context);
    EXPECT_EQ(s.host.values[3], 0.5f);
    const std::vector<std::string> clicks = {"begin 3", "end 3", "begin 3", RecordingHost::perform(3, 0.5f), "end 3"};
    EXPECT_EQ(s.host.calls, clicks);
    // Too slow, too far, or a third press: no double-click.
    EXPECT_FALSE(isDoubleClick(s.pointer, time + 600, x, y));
    EXPECT_FALSE(isDoubleClick(s.pointer, time + 2000, x, y));
    EXPECT_FALSE(isDoubleClick(s.pointer, time + 2100, x + 20.0, y));
}

TEST(EditorGestures, APressOutsideEveryBandStartsNoGesture)
{
    Setting s;
    pointerPressed(s.pointer, s.context, 1.0, 1.0, false);
    pointerMoved(s.pointer, s.context, 1.0, 100.0, false);
    pointerReleased(s.pointer, s.context);
    wheelTurned(s.pointer, s.context, 1.0, 1.0, 1, false);
    EXPECT_TRUE(s.host.calls.empty());
    EXPECT_EQ(activeBand(s.pointer), -1);
}
