#include "block.h"

#include "loader/vst3.h"

namespace ship {
namespace {

// The module a host of this build's architecture opens inside a bundle.
std::string moduleInBundle(const std::string& bundle)
{
    const std::size_t slash = bundle.find_last_of('/');
    const std::string name = bundle.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string stem = name.substr(0, name.rfind(".vst3"));
#if defined(_WIN64)
    return bundle + "/Contents/x86_64-win/" + stem + ".vst3";
#elif defined(_WIN32)
    return bundle + "/Contents/x86-win/" + stem + ".vst3";
#elif defined(__aarch64__)
    return bundle + "/Contents/aarch64-linux/" + stem + ".so";
#else
    return bundle + "/Contents/x86_64-linux/" + stem + ".so";
#endif
}

} // namespace

std::string renderVst3(const std::string& bundle)
{
    const ostrelline::loader::Vst3Module module(moduleInBundle(bundle));
    if (!module.loaded())
        return module.error();
    ostrelline::loader::Vst3Instance instance(module);
    if (!instance.created())
        return instance.error();
    if (!instance.setup(kSampleRate, kFrames, Steinberg::Vst::kSample32) || !instance.activate(true))
        return "set-up or activation refused";

    std::vector<float> inputs[2] = {inputChannel(0), inputChannel(1)};
    std::vector<float> outputs[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    float* in[2] = {inputs[0].data(), inputs[1].data()};
    float* out[2] = {outputs[0].data(), outputs[1].data()};
    const Steinberg::tresult result = instance.process(in, out, 2, kFrames);
    instance.activate(false);
    if (result != Steinberg::kResultOk)
        return "process answered " + std::to_string(result);
    return checkOutput(outputs);
}

} // namespace ship
