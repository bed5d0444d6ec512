#include "block.h"

#include <cmath>
#include <cstdio>

namespace ship {

std::vector<float> inputChannel(int channel)
{
    const double pi = 3.14159265358979323846;
    std::vector<float> samples(kFrames);
    for (int i = 0; i < kFrames; ++i)
        samples[i] = 0.25f * static_cast<float>(std::sin(2.0 * pi * 1000.0 * (i + channel * 7) / kSampleRate));
    return samples;
}

std::string checkOutput(const std::vector<float> (&outputs)[2])
{
    for (int c = 0; c < 2; ++c) {
        if (outputs[c].size() != static_cast<std::size_t>(kFrames))
            return "channel " + std::to_string(c) + " has " + std::to_string(outputs[c].size()) + " frames";
        const std::vector<float> input = inputChannel(c);
        double in = 0, out = 0;
        for (int i = 0; i < kFrames; ++i) {
            if (!std::isfinite(outputs[c][i]))
                return "channel " + std::to_string(c) + " frame " + std::to_string(i) + " is not finite";
            in += double(input[i]) * input[i];
            out += double(outputs[c][i]) * outputs[c][i];
        }
        // Neutral settings pass the tone at about its level; the filters'
        // start-up transient stays well inside these bounds.
        if (!(out > 0.1 * in && out < 10 * in)) {
            char text[120];
            std::snprintf(text, sizeof text, "channel %d: output energy %.3g for an input of %.3g", c, out, in);
            return text;
        }
    }
    return {};
}

} // namespace ship
