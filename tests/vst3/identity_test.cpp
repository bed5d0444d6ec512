// What a host learns before any audio: who made the plug-in, its classes and
// their IDs, its buses and its parameters with their text.
#include "plugins.h"
#include "vst_host.h"

#include "core/identity.h"
#include "core/parameters.h"

#include "pluginterfaces/base/ustring.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ostrelline::loader::Vst3ClassInfo;
using ostrelline::loader::Vst3Instance;
using namespace Steinberg;

std::string ascii(const Vst::String128 text)
{
    char out[129] = {};
    UString(const_cast<Vst::TChar*>(text), 128).toAscii(out, sizeof out);
    return out;
}

TEST(Vst3Identity, TheFactoryNamesTheMakerAndBothClassesWithTheirVst2DerivedIds)
{
    const auto& module = vst3test::vst3Module();
    ASSERT_TRUE(module.loaded()) << module.error();
    EXPECT_EQ(module.vendor(), "kestrabyte");

    const std::vector<Vst3ClassInfo> classes = module.classes();
    ASSERT_EQ(classes.size(), 2u);
    const Vst3ClassInfo& processor = classes[0];
    const Vst3ClassInfo& controller = classes[1];

    // "VST", 'trvx', "ostrellin": the ID a host derives for the VST 2
    // plug-in, so it can load this one in its place.
    EXPECT_EQ(processor.classId, "565354747276786F737472656C6C696E");
    EXPECT_EQ(processor.category, "Audio Module Class");
    EXPECT_EQ(processor.name, "Ostrelline");
    EXPECT_EQ(processor.subCategories, "Fx|EQ");
    EXPECT_EQ(processor.vendor, "kestrabyte");
    EXPECT_EQ(processor.version, ostrelline::core::kVersionText);
    EXPECT_EQ(processor.sdkVersion, "VST 3.7.2");
    EXPECT_EQ(processor.cardinality, PClassInfo::kManyInstances);

    // The same rule with "VSE" for the controller.
    EXPECT_EQ(controller.classId, "565345747276786F737472656C6C696E");
    EXPECT_EQ(controller.category, "Component Controller Class");

    Vst3Instance instance(module);
    ASSERT_TRUE(instance.created()) << instance.error();
    TUID named;
    ASSERT_EQ(instance.component()->getControllerClassId(named), kResultOk);
    EXPECT_EQ(ostrelline::loader::vst3ClassIdText(named), controller.classId);
}

TEST(Vst3Identity, OneStereoBusEachWayNoLatencyNoTailAndAnEditorViewOnlyByItsName)
{
    Vst3Instance instance(vst3test::vst3Module());
    ASSERT_TRUE(instance.created()) << instance.error();
    Vst::IComponent* component = instance.component();
    ASSERT_EQ(component->getBusCount(Vst::kAudio, Vst::kInput), 1);
    ASSERT_EQ(component->getBusCount(Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ(component->getBusCount(Vst::kEvent, Vst::kInput), 0);
    for (Vst::BusDirection direction : {Vst::kInput, Vst::kOutput}) {
        Vst::BusInfo info{};
        ASSERT_EQ(component->getBusInfo(Vst::kAudio, direction, 0, info), kResultOk);
        EXPECT_EQ(info.channelCount, 2);
        EXPECT_EQ(info.busType, Vst::kMain);
        Vst::SpeakerArrangement arrangement = 0;
        ASSERT_EQ(instance.processor()->getBusArrangement(direction, 0, arrangement), kResultOk);
        EXPECT_EQ(arrangement, Vst::SpeakerArr::kStereo);
    }
    EXPECT_EQ(instance.processor()->getLatencySamples(), 0u);
    EXPECT_EQ(instance.processor()->getTailSamples(), Vst::kNoTail);
    EXPECT_EQ(instance.processor()->canProcessSampleSize(Vst::kSample32), kResultTrue);
    EXPECT_EQ(instance.processor()->canProcessSampleSize(Vst::kSample64), kResultTrue);
    IPlugView* view = instance.controller()->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    view->release();
    for (const char* name : {"", "Editor", "editor ", "generic"})
        EXPECT_EQ(instance.controller()->createView(name), nullptr) << name;
    EXPECT_EQ(instance.controller()->createView(nullptr), nullptr);
}

TEST(Vst3Identity, TheParametersAreTheVst2OnesWithTheirIndicesAsIdsAndTheirPanelText)
{
    Vst3Instance instance(vst3test::vst3Module());
    ASSERT_TRUE(instance.created()) << instance.error();
    vsttest::VstInstance vst2(vsttest::vstLibrary());
    ASSERT_TRUE(vst2);
    Vst::IEditController* controller = instance.controller();
    ASSERT_EQ(controller->getParameterCount(), ostrelline::core::kParameterCount);

    for (int i = 0; i < ostrelline::core::kParameterCount; ++i) {
        Vst::ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(info.id, static_cast<Vst::ParamID>(i));
        EXPECT_EQ(ascii(info.title), ostrelline::core::kParameters[i].name);
        EXPECT_EQ(info.defaultNormalizedValue, 0.5);
        EXPECT_EQ(info.stepCount, 0);
        EXPECT_NE(info.flags & Vst::ParameterInfo::kCanAutomate, 0);
        EXPECT_EQ(controller->getParamNormalized(i), 0.5);
    }

    // The text the VST 2 panel shows for the same value, truncation included.
    for (float value : {0.0f, 0.5f, 0.9f, 1.0f / 3.0f, 0.000123f, 1.0f}) {
        for (int i = 0; i < ostrelline::core::kParameterCount; ++i) {
            vst2.setParameter(i, value);
            Vst::String128 text{};
            ASSERT_EQ(controller->getParamStringByValue(i, value, text), kResultOk);
            EXPECT_EQ(ascii(text), vst2.parameterText(vst::effGetParamDisplay, i)) << "value " << value;
        }
    }

    struct Typed {
        const char* text;
        bool accepted;
        double value;
    };
    const Typed typed[] = {
        {"0.25", true, 0.25}, {" 0,75 ", true, 0.75}, {"1.7", true, 1.0}, {"-3", true, 0.0}, {"loud", false, 0.0},
    };
    for (const Typed& t : typed) {
        Vst::String128 text{};
        UString(text, 128).fromAscii(t.text);
        Vst::ParamValue value = -1.0;
        const bool accepted = controller->getParamValueByString(0, text, value) == kResultOk;
        EXPECT_EQ(accepted, t.accepted) << t.text;
        if (t.accepted) {
            EXPECT_EQ(value, static_cast<double>(static_cast<float>(t.value))) << t.text;
        }
    }
}

} // namespace
