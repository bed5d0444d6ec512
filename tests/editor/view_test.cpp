// When an open editor draws: only when what it shows changed, however often
// the host's timer ticks, and never again for a value that stays NaN.
#include "recording_host.h"

#include "editor/view.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ostrelline::editor;

TEST(EditorView, ATickDrawsOnlyWhenAValueTheRateTheSizeOrTheBandUnderThePointerChanged)
{
    editortest::RecordingHost host;
    EditorView view;
    initView(view, host, kDefaultWidth, kDefaultHeight, 1.0);
    EXPECT_TRUE(refreshView(view)); // the first frame
    EXPECT_FALSE(refreshView(view));
    EXPECT_FALSE(refreshView(view));

    host.values[2] = 0.7f; // automation, a loaded project, the generic panel
    EXPECT_TRUE(refreshView(view));
    EXPECT_FALSE(refreshView(view));
    EXPECT_EQ(view.shown.values[2], 0.7f);

    view.hostRate = 96000.0;
    EXPECT_TRUE(refreshView(view));
    EXPECT_TRUE(view.shown.sampleRateKnown);
    view.hostRate = -1.0; // unusable: the rate assumed, and said so
    EXPECT_TRUE(refreshView(view));
    EXPECT_FALSE(view.shown.sampleRateKnown);
    EXPECT_EQ(view.shown.sampleRate, 44100.0);
    view.hostRate = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(refreshView(view)); // unusable again: the same picture

    const Rect& bass = editorLayout(view.width, view.height).controls[3];
    viewMoved(view, bass.x0 + 5, bass.y0 + 5, false);
    EXPECT_TRUE(refreshView(view));
    EXPECT_EQ(view.shown.activeBand, 3);
    viewMoved(view, bass.x0 + 6, bass.y0 + 6, false);
    EXPECT_FALSE(refreshView(view));

    resizeView(view, 960, 540);
    EXPECT_TRUE(refreshView(view));
    EXPECT_EQ(view.pixels.size(), 960u * 540u);

    host.values[0] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(refreshView(view));
    EXPECT_FALSE(refreshView(view));
    EXPECT_TRUE(host.calls.empty()); // drawing never edits
}
