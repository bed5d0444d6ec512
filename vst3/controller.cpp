#include "controller.h"

#include "editor_view.h"
#include "host_call.h"
#include "rate_message.h"
#include "state_stream.h"

#include "core/host_value.h"
#include "core/parameters.h"
#include "core/value_text.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/vst/vstparameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostrelline::vst3 {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The value as the VST 2 panel writes it, and what a user types back.
class BandParameter : public Parameter {
public:
    explicit BandParameter(int index)
        : Parameter(USTRING(core::kParameters[index].name), static_cast<ParamID>(index), nullptr,
                    core::kParameters[index].defaultValue, 0, ParameterInfo::kCanAutomate, kRootUnitId,
                    USTRING(core::kParameters[index].name)),
          index_(index)
    {}

    void toString(ParamValue value, String128 text) const SMTG_OVERRIDE
    {
        char ascii[core::kValueTextLength + 1];
        core::formatValue(core::nearestFloat(value), ascii);
        UString(text, 128).fromAscii(ascii);
    }

    bool fromString(const TChar* text, ParamValue& value) const SMTG_OVERRIDE
    {
        if (text == nullptr)
            return false;
        char ascii[128];
        UString(const_cast<TChar*>(text), 128).toAscii(ascii, sizeof ascii);
        float parsed = 0.0f;
        if (!core::parseValue(ascii, parsed))
            return false;
        value = core::clampToRange(parsed, core::kParameters[index_]);
        return true;
    }

private:
    int index_;
};

} // namespace

FUnknown* Controller::create(void*)
{
    return static_cast<IEditController*>(new Controller);
}

// Once only. Out of memory, the controller is left as before the call (no
// parameters, no host context), for the host to try again or release.
tresult PLUGIN_API Controller::initialize(FUnknown* context)
{
    // The base tells a second call only by its context, which may be null.
    if (parameters.getParameterCount() > 0)
        return kResultFalse;
    const tresult result = EditController::initialize(context);
    if (result != kResultOk)
        return result;
    const tresult added = hostCall(kOutOfMemory, [&] {
        // With the room reserved, adding can throw only before the container
        // takes the parameter, which is then still ours to release.
        parameters.init(core::kParameterCount);
        for (int i = 0; i < core::kParameterCount; ++i) {
            IPtr<BandParameter> parameter(new BandParameter(i), false);
            parameters.addParameter(parameter);
            parameter->addRef(); // the container's reference, taken over without counting
        }
        return kResultOk;
    });
    if (added != kResultOk)
        EditController::terminate();
    return added;
}

// The same bytes the processor restored, in the same forms; a stream the
// processor would refuse changes nothing here either.
tresult PLUGIN_API Controller::setComponentState(IBStream* state)
{
    return hostCall(kInternalError, [&] {
        core::ParameterValues restored;
        for (int i = 0; i < core::kParameterCount; ++i)
            restored.value[i] = core::nearestFloat(getParamNormalized(static_cast<ParamID>(i)));
        if (!readState(state, restored))
            return kResultFalse;
        for (int i = 0; i < core::kParameterCount; ++i)
            setParamNormalized(static_cast<ParamID>(i), restored.value[i]);
        return kResultOk;
    });
}

// The SDK looks the index up with a checked access that throws; a host with
// a stale count, or one asking after terminate, gets the interface's answer.
tresult PLUGIN_API Controller::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
    if (paramIndex < 0 || paramIndex >= parameters.getParameterCount())
        return kInvalidArgument;
    return hostCall(kInternalError, [&] { return EditController::getParameterInfo(paramIndex, info); });
}

tresult PLUGIN_API Controller::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string)
{
    if (string == nullptr)
        return kInvalidArgument;
    return hostCall(kInternalError, [&] { return EditController::getParamStringByValue(id, valueNormalized, string); });
}

tresult PLUGIN_API Controller::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized)
{
    if (string == nullptr)
        return kInvalidArgument;
    return hostCall(kInternalError, [&] { return EditController::getParamValueByString(id, string, valueNormalized); });
}

IPlugView* PLUGIN_API Controller::createView(FIDString name)
{
    if (name == nullptr || std::strcmp(name, ViewType::kEditor) != 0)
        return nullptr;
    return hostCall(static_cast<IPlugView*>(nullptr), [&]() -> IPlugView* { return new EditorView(*this, sampleRate); });
}

// The processor's rate, for the open views and those still to come. A rate
// that is no positive number leaves the one before; any other message is
// none of ours.
tresult PLUGIN_API Controller::notify(IMessage* message)
{
    if (message == nullptr)
        return kInvalidArgument;
    if (message->getMessageID() == nullptr || std::strcmp(message->getMessageID(), kSampleRateMessage) != 0)
        return kResultFalse;
    IAttributeList* attributes = message->getAttributes();
    double rate = 0.0;
    if (attributes == nullptr || attributes->getFloat(kSampleRateAttribute, rate) != kResultOk
        || !(std::isfinite(rate) && rate > 0.0))
        return kResultFalse;
    sampleRate = rate;
    return hostCall(kInternalError, [&] {
        for (Vst::EditorView* view : openViews)
            static_cast<EditorView*>(view)->setSampleRate(rate);
        return kResultOk;
    });
}

void Controller::editorAttached(Vst::EditorView* view)
{
    openViews.push_back(view);
}

void Controller::editorRemoved(Vst::EditorView* view)
{
    openViews.erase(std::remove(openViews.begin(), openViews.end(), view), openViews.end());
}

// A host that releases a view it never removed: the rate must not reach it.
void Controller::editorDestroyed(Vst::EditorView* view)
{
    editorRemoved(view);
}

} // namespace ostrelline::vst3
