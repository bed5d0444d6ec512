// A CLAP host gone wrong: any sequence of lifecycle calls in any order,
// blocks of any length with any event records (of any size, space, type,
// time, id and value) and any port layout, flushes, state loads from streams
// that end, fail or move a byte at a time, and text conversions with any
// field size, and the editor's table called in any order. Nothing may crash
// or read past what the host handed over, and
// afterwards every value must be a number from 0 to 1 that saves as 16 bytes,
// and every block the plug-in accepted must be finite.
#include "../tests/reliability/signals.h"
#include "fuzz_input.h"

#include "loader/clap.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

using namespace ostrelline::loader;

namespace {

constexpr std::uint32_t kLongest = 4096; // frames of the host's buffers

void fillEvents(FuzzInput& input, ClapEventList& events)
{
    events.clear();
    const std::uint32_t count = input.number() % 80;
    for (std::uint32_t i = 0; i < count && !input.empty(); ++i) {
        if (input.take<std::uint8_t>() < 200) {
            events.addParamValue(input.number(), input.number(), input.hostValue());
            continue;
        }
        std::uint64_t record[16] = {};
        clap::EventHeader header;
        header.size = input.number() % sizeof record;
        header.time = input.number();
        header.space_id = static_cast<std::uint16_t>(input.number());
        header.type = static_cast<std::uint16_t>(input.number());
        header.flags = input.number();
        std::memcpy(record, &header, sizeof header);
        input.takeBytes(reinterpret_cast<unsigned char*>(record) + sizeof header, sizeof record - sizeof header);
        events.addRaw(*reinterpret_cast<const clap::EventHeader*>(record));
    }
}

bool finite(const float* samples, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i)
        if (!std::isfinite(samples[i]))
            return false;
    return true;
}

// The editor's table in any order, never given a window that exists (there
// is no display here): sizes and scales of any kind, a parent of another
// api or none.
void guiCall(FuzzInput& input, const clap::Plugin* plugin, const clap::PluginGui* gui)
{
    if (gui == nullptr)
        std::abort();
    static const char* const apis[] = {"x11", "win32", "cocoa", "", nullptr};
    const char* api = apis[input.take<std::uint8_t>() % 5];
    std::uint32_t width = input.number(), height = input.number();
    switch (input.take<std::uint8_t>() % 9) {
    case 0:
        gui->create(plugin, api, input.take<std::uint8_t>() < 64);
        break;
    case 1:
        gui->destroy(plugin);
        break;
    case 2:
        gui->set_scale(plugin, input.hostValue() * 4.0);
        break;
    case 3:
        if (gui->adjust_size(plugin, &width, &height) && (width == 0 || height == 0))
            std::abort();
        break;
    case 4:
        gui->set_size(plugin, width, height);
        if (gui->get_size(plugin, &width, &height) && (width == 0 || height == 0))
            std::abort();
        break;
    case 5: {
        clap::Window window = {};
        window.api = api;
        window.ptr = nullptr;
        gui->set_parent(plugin, input.take<std::uint8_t>() < 128 ? &window : nullptr);
        break;
    }
    case 6:
        gui->show(plugin);
        break;
    case 7:
        gui->hide(plugin);
        break;
    default:
        gui->is_api_supported(plugin, api, input.take<std::uint8_t>() < 128);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ClapLibrary library(OSTRELLINE_CLAP_PATH);
    if (!library.loaded())
        std::abort();
    static std::vector<float> left(kLongest), right(kLongest);
    static const bool filled = [] {
        reliability::SignalSource noise(reliability::Signal::noise);
        noise.fill(left.data(), kLongest);
        noise.fill(right.data(), kLongest);
        return true;
    }();
    (void)filled;
    std::vector<float> outLeft(kLongest), outRight(kLongest);

    FuzzInput input(data, size);
    ClapHost host;
    ClapInstance instance(library, host.record(), "com.kestrabyte.ostrelline");
    if (!instance)
        std::abort();
    const clap::Plugin* plugin = instance.plugin();
    const auto* params = instance.extension<clap::PluginParams>(clap::kExtParams);
    const auto* state = instance.extension<clap::PluginState>(clap::kExtState);
    ClapEventList events;
    static const double rates[] = {
        44100.0, 48000.0, 96000.0, 8000.0, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 1e9};

    for (int call = 0; call < 64 && !input.empty(); ++call) {
        switch (input.take<std::uint8_t>() % 11) {
        case 0:
            plugin->activate(plugin, rates[input.take<std::uint8_t>() % 8], input.number(), input.number() % kLongest);
            break;
        case 1:
            plugin->deactivate(plugin);
            break;
        case 2:
            plugin->start_processing(plugin);
            break;
        case 3:
            plugin->stop_processing(plugin);
            break;
        case 4: {
            const float* in[2] = {left.data(), right.data()};
            float* out[2] = {outLeft.data(), outRight.data()};
            const std::uint32_t frames = input.number() % kLongest;
            fillEvents(input, events);
            ClapStereoProcess block(in, out, frames, events.record(), nullptr);
            const std::uint8_t spoil = input.take<std::uint8_t>();
            if (spoil == 1)
                block.input.channel_count = 1;
            else if (spoil == 2)
                block.output.channel_count = 0;
            else if (spoil == 3)
                block.record.audio_inputs_count = 0;
            else if (spoil == 4)
                block.outputs32[1] = nullptr;
            if (plugin->process(plugin, &block.record) == clap::kProcessContinue
                && !(finite(outLeft.data(), frames) && finite(outRight.data(), frames)))
                std::abort();
            break;
        }
        case 5:
            fillEvents(input, events);
            params->flush(plugin, events.record(), nullptr);
            break;
        case 6: {
            std::vector<unsigned char> bytes(input.take<std::uint8_t>() % 24);
            input.takeBytes(bytes.data(), bytes.size());
            const std::size_t chunk = 1 + input.take<std::uint8_t>() % 8;
            const int failAfter = static_cast<int>(input.take<std::uint8_t>() % 8) - 4;
            ClapInputStream stream(bytes, chunk, failAfter);
            state->load(plugin, stream.record());
            break;
        }
        case 7:
            plugin->reset(plugin);
            break;
        case 8: {
            std::vector<char> text(input.number() % 16 + 1);
            params->value_to_text(plugin, input.number(), input.hostValue(), text.data(),
                                  static_cast<std::uint32_t>(text.size()));
            if (std::memchr(text.data(), '\0', text.size()) == nullptr)
                std::abort();
            break;
        }
        case 9: {
            std::vector<char> text(input.take<std::uint8_t>() % 16 + 1, '\0');
            input.takeBytes(text.data(), text.size() - 1);
            double value = 0.0;
            if (params->text_to_value(plugin, input.number(), text.data(), &value) && !(value >= 0.0 && value <= 1.0))
                std::abort();
            break;
        }
        default:
            if (input.take<std::uint8_t>() < 128)
                guiCall(input, plugin, static_cast<const clap::PluginGui*>(plugin->get_extension(plugin, "clap.gui")));
            else
                plugin->get_extension(plugin, "clap.state");
            break;
        }
    }

    for (clap::Id id = 0; id < 4; ++id) {
        double value = -1.0;
        if (!params->get_value(plugin, id, &value) || !(value >= 0.0 && value <= 1.0))
            std::abort();
    }
    ClapOutputStream saved;
    if (!state->save(plugin, saved.record()) || saved.bytes().size() != 16)
        std::abort();
    return 0;
}
