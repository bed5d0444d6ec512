// The VST 3 and CLAP deliverables with their editor open in a host's window
// while another thread processes blocks full of automation: the audio
// thread's calls make no heap or lock call with the editor at work, and
// under ThreadSanitizer (linux-tsan) any unguarded access between the
// editor's thread and the audio thread fails the run. A drag in the editor
// goes on meanwhile, and its gesture reaches the host whole.
#include "automation.h"
#include "editor_picture.h"
#include "host_window.h"
#include "path_probe.h"
#include "signals.h"

#include "editor/editor.h"
#include "loader/clap.h"
#include "loader/vst3.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace reliability {
namespace {

using namespace Steinberg;
using ostrelline::loader::ClapEventList;
using ostrelline::loader::ClapEventSink;
using ostrelline::loader::ClapHost;
using ostrelline::loader::ClapInstance;
using ostrelline::loader::ClapLibrary;
using ostrelline::loader::ClapStereoProcess;
using ostrelline::loader::Vst3EditRecorder;
using ostrelline::loader::Vst3Instance;
using ostrelline::loader::Vst3Module;
using ostrelline::loader::Vst3ViewFrame;
using testing_window::HostWindow;
namespace editor = ostrelline::editor;

constexpr std::uint32_t kFrames = 128;
#if defined(_WIN32)
constexpr const char* kApi = clap::kWindowApiWin32;
#else
constexpr const char* kApi = clap::kWindowApiX11;
#endif

// A drag down one band's control while the loops turn, then turns until
// done() says the host has the gesture's end.
template <class Turn, class Done>
bool drag(HostWindow& window, int band, Turn turn, Done done)
{
    testing_window::dragControl(window, band, 48, turn);
    return done() || testing_window::turnsUntil(turn, done);
}

TEST(EditorThreads, ClapBlocksBesideAnOpenEditorMakeNoHeapOrLockCall)
{
    static const ClapLibrary library(OSTRELLINE_CLAP_PATH);
    ASSERT_TRUE(library.loaded()) << library.error();
#if defined(_WIN32)
    watchModule(GetModuleHandleA(OSTRELLINE_CLAP_FILE));
#endif
    HostWindow window(editor::kDefaultWidth, editor::kDefaultHeight);
    ASSERT_TRUE(window.made());
    ClapHost host;
    ClapInstance instance(library, host.record(), "com.kestrabyte.ostrelline");
    ASSERT_TRUE(instance);
    const clap::Plugin* plugin = instance.plugin();
    const auto* gui = instance.extension<clap::PluginGui>(clap::kExtGui);
    ASSERT_TRUE(instance.activate(48000.0, 1, kFrames));
    ASSERT_TRUE(gui->create(plugin, kApi, false));
    clap::Window parent = {};
    parent.api = kApi;
#if defined(_WIN32)
    parent.win32 = reinterpret_cast<void*>(window.handle());
#else
    parent.x11 = static_cast<unsigned long>(window.handle());
#endif
    ASSERT_TRUE(gui->set_parent(plugin, &parent));

    std::atomic<bool> started{false}, stop{false}, ended{false};
    PathCounts counts;
    ClapEventSink sink(1 << 14);
    std::thread audio([&] {
        SignalSource noise(Signal::noise, 11);
        std::vector<float> left(kFrames), right(kFrames), outLeft(kFrames), outRight(kFrames);
        const float* in[2] = {left.data(), right.data()};
        float* out[2] = {outLeft.data(), outRight.data()};
        ClapEventList events[4];
        for (int e = 0; e < 4; ++e)
            for (std::uint32_t t = 0; t < kFrames; t += 16)
                events[e].addParamValue(t, t / 16 % 3, automationValue(e + static_cast<int>(t), 0));
        ASSERT_TRUE(instance.startProcessing());
        armProbe();
        started.store(true);
        for (int block = 0; !stop.load() || block < 8; ++block) {
            ClapStereoProcess process(in, out, kFrames, events[block % 4].record(), sink.record());
            if (plugin->process(plugin, &process.record) != clap::kProcessContinue)
                break;
            const auto& got = sink.events();
            if (!got.empty() && got.back().type == clap::kEventParamGestureEnd)
                ended.store(true);
        }
        counts = disarmProbe();
        instance.stopProcessing();
    });
    while (!started.load())
        std::this_thread::yield();
    EXPECT_TRUE(drag(
        window, 3,
        [&] {
            host.runLoopOnce(plugin);
            window.pump();
        },
        [&] { return ended.load(); }));
    stop.store(true);
    audio.join();
    gui->destroy(plugin);

    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.releases, 0u);
    EXPECT_EQ(counts.locks, 0u);
    // The drag's gesture went out whole from the audio thread.
    std::vector<std::uint16_t> kinds;
    for (const auto& event : sink.events())
        if (event.param == 3)
            kinds.push_back(event.type);
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds.front(), clap::kEventParamGestureBegin);
    EXPECT_EQ(kinds.back(), clap::kEventParamGestureEnd);
}

