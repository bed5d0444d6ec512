// The bundle's UI in the project's LV2 UI host under a real X server: found
// through the plug-in's description, embedded under the host's window, its
// pixels the editor's frame for the values the host sent, and a drag on it
// written to the control port between two touches.
#include "ui_host.h"

#include "editor/editor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace editor = ostrelline::editor;

namespace {

const char* const kPluginUri = "https://kestrabyte.com/plugins/ostrelline";
const std::string kUiUri = std::string(kPluginUri) + "#ui";
const char* const kX11Ui = "http://lv2plug.in/ns/extensions/ui#X11UI";

std::vector<std::uint32_t> frame(const float (&values)[4], double rate, bool known, std::uint32_t w, std::uint32_t h,
                                 int active = -1)
{
    editor::EditorPicture picture{{values[0], values[1], values[2], values[3]}, rate, known, w, h, 1.0, active};
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    editor::renderEditor(picture, pixels.data());
    return pixels;
}

// Idles the UI until it has done what the test waits for: the expose and
// the events a host sends reach the UI's own connection in their own time.
// The limit is a safety net, far beyond what any run needs.
template <typename Done>
bool idleUntil(lv2test::Lv2UiHost& host, Done done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit) {
        host.idle();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Until the server shows the frame.
bool idleUntilShown(lv2test::Lv2UiHost& host, const std::vector<std::uint32_t>& expected)
{
    return idleUntil(host, [&] { return host.capture() == expected; });
}

// The UI as the bundle's description names it.
struct BundleUi {
    ostrelline::loader::Lv2Plugin plugin{OSTRELLINE_LV2_BUNDLE, kPluginUri};
    ostrelline::loader::Lv2Ui ui{plugin, kUiUri, kX11Ui};
};

} // namespace

TEST(Lv2Ui, TheHostEmbedsItAtItsSizeAndItShowsTheValuesTheHostSends)
{
    const BundleUi bundle;
    ASSERT_TRUE(bundle.ui.loaded()) << bundle.ui.error();
    lv2test::Lv2UiHost host(bundle.ui, kPluginUri, {96000.0, 0.0f, true});
    ASSERT_TRUE(host.opened()) << host.error();
    EXPECT_TRUE(host.widgetIsChildOfParent());
    EXPECT_EQ(host.widgetWidth(), 640);
    EXPECT_EQ(host.widgetHeight(), 360);
    ASSERT_FALSE(host.log.empty());
    EXPECT_EQ(host.log.front(), "resize 640 360");

    const float neutral[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_TRUE(idleUntilShown(host, frame(neutral, 96000.0, true, 640, 360)));
    host.sendControl(3, 0.9f);
    host.sendControl(0, 0.2f);
    host.sendControl(7, 1.0f); // an audio port: no control of ours
    const float sent[4] = {0.2f, 0.5f, 0.5f, 0.9f};
    EXPECT_TRUE(idleUntilShown(host, frame(sent, 96000.0, true, 640, 360)));
    // Idle with nothing new draws nothing and writes nothing.
    for (int i = 0; i < 5; ++i)
        host.idle();
    EXPECT_EQ(host.log.size(), 1u);

    // The host resizes the UI: it keeps its proportions.
    EXPECT_TRUE(host.resizeUi(1000, 300));
    EXPECT_TRUE(idleUntil(host, [&] { return host.widgetWidth() != 640; }));
    std::uint32_t w = 1000, h = 300;
    editor::constrainEditorSize(1.0, w, h);
    EXPECT_EQ(host.widgetWidth(), static_cast<int>(w));
    EXPECT_EQ(host.widgetHeight(), static_cast<int>(h));
    EXPECT_TRUE(idleUntilShown(host, frame(sent, 96000.0, true, w, h)));
}

TEST(Lv2Ui, ADragWritesTheControlPortBetweenTwoTouchesAndADoubleClickWritesNeutral)
{
    const BundleUi bundle;
    ASSERT_TRUE(bundle.ui.loaded()) << bundle.ui.error();
    lv2test::Lv2UiHost host(bundle.ui, kPluginUri, {48000.0, 0.0f, true});
    ASSERT_TRUE(host.opened()) << host.error();
    host.log.clear();

    // Bass's control box, lower left; the plot is 202 pixels high.
    const int x = 80, y = 300;
    host.press(x, y, 1000);
    host.move(x, y - 101);
    host.release(x, y - 101, 1200);
    ASSERT_TRUE(idleUntil(host, [&] { return host.log.size() >= 3; })) << host.log.size();
    const std::vector<std::string> drag = {"touch 3 on", "write 3 1", "touch 3 off"};
    EXPECT_EQ(host.log, drag);
    EXPECT_EQ(host.controls[3], 1.0f);

    // Two presses in a row on the same spot: back to 0 dB.
    host.log.clear();
    host.press(x, y, 5000);
    host.release(x, y, 5050);
    host.press(x, y, 5200);
    host.release(x, y, 5250);
    ASSERT_TRUE(idleUntil(host, [&] { return host.log.size() >= 5; })) << host.log.size();
    const std::vector<std::string> clicks = {"touch 3 on", "touch 3 off", "touch 3 on", "write 3 0.5", "touch 3 off"};
    EXPECT_EQ(host.log, clicks);
    // Shown highlighted under the pointer, at the value written.
    const float now[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_TRUE(idleUntilShown(host, frame(now, 48000.0, true, 640, 360, 3)));
}

TEST(Lv2Ui, WithoutTouchOrARateItStillWritesAndSaysWhichRateItAssumes)
{
    const BundleUi bundle;
    ASSERT_TRUE(bundle.ui.loaded()) << bundle.ui.error();
    lv2test::Lv2UiHost host(bundle.ui, kPluginUri, {0.0, 2.0f, false});
    ASSERT_TRUE(host.opened()) << host.error();
    EXPECT_EQ(host.widgetWidth(), 1280); // the scale factor doubles the default size
    EXPECT_EQ(host.widgetHeight(), 720);
    const float neutral[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_TRUE(idleUntilShown(host, frame(neutral, 44100.0, false, 1280, 720)));
    host.log.clear();
    // A wheel notch up over High's control box, lower right.
    host.press(1200, 600, 1000, 0, 4);
    ASSERT_TRUE(idleUntil(host, [&] { return !host.log.empty(); }));
    EXPECT_EQ(host.log, std::vector<std::string>{"write 0 0.519999981"});
}

TEST(Lv2Ui, TheLoaderRefusesAUiThePlugInDoesNotName)
{
    ostrelline::loader::Lv2Plugin plugin(OSTRELLINE_LV2_BUNDLE, kPluginUri);
    EXPECT_FALSE(ostrelline::loader::Lv2Ui(plugin, kUiUri + "2", kX11Ui).loaded());
    EXPECT_FALSE(ostrelline::loader::Lv2Ui(plugin, kUiUri, "http://lv2plug.in/ns/extensions/ui#GtkUI").loaded());
}
