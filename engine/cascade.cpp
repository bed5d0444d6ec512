#include "cascade.h"

#include <cmath>

namespace ostrelline {

namespace {

bool banksFinite(const SplitSection (&bank)[kStageCount])
{
    bool finite = true;
    for (const SplitSection& section : bank)
        finite = finite && std::isfinite(section.level) && std::isfinite(section.slew);
    return finite;
}

void clearBank(SplitSection (&bank)[kStageCount])
{
    for (SplitSection& section : bank)
        section = SplitSection{};
}

} // namespace

bool filterMemoriesFinite(const ChannelState& state)
{
    return banksFinite(state.upper) && banksFinite(state.middle) && banksFinite(state.lower);
}

void recoverNonFinite(ChannelState& state)
{
    if (filterMemoriesFinite(state))
        return;
    clearBank(state.upper);
    clearBank(state.middle);
    clearBank(state.lower);
}

} // namespace ostrelline
