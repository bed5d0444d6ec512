// Every call a host makes into the VST 3 plug-in, with what a strict host, a
// validator or a host with a stale count sends: indices and ids just out of
// range and far out, null pointers where the interface lets a host pass
// them, sizes of nothing and far too much, before and after activation. Each
// gets the interface's answer, and the instance then sounds bit for bit like
// one that never saw those calls. An exception that left the module would
// end this program.
#include "plugins.h"

#include "core/limits.h"

#include "pluginterfaces/vst/ivstmessage.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using ostrelline::loader::Vst3Instance;
using ostrelline::loader::Vst3ParameterPoint;
using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr int32 kParameters = 4;
constexpr int32 kMaxBlock = 512;

// The indices that sit just past a count, and the far ones.
std::vector<int32> outOfRange(int32 count)
{
    return {-1, count, count + 1, INT32_MAX, INT32_MIN};
}

// Ids that name no parameter: as indices they would be past the end, or
// negative once a host reads them as signed.
const ParamID kNoParameter[] = {4, 5, 0x7FFFFFFFu, 0xFFFFFFFFu};

struct Call {
    std::string what;
    std::function<tresult()> call;
    tresult expected;
};

// The table, for one instance in whatever state it is in.
std::vector<Call> hostCalls(Vst3Instance& instance)
{
    IComponent* component = instance.component();
    IAudioProcessor* processor = instance.processor();
    IEditController* controller = instance.controller();
    std::vector<Call> calls;
    for (int32 index : outOfRange(kParameters))
        calls.push_back({"getParameterInfo " + std::to_string(index),
                         [=] {
                             ParameterInfo info{};
                             return controller->getParameterInfo(index, info);
                         },
                         kInvalidArgument});
    for (ParamID id : kNoParameter) {
        const std::string name = std::to_string(id);
        calls.push_back({"getParamStringByValue " + name,
                         [=] {
                             String128 text{};
                             return controller->getParamStringByValue(id, 0.5, text);
                         },
                         kResultFalse});
        calls.push_back({"getParamValueByString " + name,
                         [=] {
                             TChar text[] = {'0', '.', '5', 0};
                             ParamValue value = 0.0;
                             return controller->getParamValueByString(id, text, value);
                         },
                         kResultFalse});
        calls.push_back({"setParamNormalized " + name, [=] { return controller->setParamNormalized(id, 0.25); },
                         kResultFalse});
        calls.push_back({"getParamNormalized " + name,
                         [=] { return controller->getParamNormalized(id) == 0.0 ? kResultOk : kResultFalse; },
                         kResultOk});
        calls.push_back({"normalizedParamToPlain " + name,
                         [=] { return controller->normalizedParamToPlain(id, 0.25) == 0.25 ? kResultOk : kResultFalse; },
                         kResultOk});
    }
    calls.push_back({"getParamStringByValue into null", [=] { return controller->getParamStringByValue(0, 0.5, nullptr); },
                     kInvalidArgument});
    calls.push_back({"getParamValueByString of null",
                     [=] {
                         ParamValue value = 0.0;
                         return controller->getParamValueByString(0, nullptr, value);
                     },
                     kInvalidArgument});
    calls.push_back({"setComponentState null", [=] { return controller->setComponentState(nullptr); }, kResultFalse});
    calls.push_back({"component setState null", [=] { return component->setState(nullptr); }, kResultFalse});
    calls.push_back({"component getState null", [=] { return component->getState(nullptr); }, kResultFalse});
    // The editor is the one view; a name that is none, or another's, gets no view.
    calls.push_back({"createView of no name",
                     [=] { return controller->createView(nullptr) == nullptr ? kResultOk : kResultFalse; }, kResultOk});
    calls.push_back({"createView of another kind",
                     [=] { return controller->createView("inspector") == nullptr ? kResultOk : kResultFalse; },
                     kResultOk});
    for (int32 index : outOfRange(1)) {
        const std::string name = std::to_string(index);
        calls.push_back({"getBusInfo " + name,
                         [=] {
                             BusInfo info{};
                             return component->getBusInfo(kAudio, kInput, index, info);
                         },
                         kInvalidArgument});
        calls.push_back({"activateBus " + name, [=] { return component->activateBus(kAudio, kOutput, index, true); },
                         kInvalidArgument});
        calls.push_back({"getBusArrangement " + name,
                         [=] {
                             SpeakerArrangement arrangement = 0;
                             return processor->getBusArrangement(kOutput, index, arrangement);
                         },
                         kInvalidArgument});
    }
    calls.push_back({"getBusInfo of event buses",
                     [=] {
                         BusInfo info{};
                         return component->getBusInfo(kEvent, kInput, 0, info);
                     },
                     kInvalidArgument});
    calls.push_back({"getBusInfo of media type 7",
                     [=] {
                         BusInfo info{};
                         return component->getBusInfo(7, kInput, 0, info);
                     },
                     kInvalidArgument});
    calls.push_back({"getBusCount of media type 7", [=] { return static_cast<tresult>(component->getBusCount(7, kOutput)); },
                     0});
    calls.push_back({"setBusArrangements null", [=] { return processor->setBusArrangements(nullptr, 1, nullptr, 1); },
                     kResultFalse});
    calls.push_back({"setBusArrangements none", [=] { return processor->setBusArrangements(nullptr, 0, nullptr, 0); },
                     kResultFalse});
    calls.push_back({"setBusArrangements mono",
                     [=] {
                         SpeakerArrangement mono = SpeakerArr::kMono;
                         return processor->setBusArrangements(&mono, 1, &mono, 1);
                     },
                     kResultFalse});
    calls.push_back({"setBusArrangements 5.1",
                     [=] {
                         SpeakerArrangement wide = SpeakerArr::k51;
                         return processor->setBusArrangements(&wide, 1, &wide, 1);
                     },
                     kResultFalse});
    calls.push_back({"canProcessSampleSize 2", [=] { return processor->canProcessSampleSize(2); }, kResultFalse});
    const int64_t bound = ostrelline::core::kMaxBlockFrames;
    for (int64_t frames : {int64_t{0}, int64_t{-1}, bound + 1, int64_t{INT32_MAX}, int64_t{INT32_MIN}})
        calls.push_back({"setupProcessing of " + std::to_string(frames) + " frames",
                         [=] {
                             // Another rate too: a refused set-up keeps the one before.
                             ProcessSetup setup{kRealtime, kSample32, static_cast<int32>(frames), 22050.0};
                             return processor->setupProcessing(setup);
                         },
                         kResultFalse});
    calls.push_back({"setupProcessing of sample size 2",
                     [=] {
                         ProcessSetup setup{kRealtime, 2, kMaxBlock, 22050.0};
                         return processor->setupProcessing(setup);
                     },
                     kResultFalse});
    calls.push_back({"notify component null", [=] {
                         FUnknownPtr<IConnectionPoint> point(component);
                         return point ? point->notify(nullptr) : kNoInterface;
                     },
                     kInvalidArgument});
    calls.push_back({"notify controller null", [=] {
                         FUnknownPtr<IConnectionPoint> point(controller);
                         return point ? point->notify(nullptr) : kNoInterface;
                     },
                     kInvalidArgument});
    calls.push_back({"connect null", [=] {
                         FUnknownPtr<IConnectionPoint> point(controller);
                         return point ? point->connect(nullptr) : kNoInterface;
                     },
                     kInvalidArgument});
    // Blocks that carry nothing to play, and changes for no parameter: all
    // are taken, and none may touch what the instance plays next.
    calls.push_back({"process with no buses",
                     [=] {
                         ProcessData data;
                         data.numSamples = kMaxBlock;
                         return processor->process(data);
                     },
                     kResultOk});
    calls.push_back({"process of no frames, negative frames",
                     [&instance] {
                         float buffer[2][1] = {};
                         float* channels[2] = {buffer[0], buffer[1]};
                         const tresult none = instance.process(channels, channels, 2, 0);
                         const tresult negative = instance.process(channels, channels, 2, -5);
                         return none != kResultOk ? none : negative;
                     },
                     kResultOk});
    calls.push_back({"process with a mono bus",
                     [&instance] {
                         float buffer[kMaxBlock] = {};
                         float* channels[1] = {buffer};
                         return instance.process(channels, channels, 1, kMaxBlock);
                     },
                     kResultOk});
    calls.push_back({"process changes for no parameter",
                     [&instance] {
                         std::vector<Vst3ParameterPoint> points;
                         for (ParamID id : kNoParameter)
                             points.push_back({id, 3, 0.9});
                         float buffer[2][1] = {};
                         float* channels[2] = {buffer[0], buffer[1]};
                         return instance.process(channels, channels, 2, 0, points);
                     },
                     kResultOk});
    return calls;
}

