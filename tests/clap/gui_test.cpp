// The CLAP deliverable's editor as a host embeds it, on a display of the
// test's own: the gui created, sized, parented, shown, hidden and destroyed in
// the orders hosts use (and the ones they should not), its window's pixels
// against the offscreen renderer for the same state, a drag on it coming out
// as one gesture of values in order, and a value the host sets showing.
#include "deliverables.h"
#include "editor_picture.h"
#include "host_window.h"

#include "editor/editor.h"
#include "loader/clap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using ostrelline::loader::ClapEventList;
using ostrelline::loader::ClapEventSink;
using ostrelline::loader::ClapHost;
using ostrelline::loader::ClapHostOffers;
using ostrelline::loader::ClapInstance;
using ostrelline::loader::ClapStereoProcess;
using ostrelline::testing::clapLibrary;
using ostrelline::testing::kClapPluginId;
using testing_window::HostWindow;
namespace editor = ostrelline::editor;

#if defined(_WIN32)
constexpr const char* kApi = clap::kWindowApiWin32;
#else
constexpr const char* kApi = clap::kWindowApiX11;
#endif

struct Fixture {
    explicit Fixture(ClapHostOffers offers = {}) : host(offers) {}
    ClapHost host;
    ClapInstance instance{clapLibrary(), host.record(), kClapPluginId};
    const clap::Plugin* plugin = instance.plugin();
    const clap::PluginGui* gui = instance.extension<clap::PluginGui>(clap::kExtGui);
    const clap::PluginParams* params = instance.extension<clap::PluginParams>(clap::kExtParams);

    bool parent(const HostWindow& window)
    {
        clap::Window record = {};
        record.api = kApi;
#if defined(_WIN32)
        record.win32 = reinterpret_cast<void*>(window.handle());
#else
        record.x11 = static_cast<unsigned long>(window.handle());
#endif
        return gui->set_parent(plugin, &record);
    }
    // A turn of the host's run loop and of the window system.
    void turn(HostWindow& window)
    {
        host.runLoopOnce(plugin);
        window.pump();
    }
    float value(clap::Id id)
    {
        double v = -1.0;
        EXPECT_TRUE(params->get_value(plugin, id, &v));
        return static_cast<float>(v);
    }
};

template <class Condition>
bool turnsUntil(Fixture& f, HostWindow& window, Condition condition)
{
    return testing_window::turnsUntil([&] { f.turn(window); }, condition);
}

bool showsWithin(Fixture& f, HostWindow& window, const std::vector<std::uint32_t>& expected)
{
    return turnsUntil(f, window, [&] { return window.capture() == expected; });
}

