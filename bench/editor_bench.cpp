// What the editor costs on the UI thread: one frame drawn at the default and
// at twice the default size (the curve measured, the splits found, every
// pixel drawn), and an idle tick with nothing changed, which only reads the
// four values and compares.
#include "editor/editor.h"
#include "editor/view.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace ed = ostrelline::editor;

namespace {

struct FixedHost final : ed::EditorHost {
    float values[4] = {0.8f, 0.3f, 0.6f, 0.2f};
    float parameterValue(int index) override { return values[index]; }
    void beginEdit(int) override {}
    void performEdit(int, float) override {}
    void endEdit(int) override {}
};

void renderFrame(benchmark::State& state, double rate, std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    ed::EditorPicture picture{{0.8f, 0.3f, 0.6f, 0.2f}, rate, true, width, height, 1.0, 2};
    for (auto _ : state) {
        ed::renderEditor(picture, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}

void idleTick(benchmark::State& state)
{
    FixedHost host;
    ed::EditorView view;
    ed::initView(view, host, ed::kDefaultWidth, ed::kDefaultHeight, 1.0);
    view.hostRate = 48000.0;
    ed::refreshView(view);
    for (auto _ : state)
        benchmark::DoNotOptimize(ed::refreshView(view));
}

} // namespace

BENCHMARK_CAPTURE(renderFrame, 640x360 / 44.1k, 44100.0, 640, 360)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderFrame, 640x360 / 48k, 48000.0, 640, 360)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderFrame, 640x360 / 96k, 96000.0, 640, 360)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderFrame, 640x360 / 192k, 192000.0, 640, 360)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderFrame, 1280x720 / 48k, 48000.0, 1280, 720)->Unit(benchmark::kMillisecond);
BENCHMARK(idleTick)->Unit(benchmark::kNanosecond);
BENCHMARK_MAIN();