void expectAnswers(Vst3Instance& instance, const char* when)
{
    for (const Call& call : hostCalls(instance))
        EXPECT_EQ(call.call(), call.expected) << call.what << ", " << when;
}

// Blocks of noise-like input with changes at offsets, some of them between
// two floats, as host automation makes them.
std::vector<float> render(Vst3Instance& instance)
{
    std::vector<float> output;
    std::vector<float> left(kMaxBlock), right(kMaxBlock), outLeft(kMaxBlock), outRight(kMaxBlock);
    unsigned word = 12345;
    for (int block = 0; block < 4; ++block) {
        for (int i = 0; i < kMaxBlock; ++i) {
            word = word * 1664525u + 1013904223u;
            left[i] = static_cast<float>(word >> 8) / 16777216.0f - 0.5f;
            right[i] = static_cast<float>(word & 0xFFFF) / 65536.0f - 0.5f;
        }
        float* in[2] = {left.data(), right.data()};
        float* out[2] = {outLeft.data(), outRight.data()};
        const std::vector<Vst3ParameterPoint> points = {
            {0, 0, 0.3}, {3, 17, 0.71 + 0.01 * block}, {1, 100, 0.1}, {2, 400, 0.9}};
        EXPECT_EQ(instance.process(in, out, 2, kMaxBlock, points), kResultOk);
        output.insert(output.end(), outLeft.begin(), outLeft.end());
        output.insert(output.end(), outRight.begin(), outRight.end());
    }
    return output;
}

