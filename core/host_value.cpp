#include "host_value.h"

#include "parameters.h"

#include "engine/float_environment.h"

namespace ostrelline::core {

float nearestFloat(double value)
{
    FloatEnvironmentScope environment;
    // The compiler does not see the control registers: the volatile read and
    // write keep the conversion between the scope's two ends.
    volatile double held = value;
    volatile float converted = static_cast<float>(held);
    return converted;
}

float hostValue(double value, std::int64_t index)
{
    return clampToRange(nearestFloat(value), kParameters[index]);
}

} // namespace ostrelline::core
