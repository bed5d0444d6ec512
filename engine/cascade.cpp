#include "cascade.h"

#include <cmath>

namespace ostrelline {

namespace {

// False for NaN too: every comparison with it is.
bool withinLimit(double memory)
{
    return std::fabs(memory) <= kMemoryLimit;
}

bool bankUsable(const SplitSection (&bank)[kStageCount])
{
    bool usable = true;
    for (const SplitSection& section : bank)
        usable = usable && withinLimit(section.level) && withinLimit(section.slew);
    return usable;
}

void clearBank(SplitSection (&bank)[kStageCount])
{
    for (SplitSection& section : bank)
        section = SplitSection{};
}

} // namespace

bool filterMemoriesUsable(const ChannelState& state)
{
    return bankUsable(state.upper) && bankUsable(state.middle) && bankUsable(state.lower);
}

void recoverFilterMemories(ChannelState& state)
{
    if (filterMemoriesUsable(state))
        return;
    clearBank(state.upper);
    clearBank(state.middle);
    clearBank(state.lower);
}

} // namespace ostrelline