TEST(Vst3Boundary, OutOfRangeCallsGetTheInterfacesAnswerAndLeaveAWorkingInstance)
{
    ASSERT_TRUE(vst3test::vst3Module().loaded()) << vst3test::vst3Module().error();
    std::srand(21);
    Vst3Instance subject(vst3test::vst3Module());
    std::srand(21);
    Vst3Instance reference(vst3test::vst3Module());
    ASSERT_TRUE(subject.created() && reference.created()) << subject.error();

    expectAnswers(subject, "before set-up");
    ASSERT_TRUE(subject.setup(96000.0, kMaxBlock, kSample32));
    ASSERT_TRUE(reference.setup(96000.0, kMaxBlock, kSample32));
    expectAnswers(subject, "set up");
    ASSERT_TRUE(subject.activate(true));
    ASSERT_TRUE(reference.activate(true));
    expectAnswers(subject, "processing");

    // The largest block the bound allows is still taken.
    EXPECT_TRUE(subject.setup(96000.0, static_cast<int32>(ostrelline::core::kMaxBlockFrames), kSample32));
    const std::vector<float> expected = render(reference);
    const std::vector<float> got = render(subject);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(0, std::memcmp(got.data(), expected.data(), expected.size() * sizeof(float)));
    for (int32 index = 0; index < kParameters; ++index) {
        ParameterInfo info{};
        EXPECT_EQ(subject.controller()->getParameterInfo(index, info), kResultOk) << index;
        EXPECT_EQ(info.id, static_cast<ParamID>(index));
    }
    subject.activate(false);
    reference.activate(false);
}

