// The VST 3 deliverable's editor view as a host embeds it, on a display of the
// test's own: the view attached to a window of the host's, driven by the
// frame's run loop on Linux, its pixels against the offscreen renderer with
// the rate the processor told the controller, a drag on it coming out as the
// controller's begin, perform and end, and a value the host sets showing.
#include "editor_picture.h"
#include "host_window.h"
#include "plugins.h"

#include "editor/editor.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace Steinberg;
using ostrelline::loader::Vst3EditRecorder;
using ostrelline::loader::Vst3Instance;
using ostrelline::loader::Vst3ViewFrame;
using testing_window::HostWindow;
namespace editor = ostrelline::editor;

#if defined(_WIN32)
const FIDString kPlatform = kPlatformTypeHWND;
#else
const FIDString kPlatform = kPlatformTypeX11EmbedWindowID;
#endif

struct Fixture {
    Fixture() : window(3 * editor::kDefaultWidth, 3 * editor::kDefaultHeight) {}
    ~Fixture()
    {
        if (view != nullptr) {
            if (attached)
                view->removed();
            view->setFrame(nullptr);
            view->release();
        }
        window.pump();
    }
    bool open()
    {
        view = instance.controller()->createView(Vst::ViewType::kEditor);
        if (view == nullptr || view->setFrame(&frame) != kResultTrue)
            return false;
        attached = view->attached(reinterpret_cast<void*>(window.handle()), kPlatform) == kResultOk;
        return attached;
    }
    void turn()
    {
#if !defined(_WIN32)
        frame.runOnce();
#endif
        window.pump();
    }
    template <class Condition>
    bool turnsUntil(Condition condition)
    {
        return testing_window::turnsUntil([&] { turn(); }, condition);
    }
    bool showsWithin(const std::vector<std::uint32_t>& expected)
    {
        return turnsUntil([&] { return window.capture() == expected; });
    }

    HostWindow window;
    Vst3Instance instance{vst3test::vst3Module()};
    Vst3ViewFrame frame;
    IPlugView* view = nullptr;
    bool attached = false;
};

TEST(Vst3Editor, TheViewEmbedsInTheHostsWindowOfItsPlatformOnly)
{
    Fixture f;
    ASSERT_TRUE(f.window.made());
    ASSERT_TRUE(f.instance.created()) << f.instance.error();
    IPlugView* view = f.instance.controller()->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatform), kResultTrue);
    for (FIDString other : {kPlatformTypeNSView, kPlatformTypeHIView, kPlatformTypeUIView, "X11", ""})
        EXPECT_EQ(view->isPlatformTypeSupported(other), kResultFalse) << other;
    EXPECT_NE(view->attached(reinterpret_cast<void*>(f.window.handle()), kPlatformTypeNSView), kResultOk);
    EXPECT_NE(view->attached(nullptr, kPlatform), kResultOk);
#if !defined(_WIN32)
    // No frame, so no run loop to live on.
    EXPECT_NE(view->attached(reinterpret_cast<void*>(f.window.handle()), kPlatform), kResultOk);
#endif
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), static_cast<int32>(editor::kDefaultWidth));
    EXPECT_EQ(size.getHeight(), static_cast<int32>(editor::kDefaultHeight));
    EXPECT_EQ(view->canResize(), kResultTrue);
    view->release(); // never attached

    // A host that releases an attached view without removing it first: the
    // window goes with it, and a rate arriving later finds no view to reach.
    view = f.instance.controller()->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    view->setFrame(&f.frame);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(f.window.handle()), kPlatform), kResultOk);
    EXPECT_TRUE(f.turnsUntil([&] { return f.window.childShown(); }));
    view->release();
    EXPECT_TRUE(f.turnsUntil([&] { return !f.window.childShown(); }));
#if !defined(_WIN32)
    EXPECT_TRUE(f.frame.timers().empty());
    EXPECT_TRUE(f.frame.watches().empty());
#endif
    EXPECT_TRUE(f.instance.setup(48000.0, 256, Vst::kSample32));
}

