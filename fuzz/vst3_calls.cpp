// A VST 3 host gone wrong: any sequence of controller and processor calls,
// with any index, id, value, text, size, bus arrangement and state bytes, in
// any order, blocks of any layout with any parameter points between them,
// the controller terminated and initialised again. No exception may leave
// the module (libFuzzer reports one as a crash), nothing may read past what
// the host handed over, every block the plug-in takes must be finite, and
// afterwards the component must save 16 bytes of values from 0 to 1.
#include "../tests/reliability/signals.h"
#include "fuzz_input.h"

#include "loader/vst3.h"

#include "pluginterfaces/vst/ivstmessage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using ostrelline::loader::Vst3Instance;
using ostrelline::loader::Vst3Module;
using ostrelline::loader::Vst3ParameterPoint;

namespace {

constexpr std::int32_t kLongest = 1024; // frames of the host's buffers

// Indices near the ends a host gets wrong, and any other.
std::int32_t anyIndex(FuzzInput& input)
{
    static const std::int32_t special[] = {-1, 0, 1, 3, 4, 5, INT32_MAX, INT32_MIN};
    const std::uint8_t choice = input.take<std::uint8_t>();
    if (choice < 200)
        return special[choice % (sizeof special / sizeof special[0])];
    return input.take<std::int32_t>();
}

std::int32_t anyFrames(FuzzInput& input)
{
    static const std::int32_t special[] = {0, 1, 64, kLongest, -1, 1 << 20, (1 << 20) + 1, INT32_MAX, INT32_MIN};
    const std::uint8_t choice = input.take<std::uint8_t>();
    if (choice < 100)
        return choice;
    if (choice < 220)
        return special[choice % (sizeof special / sizeof special[0])];
    return input.take<std::int32_t>();
}

std::vector<unsigned char> anyBytes(FuzzInput& input)
{
    std::vector<unsigned char> bytes(input.number() % 300);
    bytes.resize(input.takeBytes(bytes.data(), bytes.size()));
    return bytes;
}

bool stateIsUsable(const std::vector<unsigned char>& saved)
{
    if (saved.size() != 16)
        return false;
    for (int i = 0; i < 4; ++i) {
        float value;
        std::memcpy(&value, saved.data() + 4 * i, sizeof value);
        if (!(value >= 0.0f && value <= 1.0f))
            return false;
    }
    return true;
}

template <class Sample>
struct Buffers {
    std::vector<Sample> in[3], out[3];
    Sample* inputs[3];
    Sample* outputs[3];
    Buffers()
    {
        reliability::SignalSource noise(reliability::Signal::noise);
        std::vector<float> source(kLongest);
        for (int c = 0; c < 3; ++c) {
            noise.fill(source.data(), kLongest);
            in[c].assign(source.begin(), source.end());
            out[c].assign(kLongest, Sample(0));
            inputs[c] = in[c].data();
            outputs[c] = out[c].data();
        }
    }
    bool finite(std::int32_t frames) const
    {
        for (int c = 0; c < 2; ++c)
            for (std::int32_t i = 0; i < frames; ++i)
                if (!std::isfinite(out[c][i]))
                    return false;
        return true;
    }
};

template <class Sample>
void process(FuzzInput& input, Vst3Instance& instance, Buffers<Sample>& buffers)
{
    const std::int32_t frames = static_cast<std::int32_t>(input.number() % (kLongest + 1));
    const std::int32_t channels = static_cast<std::int32_t>(input.number() % 4);
    std::vector<Vst3ParameterPoint> points(input.number() % 12);
    for (Vst3ParameterPoint& point : points)
        point = {static_cast<ParamID>(anyIndex(input)), anyFrames(input), input.hostValue()};
    const tresult result = instance.process(buffers.inputs, buffers.outputs, channels, frames, points);
    if (result != kResultOk)
        std::abort(); // every block is one the plug-in can take or look past
    if (channels >= 2 && !buffers.finite(frames))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Vst3Module module(OSTRELLINE_VST3_PATH);
    if (!module.loaded())
        std::abort();
    static Buffers<float> floats;
    static Buffers<double> doubles;
    FuzzInput input(data, size);
    Vst3Instance instance(module);
    if (!instance.created())
        std::abort();
    IComponent* component = instance.component();
    IAudioProcessor* processor = instance.processor();
    IEditController* controller = instance.controller();

    for (int step = 0; step < 200 && !input.empty(); ++step) {
        switch (input.take<std::uint8_t>() % 18) {
        case 0: {
            ParameterInfo info{};
            const std::int32_t index = anyIndex(input);
            const tresult result = controller->getParameterInfo(index, info);
            if ((result == kResultOk) != (index >= 0 && index < controller->getParameterCount()))
                std::abort();
            break;
        }
        case 1: {
            String128 text{};
            controller->getParamStringByValue(static_cast<ParamID>(anyIndex(input)), input.hostValue(), text);
            break;
        }
        case 2: {
            TChar text[40] = {};
            static const char kTyped[] = "0123456789.,- +e";
            for (int i = 0; i < 39; ++i)
                text[i] = input.take<std::uint8_t>() < 240 ? static_cast<TChar>(kTyped[input.take<std::uint8_t>() % 16]) : 0;
            ParamValue value = 0.0;
            controller->getParamValueByString(static_cast<ParamID>(anyIndex(input)), text, value);
            break;
        }
        case 3:
            controller->setParamNormalized(static_cast<ParamID>(anyIndex(input)), input.hostValue());
            break;
        case 4: {
            const ParamID id = static_cast<ParamID>(anyIndex(input));
            const double value = input.hostValue();
            controller->getParamNormalized(id);
            controller->normalizedParamToPlain(id, value);
            controller->plainParamToNormalized(id, value);
            break;
        }
        case 5: {
            ProcessSetup setup{input.take<std::uint8_t>() % 3, anyIndex(input) & 3, anyFrames(input),
                               input.take<std::uint8_t>() < 200 ? 44100.0 * (1 + input.take<std::uint8_t>() % 4)
                                                                : input.hostValue() * 1e6};
            processor->setupProcessing(setup);
            break;
        }
        case 6:
            instance.activate(input.take<std::uint8_t>() % 2 == 0);
            break;
        case 7:
            process(input, instance, floats);
            break;
        case 8:
            process(input, instance, doubles);
            break;
        case 9: {
            BusInfo info{};
            const MediaType type = input.number() % 3;
            const BusDirection direction = input.number() % 3;
            const std::int32_t index = anyIndex(input);
            component->getBusInfo(type, direction, index, info);
            component->getBusCount(type, direction);
            component->activateBus(type, direction, index, input.take<std::uint8_t>() % 2);
            SpeakerArrangement arrangement = 0;
            processor->getBusArrangement(direction, index, arrangement);
            break;
        }
        case 10: {
            SpeakerArrangement arrangements[2][2];
            for (auto& side : arrangements)
                for (SpeakerArrangement& arrangement : side)
                    arrangement = input.take<std::uint8_t>() < 200 ? SpeakerArr::kStereo : input.take<SpeakerArrangement>();
            const std::int32_t ins = static_cast<std::int32_t>(input.number() % 3);
            const std::int32_t outs = static_cast<std::int32_t>(input.number() % 3);
            processor->setBusArrangements(ins > 0 ? arrangements[0] : nullptr, ins, outs > 0 ? arrangements[1] : nullptr,
                                          outs);
            break;
        }
        case 11:
            instance.setState(anyBytes(input));
            break;
        case 12:
            instance.setControllerState(anyBytes(input));
            break;
        case 13:
            if (!stateIsUsable(instance.state()))
                std::abort();
            break;
        case 14:
            // A controller the host ended and starts again.
            controller->terminate();
            controller->initialize(nullptr);
            break;
        case 15: {
            FUnknown* side = input.take<std::uint8_t>() % 2 ? static_cast<FUnknown*>(component) : controller;
            FUnknownPtr<IConnectionPoint> point(side);
            if (point) {
                point->notify(nullptr);
                point->connect(nullptr);
                point->disconnect(nullptr);
            }
            break;
        }
        case 16:
            processor->canProcessSampleSize(anyIndex(input));
            processor->getLatencySamples();
            processor->getTailSamples();
            break;
        default: {
            PClassInfo info{};
            module.factory()->getClassInfo(anyIndex(input), &info);
            break;
        }
        }
    }
    if (!stateIsUsable(instance.state()))
        std::abort();
    instance.activate(false);
    return 0;
}
