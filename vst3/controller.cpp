#include "controller.h"

#include "state_stream.h"

#include "core/parameters.h"
#include "core/value_text.h"

#include "pluginterfaces/base/ustring.h"
#include "public.sdk/source/vst/vstparameters.h"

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

} // namespace ostrelline::vst3
