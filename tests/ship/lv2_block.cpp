#include "block.h"

#include "core/identity.h"
#include "core/parameters.h"
#include "loader/lv2.h"
#include "lv2/ports.h"

namespace ship {

std::string renderLv2(const std::string& bundle)
{
    using ostrelline::core::kParameterCount;
    using ostrelline::core::kParameters;
    using ostrelline::loader::kNoLv2Port;

    const ostrelline::loader::Lv2Plugin plugin(bundle, ostrelline::core::kLv2Uri);
    if (!plugin.loaded())
        return plugin.error();
    ostrelline::loader::Lv2Instance instance(plugin, kSampleRate);
    if (!instance)
        return "lilv made no instance";

    // Every port connected, as LV2 requires: the controls at their defaults.
    float controls[kParameterCount];
    for (int k = 0; k < kParameterCount; ++k) {
        controls[k] = kParameters[k].defaultValue;
        const std::uint32_t port = plugin.portIndex(kParameters[k].symbol);
        if (port == kNoLv2Port)
            return std::string("no control port ") + kParameters[k].symbol;
        instance.connect(port, &controls[k]);
    }
    std::vector<float> inputs[2] = {inputChannel(0), inputChannel(1)};
    std::vector<float> outputs[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    float* buffers[4] = {inputs[0].data(), inputs[1].data(), outputs[0].data(), outputs[1].data()};
    for (int k = 0; k < 4; ++k) {
        const std::uint32_t port = plugin.portIndex(ostrelline::lv2::kAudioPorts[k].symbol);
        if (port == kNoLv2Port)
            return std::string("no audio port ") + ostrelline::lv2::kAudioPorts[k].symbol;
        instance.connect(port, buffers[k]);
    }
    instance.activate();
    instance.run(kFrames);
    instance.deactivate();
    return checkOutput(outputs);
}

} // namespace ship
