// The one way a host's call comes back from the VST 3 plug-in: with an
// answer, never an exception. The SDK's containers check indices by
// throwing, and any allocation can fail; a C++ exception that leaves a
// module ends the host's process, and so does the same plug-in on every
// platform. Each method whose work can throw runs it through hostCall, which
// turns whatever escapes into the answer the interface has for a call that
// could not be served.
#pragma once

#include "pluginterfaces/vst/ivstmessage.h"

#include <type_traits>
#include <utility>

namespace ostrelline::vst3 {

template <class Call>
std::invoke_result_t<Call> hostCall(std::invoke_result_t<Call> onFailure, Call&& call) noexcept
{
    try {
        return std::forward<Call>(call)();
    } catch (...) {
        return onFailure;
    }
}

// The controller never writes to the processor, so a message to the
// processor is none of ours, whatever it holds.
inline Steinberg::tresult refuseMessage(Steinberg::Vst::IMessage* message)
{
    return message == nullptr ? Steinberg::kInvalidArgument : Steinberg::kResultFalse;
}

} // namespace ostrelline::vst3
