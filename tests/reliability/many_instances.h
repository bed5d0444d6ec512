// What the many-instances checks of both front ends share: the value each of
// the live instances is given, and the order they are closed in.
#pragma once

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

} // namespace reliability
