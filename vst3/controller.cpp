#include "controller.h"

#include "editor_view.h"
#include "rate_message.h"
#include "state_stream.h"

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
        core::formatValue(static_cast<float>(value), ascii);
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

tresult PLUGIN_API Controller::initialize(FUnknown* context)
{
    const tresult result = EditController::initialize(context);
    if (result != kResultOk)
        return result;
    for (int i = 0; i < core::kParameterCount; ++i) {
        auto* parameter = new BandParameter(i);
        parameters.addParameter(parameter);
    }
    return kResultOk;
}

// The same bytes the processor restored, in the same forms; a stream the
// processor would refuse changes nothing here either.
tresult PLUGIN_API Controller::setComponentState(IBStream* state)
{
    core::ParameterValues restored;
    for (int i = 0; i < core::kParameterCount; ++i)
        restored.value[i] = static_cast<float>(getParamNormalized(static_cast<ParamID>(i)));
    if (!readState(state, restored))
        return kResultFalse;
    for (int i = 0; i < core::kParameterCount; ++i)
        setParamNormalized(static_cast<ParamID>(i), restored.value[i]);
    return kResultOk;
}

IPlugView* PLUGIN_API Controller::createView(FIDString name)
{
    if (name == nullptr || std::strcmp(name, ViewType::kEditor) != 0)
        return nullptr;
    return new EditorView(*this, sampleRate);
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
    for (Vst::EditorView* view : openViews)
        static_cast<EditorView*>(view)->setSampleRate(rate);
    return kResultOk;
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
