#include "block.h"

#include "loader/clap.h"

namespace ship {

std::string renderClap(const std::string& path)
{
    namespace loader = ostrelline::loader;
    const loader::ClapLibrary library(path);
    if (!library.loaded())
        return library.error();
    const clap::PluginFactory* factory = library.factory();
    if (factory == nullptr || factory->get_plugin_count(factory) == 0)
        return "no plug-in in the factory";
    // The first plug-in the factory lists, as a host's scan finds it.
    const clap::PluginDescriptor* descriptor = factory->get_plugin_descriptor(factory, 0);
    if (descriptor == nullptr || descriptor->id == nullptr)
        return "no descriptor for the first plug-in";
    const loader::ClapHost host;
    loader::ClapInstance instance(library, host.record(), descriptor->id);
    if (!instance)
        return std::string("no instance of ") + descriptor->id;
    if (!instance.activate(kSampleRate, 1, kFrames) || !instance.startProcessing())
        return "activation refused";

    const std::vector<float> inputs[2] = {inputChannel(0), inputChannel(1)};
    std::vector<float> outputs[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    const float* in[2] = {inputs[0].data(), inputs[1].data()};
    float* out[2] = {outputs[0].data(), outputs[1].data()};
    const loader::ClapEventList events;
    const loader::ClapStereoProcess block(in, out, kFrames, events.record(), nullptr);
    const std::int32_t status = instance.process(block.record);
    instance.stopProcessing();
    instance.deactivate();
    if (status == clap::kProcessError)
        return "process answered an error";
    return checkOutput(outputs);
}

} // namespace ship