TEST(EditorThreads, Vst3BlocksBesideAnOpenEditorMakeNoHeapOrLockCall)
{
    static const Vst3Module module(OSTRELLINE_VST3_PATH);
    ASSERT_TRUE(module.loaded()) << module.error();
#if defined(_WIN32)
    watchModule(GetModuleHandleA("Ostrelline.vst3"));
#endif
    HostWindow window(editor::kDefaultWidth, editor::kDefaultHeight);
    ASSERT_TRUE(window.made());
    Vst3Instance instance(module);
    ASSERT_TRUE(instance.created()) << instance.error();
    ASSERT_TRUE(instance.setup(48000.0, kFrames, Vst::kSample32));
    ASSERT_TRUE(instance.activate(true));
    Vst3ViewFrame frame;
    IPlugView* view = instance.controller()->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    view->setFrame(&frame);
#if defined(_WIN32)
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(window.handle()), kPlatformTypeHWND), kResultOk);
#else
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(window.handle()), kPlatformTypeX11EmbedWindowID), kResultOk);
#endif

    std::atomic<bool> started{false}, stop{false};
    PathCounts counts;
    std::thread audio([&] {
        SignalSource noise(Signal::noise, 13);
        std::vector<float> left(kFrames), right(kFrames), outLeft(kFrames), outRight(kFrames);
        float* in[2] = {left.data(), right.data()};
        float* out[2] = {outLeft.data(), outRight.data()};
        // No automation here: the host's queues would be made on this
        // thread (the other reliability checks drive those).
        armProbe();
        started.store(true);
        for (int block = 0; !stop.load() || block < 8; ++block)
            if (instance.process(in, out, 2, static_cast<std::int32_t>(kFrames)) != kResultOk)
                break;
        counts = disarmProbe();
    });
    while (!started.load())
        std::this_thread::yield();
    const auto& edits = instance.edits().edits();
    EXPECT_TRUE(drag(
        window, 1,
        [&] {
#if !defined(_WIN32)
            frame.runOnce();
#endif
            window.pump();
            instance.controller()->setParamNormalized(2, 0.25); // the host's own change, beside the drag
        },
        [&] { return !edits.empty() && edits.back().kind == Vst3EditRecorder::kEnd; }));
    stop.store(true);
    audio.join();
    view->removed();
    view->setFrame(nullptr);
    view->release();
    instance.activate(false);

    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.releases, 0u);
    EXPECT_EQ(counts.locks, 0u);
    ASSERT_GE(edits.size(), 3u);
    EXPECT_EQ(edits.front().kind, Vst3EditRecorder::kBegin);
    EXPECT_EQ(edits.back().kind, Vst3EditRecorder::kEnd);
}

} // namespace
} // namespace reliability