TEST(Vst3Editor, TheWindowShowsTheRateTheProcessorToldAndAHostChangeWithinATurn)
{
    Fixture f;
    ASSERT_TRUE(f.window.made());
    ASSERT_TRUE(f.instance.connected());
    ASSERT_TRUE(f.open());
    float values[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_TRUE(f.showsWithin(
        testing_window::renderedEditor(values, 44100.0, false, editor::kDefaultWidth, editor::kDefaultHeight, 1.0)));
#if !defined(_WIN32)
    ASSERT_EQ(f.frame.timers().size(), 1u);
    EXPECT_LE(f.frame.timers()[0].periodMs, 33u); // 30 Hz or faster
    EXPECT_EQ(f.frame.watches().size(), 1u);
#endif

    ASSERT_TRUE(f.instance.setup(192000.0, 512, Vst::kSample32));
    EXPECT_TRUE(f.showsWithin(
        testing_window::renderedEditor(values, 192000.0, true, editor::kDefaultWidth, editor::kDefaultHeight, 1.0)));

    f.instance.controller()->setParamNormalized(2, 0.9);
    values[2] = 0.9f;
#if !defined(_WIN32)
    // One turn of the run loop's 30 Hz timer is enough: after it the view is
    // not called again, and the server still comes to show the change.
    f.turn();
    EXPECT_TRUE(f.window.shows(
        testing_window::renderedEditor(values, 192000.0, true, editor::kDefaultWidth, editor::kDefaultHeight, 1.0)));
#else
    EXPECT_TRUE(f.showsWithin(
        testing_window::renderedEditor(values, 192000.0, true, editor::kDefaultWidth, editor::kDefaultHeight, 1.0)));
#endif

    f.view->removed();
    f.attached = false;
#if !defined(_WIN32)
    EXPECT_TRUE(f.frame.timers().empty());
    EXPECT_TRUE(f.frame.watches().empty());
#endif
    EXPECT_TRUE(f.turnsUntil([&] { return !f.window.childShown(); }));
}

// The host sizes its window, a size it checked first; a new content scale
// asks the frame for the same share of the default at that scale.
TEST(Vst3Editor, SizesKeepTheirProportionsAndFollowTheContentScale)
{
    Fixture f;
    ASSERT_TRUE(f.window.made());
    ASSERT_TRUE(f.open());
    ViewRect asked(0, 0, 1920, 200);
    ASSERT_EQ(f.view->checkSizeConstraint(&asked), kResultTrue);
    EXPECT_NEAR(double(asked.getWidth()) / asked.getHeight(), double(editor::kDefaultWidth) / editor::kDefaultHeight,
                0.01);
    ASSERT_EQ(f.view->onSize(&asked), kResultTrue);
    ViewRect size;
    ASSERT_EQ(f.view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), asked.getWidth());
    EXPECT_EQ(size.getHeight(), asked.getHeight());
    std::uint32_t w = 0, h = 0;
    EXPECT_TRUE(f.turnsUntil([&] {
        return f.window.childSize(w, h) && static_cast<int32>(w) == asked.getWidth()
               && static_cast<int32>(h) == asked.getHeight();
    })) << w
        << "x" << h;

    ViewRect native(0, 0, static_cast<int32>(editor::kDefaultWidth), static_cast<int32>(editor::kDefaultHeight));
    ASSERT_EQ(f.view->onSize(&native), kResultTrue);
    IPlugViewContentScaleSupport* scaling = nullptr;
    ASSERT_EQ(f.view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scaling)), kResultOk);
    for (float unusable : {0.0f, -2.0f, 1e-30f, 0.2f, 9.0f, 1e30f, std::nanf("")})
        EXPECT_NE(scaling->setContentScaleFactor(unusable), kResultTrue) << unusable;
    EXPECT_EQ(f.frame.resizeRequests(), 0);
    ASSERT_EQ(scaling->setContentScaleFactor(2.0f), kResultTrue);
    EXPECT_EQ(f.frame.resizeRequests(), 1);
    ASSERT_EQ(f.view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), static_cast<int32>(2 * editor::kDefaultWidth));
    EXPECT_EQ(size.getHeight(), static_cast<int32>(2 * editor::kDefaultHeight));
    scaling->release();
    const float values[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_TRUE(f.showsWithin(testing_window::renderedEditor(values, 44100.0, false, 2 * editor::kDefaultWidth,
                                                             2 * editor::kDefaultHeight, 2.0)));
}

TEST(Vst3Editor, ADragComesOutAsTheControllersBeginPerformAndEndInOrder)
{
    Fixture f;
    ASSERT_TRUE(f.window.made());
    ASSERT_TRUE(f.open());
    const float start[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    ASSERT_TRUE(f.showsWithin(
        testing_window::renderedEditor(start, 44100.0, false, editor::kDefaultWidth, editor::kDefaultHeight, 1.0)));
    testing_window::dragControl(f.window, 0, 50, [&] { f.turn(); });
    const auto& edits = f.instance.edits().edits();
    EXPECT_TRUE(f.turnsUntil([&] { return !edits.empty() && edits.back().kind == Vst3EditRecorder::kEnd; }));

    std::vector<testing_window::GestureStep> steps;
    for (const auto& edit : edits) {
        EXPECT_EQ(edit.id, 0u);
        steps.push_back({edit.kind == Vst3EditRecorder::kBegin ? testing_window::GestureStep::kBegin
                         : edit.kind == Vst3EditRecorder::kEnd ? testing_window::GestureStep::kEnd
                                                               : testing_window::GestureStep::kValue,
                         edit.value});
    }
    double last = 0.0;
    EXPECT_TRUE(testing_window::isOneGesture(steps, 0.5, -1, last));
    EXPECT_EQ(f.instance.controller()->getParamNormalized(0), last);
}

} // namespace