// After terminate the controller has no parameters left: every index is out
// of range, and a second initialize brings all four back.
TEST(Vst3Boundary, AControllerAskedAfterTerminateAnswersAndInitialisesAgain)
{
    ASSERT_TRUE(vst3test::vst3Module().loaded()) << vst3test::vst3Module().error();
    Vst3Instance instance(vst3test::vst3Module());
    ASSERT_TRUE(instance.created()) << instance.error();
    IEditController* controller = instance.controller();
    ASSERT_EQ(controller->terminate(), kResultOk);
    EXPECT_EQ(controller->getParameterCount(), 0);
    for (int32 index : {0, 3, 4, -1, INT32_MAX}) {
        ParameterInfo info{};
        EXPECT_EQ(controller->getParameterInfo(index, info), kInvalidArgument) << index;
    }
    String128 text{};
    EXPECT_EQ(controller->getParamStringByValue(0, 0.5, text), kResultFalse);
    EXPECT_EQ(controller->initialize(nullptr), kResultOk);
    EXPECT_EQ(controller->getParameterCount(), kParameters);
    ParameterInfo info{};
    EXPECT_EQ(controller->getParameterInfo(3, info), kResultOk);
    EXPECT_EQ(controller->initialize(nullptr), kResultFalse); // once is enough
    EXPECT_EQ(controller->getParameterCount(), kParameters);
    FUnknownPtr<IPluginBase> component(instance.component());
    ASSERT_TRUE(component);
    EXPECT_EQ(component->initialize(nullptr), kResultFalse);
    EXPECT_EQ(instance.component()->getBusCount(kAudio, kInput), 1);
}

// Straight from the factory, before any initialize: nothing to describe yet,
// and every call still answers.
TEST(Vst3Boundary, ObjectsAskedBeforeInitialiseAnswer)
{
    const auto& module = vst3test::vst3Module();
    ASSERT_TRUE(module.loaded()) << module.error();
    std::vector<ostrelline::loader::Vst3ClassInfo> classes = module.classes();
    ASSERT_EQ(classes.size(), 2u);
    IEditController* controller = nullptr;
    IAudioProcessor* processor = nullptr;
    for (const auto& c : classes) {
        if (c.category == kVstComponentControllerClass)
            module.factory()->createInstance(c.cid, IEditController::iid, reinterpret_cast<void**>(&controller));
        else
            module.factory()->createInstance(c.cid, IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
    }
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(controller->getParameterCount(), 0);
    for (int32 index : {0, 3, 4, -1}) {
        ParameterInfo info{};
        EXPECT_EQ(controller->getParameterInfo(index, info), kInvalidArgument) << index;
    }
    String128 text{};
    EXPECT_EQ(controller->getParamStringByValue(0, 0.5, text), kResultFalse);
    EXPECT_EQ(controller->setParamNormalized(0, 0.5), kResultFalse);
    ostrelline::loader::Vst3MemoryStream state(std::vector<unsigned char>(16, 0));
    EXPECT_EQ(controller->setComponentState(&state), kResultOk);
    SpeakerArrangement arrangement = 0;
    EXPECT_EQ(processor->getBusArrangement(kInput, 0, arrangement), kInvalidArgument);
    ProcessSetup setup{kRealtime, kSample32, static_cast<int32>(ostrelline::core::kMaxBlockFrames + 1), 44100.0};
    EXPECT_EQ(processor->setupProcessing(setup), kResultFalse);
    controller->release();
    processor->release();
}

// The factory's indices and pointers, as a scanner walks them.
TEST(Vst3Boundary, TheFactoryAnswersEveryIndexAndNullPointer)
{
    const auto& module = vst3test::vst3Module();
    ASSERT_TRUE(module.loaded()) << module.error();
    IPluginFactory* factory = module.factory();
    const int32 count = factory->countClasses();
    ASSERT_EQ(count, 2);
    FUnknownPtr<IPluginFactory2> factory2(factory);
    ASSERT_TRUE(factory2);
    for (int32 index : outOfRange(count)) {
        PClassInfo info{};
        PClassInfo2 info2{};
        EXPECT_EQ(factory->getClassInfo(index, &info), kInvalidArgument) << index;
        EXPECT_EQ(factory2->getClassInfo2(index, &info2), kInvalidArgument) << index;
    }
    EXPECT_EQ(factory->getClassInfo(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory2->getClassInfo2(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->getFactoryInfo(nullptr), kInvalidArgument);
    void* object = reinterpret_cast<void*>(1);
    const TUID nothing = {};
    EXPECT_EQ(factory->createInstance(reinterpret_cast<FIDString>(nothing), IComponent::iid, &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->createInstance(nullptr, IComponent::iid, &object), kInvalidArgument);
    PClassInfo info{};
    ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
    EXPECT_EQ(factory->createInstance(info.cid, nullptr, &object), kInvalidArgument);
    EXPECT_EQ(factory->createInstance(info.cid, IComponent::iid, nullptr), kInvalidArgument);
}

} // namespace
