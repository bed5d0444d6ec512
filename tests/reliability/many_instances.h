// What the many-instances checks of both front ends share: the value each of
// the live instances is given, and the order they are closed in.
#pragma once

#include "signals.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace reliability {

constexpr int kAliveAtOnce = 64;

// Instance i sets parameter i % 4 to i / 64 and keeps 0.5 on the others.
inline float aliveValue(int instance, int parameter)
{
    return parameter == instance % 4 ? static_cast<float>(instance) / kAliveAtOnce : 0.5f;
}

// In an order unlike the opening one: every other from the front, then the
// rest from the back.
template <class Instance>
void closeOutOfOrder(std::vector<std::unique_ptr<Instance>>& instances)
{
    for (std::size_t i = 0; i < instances.size(); i += 2)
        instances[i].reset();
    for (std::size_t i = instances.size(); i-- > 1;)
        instances[i].reset();
}

// The subject's output for 24 blocks of 64 frames of stereo noise, left block
// then right block (process(left, right, outLeft, outRight) renders one);
// with a neighbour, disturb(block) does to the neighbour before each block
// whatever a host may do to an instance.
constexpr std::int32_t kNeighbourBlock = 64;

template <class Disturb, class Process>
std::vector<float> subjectOutput(bool withNeighbour, Disturb disturb, Process process)
{
    SignalSource noise(Signal::noise, 17);
    std::vector<float> left(kNeighbourBlock), right(kNeighbourBlock), outLeft(kNeighbourBlock),
        outRight(kNeighbourBlock), output;
    for (int b = 0; b < 24; ++b) {
        if (withNeighbour)
            disturb(b);
        noise.fill(left.data(), kNeighbourBlock);
        noise.fill(right.data(), kNeighbourBlock);
        process(left.data(), right.data(), outLeft.data(), outRight.data());
        output.insert(output.end(), outLeft.begin(), outLeft.end());
        output.insert(output.end(), outRight.begin(), outRight.end());
    }
    return output;
}

} // namespace reliability
