// IComponent::setState and IEditController::setComponentState with any
// bytes, as a host restoring a damaged project, or one that kept the VST 2
// plug-in's record, does. The stream hands over exactly the bytes given, so
// any read past them is caught. Afterwards the state must be usable: the
// component saves 16 bytes of values from 0 to 1, which a second instance
// takes unchanged, the controller agrees with it, and audio is finite.
#include "../tests/reliability/signals.h"
#include "loader/vst3.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

using ostrelline::loader::Vst3Instance;
using ostrelline::loader::Vst3Module;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Vst3Module module(OSTRELLINE_VST3_PATH);
    if (!module.loaded())
        std::abort();
    const std::vector<unsigned char> bytes(data, data + size);
    Vst3Instance instance(module);
    if (!instance.created())
        std::abort();
    const bool component = instance.setState(bytes) == Steinberg::kResultOk;
    const bool controller = instance.setControllerState(bytes) == Steinberg::kResultOk;
    if (component != controller)
        std::abort();

    const std::vector<unsigned char> saved = instance.state();
    if (saved.size() != 16)
        std::abort();
    for (int i = 0; i < 4; ++i) {
        float value;
        std::memcpy(&value, saved.data() + 4 * i, sizeof value);
        if (!(value >= 0.0f && value <= 1.0f))
            std::abort();
        if (instance.controller()->getParamNormalized(static_cast<Steinberg::Vst::ParamID>(i)) != value)
            std::abort();
    }
    Vst3Instance second(module);
    if (second.setState(saved) != Steinberg::kResultOk || second.state() != saved)
        std::abort();

    if (!instance.setup(44100.0, 32, Steinberg::Vst::kSample32) || !instance.activate(true))
        std::abort();
    float left[32], right[32], outLeft[32], outRight[32];
    reliability::SignalSource noise(reliability::Signal::noise);
    noise.fill(left, 32);
    noise.fill(right, 32);
    float* in[2] = {left, right};
    float* out[2] = {outLeft, outRight};
    instance.process(in, out, 2, 32);
    for (int i = 0; i < 32; ++i)
        if (!std::isfinite(outLeft[i]) || !std::isfinite(outRight[i]))
            std::abort();
    instance.activate(false);
    return 0;
}