TEST(ClapGui, OffersTheEmbeddedWindowOfItsPlatformOnly)
{
    Fixture f;
    ASSERT_TRUE(f.instance);
    ASSERT_NE(f.gui, nullptr);
    EXPECT_TRUE(f.gui->is_api_supported(f.plugin, kApi, false));
    EXPECT_FALSE(f.gui->is_api_supported(f.plugin, kApi, true));
    for (const char* other : {clap::kWindowApiCocoa, clap::kWindowApiWayland, "", "X11"})
        EXPECT_FALSE(f.gui->is_api_supported(f.plugin, other, false)) << other;
    EXPECT_FALSE(f.gui->is_api_supported(f.plugin, nullptr, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(f.gui->get_preferred_api(f.plugin, &api, &floating));
    EXPECT_STREQ(api, kApi);
    EXPECT_FALSE(floating);
    EXPECT_FALSE(f.gui->create(f.plugin, kApi, true));
    EXPECT_FALSE(f.gui->create(f.plugin, clap::kWindowApiCocoa, false));
    // Nothing answers before create.
    std::uint32_t w = 0, h = 0;
    EXPECT_FALSE(f.gui->get_size(f.plugin, &w, &h));
    EXPECT_FALSE(f.gui->show(f.plugin));
    f.gui->destroy(f.plugin); // harmless without a gui
    ASSERT_TRUE(f.gui->create(f.plugin, kApi, false));
    EXPECT_FALSE(f.gui->create(f.plugin, kApi, false)); // one at a time
    EXPECT_FALSE(f.gui->set_transient(f.plugin, nullptr));
    f.gui->suggest_title(f.plugin, "title");
    f.gui->destroy(f.plugin);
}

#if !defined(_WIN32)
TEST(ClapGui, NeedsTheHostsTimerOnLinux)
{
    ClapHostOffers offers;
    offers.timers = false;
    Fixture f(offers);
    EXPECT_FALSE(f.gui->create(f.plugin, kApi, false));
}
#endif

TEST(ClapGui, SizesArePhysicalPixelsInProportionFromThreeQuartersToThreeTimesTheDefaultAtTheScale)
{
    Fixture f;
    ASSERT_TRUE(f.gui->create(f.plugin, kApi, false));
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(f.gui->get_size(f.plugin, &w, &h));
    EXPECT_EQ(w, editor::kDefaultWidth);
    EXPECT_EQ(h, editor::kDefaultHeight);
    EXPECT_TRUE(f.gui->can_resize(f.plugin));
    clap::GuiResizeHints hints = {};
    ASSERT_TRUE(f.gui->get_resize_hints(f.plugin, &hints));
    EXPECT_TRUE(hints.can_resize_horizontally && hints.can_resize_vertically && hints.preserve_aspect_ratio);
    EXPECT_EQ(std::uint64_t(hints.aspect_ratio_width) * editor::kDefaultHeight,
              std::uint64_t(hints.aspect_ratio_height) * editor::kDefaultWidth);

    for (double unusable : {0.0, -1.0, 1e-300, 0.2, 9.0, 1e300, std::nan("")})
        EXPECT_FALSE(f.gui->set_scale(f.plugin, unusable)) << unusable;
    ASSERT_TRUE(f.gui->get_size(f.plugin, &w, &h));
    EXPECT_EQ(w, editor::kDefaultWidth); // the scale stayed
    for (double usable : {0.25, 8.0})
        EXPECT_TRUE(f.gui->set_scale(f.plugin, usable)) << usable;
    ASSERT_TRUE(f.gui->set_scale(f.plugin, 2.0));
    ASSERT_TRUE(f.gui->get_size(f.plugin, &w, &h));
    EXPECT_EQ(w, 2 * editor::kDefaultWidth);
    EXPECT_EQ(h, 2 * editor::kDefaultHeight);

    struct Case {
        std::uint32_t w, h;
    };
    for (Case c : {Case{100, 100}, Case{5000, 5000}, Case{1920, 200}, Case{1280, 720}, Case{99999, 1}}) {
        std::uint32_t aw = c.w, ah = c.h;
        ASSERT_TRUE(f.gui->adjust_size(f.plugin, &aw, &ah));
        EXPECT_GE(aw, 0.75 * 2 * editor::kDefaultWidth - 1) << c.w << "x" << c.h;
        EXPECT_LE(aw, 3.0 * 2 * editor::kDefaultWidth + 1) << c.w << "x" << c.h;
        EXPECT_NEAR(double(aw) / ah, double(editor::kDefaultWidth) / editor::kDefaultHeight, 0.01);
        // What adjust gives, set takes as it is.
        EXPECT_TRUE(f.gui->set_size(f.plugin, aw, ah));
        ASSERT_TRUE(f.gui->get_size(f.plugin, &w, &h));
        EXPECT_EQ(w, aw);
        EXPECT_EQ(h, ah);
    }
    // A size out of proportion is refused, and the nearest one taken.
    EXPECT_FALSE(f.gui->set_size(f.plugin, 1920, 200));
    ASSERT_TRUE(f.gui->get_size(f.plugin, &w, &h));
    std::uint32_t aw = 1920, ah = 200;
    f.gui->adjust_size(f.plugin, &aw, &ah);
    EXPECT_EQ(w, aw);
    EXPECT_EQ(h, ah);
    f.gui->destroy(f.plugin);
}

// Each host's order, with or without a parent, hidden or not before destroy.
TEST(ClapGui, EveryOrderOfTheLifeOfTheWindowEndsWithNothingLeft)
{
    enum Step { kScale, kParent, kShow, kHide, kResize };
    const std::vector<std::vector<Step>> orders = {
        {},                      // created and destroyed, never parented
        {kScale, kShow, kHide},  // shown and hidden without a parent
        {kParent},               // parented, destroyed without show or hide
        {kParent, kShow},        // destroyed while shown
        {kParent, kShow, kHide}, // the well-behaved host
        {kScale, kParent, kShow, kResize, kHide, kShow},
        {kShow, kParent, kHide, kResize}, // show before the parent
        {kParent, kShow, kScale},         // a new scale while shown
    };
    HostWindow window(3 * editor::kDefaultWidth, 3 * editor::kDefaultHeight);
    ASSERT_TRUE(window.made());
    for (std::size_t o = 0; o < orders.size(); ++o) {
        Fixture f;
        ASSERT_TRUE(f.gui->create(f.plugin, kApi, false)) << o;
        bool shown = true, parented = false, rescaled = false;
        for (Step step : orders[o]) {
            switch (step) {
            case kScale:
                EXPECT_TRUE(f.gui->set_scale(f.plugin, 1.5));
                rescaled = rescaled || parented;
                break;
            case kParent:
                ASSERT_TRUE(f.parent(window)) << o;
                EXPECT_FALSE(f.parent(window)) << "a second parent, order " << o;
                parented = true;
                break;
            case kShow:
                EXPECT_TRUE(f.gui->show(f.plugin));
                shown = true;
                break;
            case kHide:
                EXPECT_TRUE(f.gui->hide(f.plugin));
                shown = false;
                break;
            case kResize:
                EXPECT_TRUE(f.gui->set_size(f.plugin, 2 * editor::kDefaultWidth, 2 * editor::kDefaultHeight));
                break;
            }
            f.turn(window);
        }
        // A window the host already holds changes size only through it.
        EXPECT_EQ(f.host.resizeRequests(), rescaled ? 1 : 0) << "order " << o;
        if (parented) {
            std::uint32_t w = 0, h = 0, cw = 0, ch = 0;
            ASSERT_TRUE(f.gui->get_size(f.plugin, &w, &h));
            EXPECT_TRUE(turnsUntil(
                f, window,
                [&] { return window.childShown() == shown && window.childSize(cw, ch) && cw == w && ch == h; }))
                << "order " << o << ": shown " << window.childShown() << ", " << cw << "x" << ch;
#if !defined(_WIN32)
            ASSERT_EQ(f.host.timers().size(), 1u) << "order " << o;
            EXPECT_LE(f.host.timers()[0].periodMs, 33u); // 30 Hz or faster
            EXPECT_EQ(f.host.fds().size(), 1u) << "order " << o;
#endif
        } else {
            EXPECT_TRUE(f.host.timers().empty());
        }
        f.gui->destroy(f.plugin);
        EXPECT_TRUE(f.host.timers().empty()) << "order " << o;
        EXPECT_TRUE(f.host.fds().empty()) << "order " << o;
        EXPECT_TRUE(turnsUntil(f, window, [&] { return !window.childShown(); })) << "order " << o;
    }
    // An instance destroyed with its gui still open takes the window with it.
    auto f = std::make_unique<Fixture>();
    ASSERT_TRUE(f->gui->create(f->plugin, kApi, false));
    ASSERT_TRUE(f->parent(window));
    EXPECT_TRUE(turnsUntil(*f, window, [&] { return window.childShown(); }));
    f.reset();
    Fixture other;
    EXPECT_TRUE(turnsUntil(other, window, [&] { return !window.childShown(); }));
}

TEST(ClapGui, TheWindowShowsWhatTheRendererDrawsAndAHostChangeWithinATurn)
{
    HostWindow window(3 * editor::kDefaultWidth, 3 * editor::kDefaultHeight);
    ASSERT_TRUE(window.made());
    Fixture f;
    ClapEventList events;
    events.addParamValue(0, 0, 0.8);
    events.addParamValue(0, 3, 0.25);
    f.params->flush(f.plugin, events.record(), nullptr);
    ASSERT_TRUE(f.gui->create(f.plugin, kApi, false));
    ASSERT_TRUE(f.gui->set_scale(f.plugin, 1.25));
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(f.gui->get_size(f.plugin, &w, &h));
    ASSERT_TRUE(f.parent(window));
    ASSERT_TRUE(f.gui->show(f.plugin));
    float values[4] = {0.8f, 0.5f, 0.5f, 0.25f};
    // No rate yet: the one it assumes, and it says so.
    EXPECT_TRUE(showsWithin(f, window, testing_window::renderedEditor(values, 44100.0, false, w, h, 1.25)));

    ASSERT_TRUE(f.instance.activate(96000.0, 1, 512));
    EXPECT_TRUE(showsWithin(f, window, testing_window::renderedEditor(values, 96000.0, true, w, h, 1.25)));

    events.clear();
    events.addParamValue(0, 1, 1.0);
    f.params->flush(f.plugin, events.record(), nullptr);
    values[1] = 1.0f;
#if !defined(_WIN32)
    // One turn of the host's 30 Hz timer is enough: after it the plug-in is
    // not called again, and the server still comes to show the change.
    f.turn(window);
    EXPECT_TRUE(window.shows(testing_window::renderedEditor(values, 96000.0, true, w, h, 1.25)));
#else
    EXPECT_TRUE(showsWithin(f, window, testing_window::renderedEditor(values, 96000.0, true, w, h, 1.25)));
#endif
    f.gui->destroy(f.plugin);
}

// A drag up the Bass control: a gesture, values rising, its end, in order,
// and the value the last event says is the one the plug-in holds.
TEST(ClapGui, ADragComesOutAsOneGestureOfValuesThroughProcessOrARequestedFlush)
{
    HostWindow window(2 * editor::kDefaultWidth, 2 * editor::kDefaultHeight);
    ASSERT_TRUE(window.made());
    for (bool processing : {true, false}) {
        Fixture f;
        ASSERT_TRUE(f.gui->create(f.plugin, kApi, false));
        ASSERT_TRUE(f.parent(window));
        ASSERT_TRUE(f.instance.activate(48000.0, 1, 256));
        if (processing) {
            ASSERT_TRUE(f.instance.startProcessing());
        }
        const float start[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        ASSERT_TRUE(showsWithin(
            f, window,
            testing_window::renderedEditor(start, 48000.0, true, editor::kDefaultWidth, editor::kDefaultHeight, 1.0)));
        testing_window::dragControl(window, 3, -50, [&] { f.turn(window); });

        // The host takes what the plug-in has for it, block by block, or
        // one event a flush (a list with room for one refuses the rest, which
        // come next time), until the gesture's end comes.
        std::vector<ClapEventSink::Event> got;
        float in[2][256] = {}, out[2][256] = {};
        const float* ins[2] = {in[0], in[1]};
        float* outs[2] = {out[0], out[1]};
        const bool ended = turnsUntil(f, window, [&] {
            ClapEventSink sink(processing ? SIZE_MAX : 1);
            if (processing) {
                ClapStereoProcess block(ins, outs, 256, nullptr, sink.record());
                EXPECT_EQ(f.instance.process(block.record), clap::kProcessContinue);
            } else {
                f.params->flush(f.plugin, nullptr, sink.record());
            }
            got.insert(got.end(), sink.events().begin(), sink.events().end());
            return !got.empty() && got.back().type == clap::kEventParamGestureEnd;
        });
        EXPECT_TRUE(ended) << (processing ? "process" : "flush");
        if (processing)
            EXPECT_EQ(f.host.flushRequests(), 0);
        else
            EXPECT_GT(f.host.flushRequests(), 0);
        std::vector<testing_window::GestureStep> steps;
        for (const auto& event : got) {
            EXPECT_EQ(event.param, 3u);
            steps.push_back({event.type == clap::kEventParamGestureBegin ? testing_window::GestureStep::kBegin
                             : event.type == clap::kEventParamGestureEnd ? testing_window::GestureStep::kEnd
                                                                         : testing_window::GestureStep::kValue,
                             event.value});
        }
        double last = 0.0;
        EXPECT_TRUE(testing_window::isOneGesture(steps, 0.5, +1, last)) << (processing ? "process" : "flush");
        EXPECT_EQ(f.value(3), static_cast<float>(last));
        // Taken once: the next block sends nothing more.
        ClapEventSink again;
        f.params->flush(f.plugin, nullptr, again.record());
        EXPECT_TRUE(again.events().empty());
        f.gui->destroy(f.plugin);
    }
}

} // namespace
