// The VST 3 plug-in's calls that allocate, with the allocation that fails
// the first, the second, the third... request: each answers
// kOutOfMemory, leaves the object as it was before the call, and a second
// try with memory to spare succeeds. This program replaces operator new for
// the whole process, and on Linux the plug-in's library takes it as a host's
// would, so its requests come here.
#include "failing_allocation.h"
#include "plugins.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

using ostrelline::loader::Vst3Instance;
using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr int kMostRequests = 64; // far more than any of these calls makes

std::vector<float> render(Vst3Instance& instance)
{
    constexpr std::int32_t kFrames = 256;
    EXPECT_TRUE(instance.setup(44100.0, kFrames, kSample32));
    EXPECT_TRUE(instance.activate(true));
    std::vector<float> left(kFrames), right(kFrames), outLeft(kFrames), outRight(kFrames);
    for (std::int32_t i = 0; i < kFrames; ++i) {
        left[i] = 0.01f * static_cast<float>(i % 50) - 0.25f;
        right[i] = 0.3f - 0.02f * static_cast<float>(i % 31);
    }
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    EXPECT_EQ(instance.process(in, out, 2, kFrames, {{0, 0, 0.9}, {3, 100, 0.2}}), kResultOk);
    instance.activate(false);
    outLeft.insert(outLeft.end(), outRight.begin(), outRight.end());
    return outLeft;
}

TEST(Vst3AllocationFailure, InitialiseOutOfMemoryAnswersAndASecondTrySucceeds)
{
    ASSERT_TRUE(vst3test::vst3Module().loaded()) << vst3test::vst3Module().error();
    std::srand(4);
    Vst3Instance subject(vst3test::vst3Module());
    std::srand(4);
    Vst3Instance reference(vst3test::vst3Module());
    ASSERT_TRUE(subject.created() && reference.created()) << subject.error();
    FUnknownPtr<IPluginBase> component(subject.component());
    IEditController* controller = subject.controller();
    ASSERT_TRUE(component);

    int failuresSeen = 0;
    for (int n = 0; n < kMostRequests; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(controller->terminate(), kResultOk);
        ASSERT_EQ(component->terminate(), kResultOk);
        tresult controllerResult, componentResult;
        bool failed;
        {
            const ostrelline::testing::FailingAllocation failing(n);
            controllerResult = controller->initialize(nullptr);
            failed = failing.failed();
        }
        {
            const ostrelline::testing::FailingAllocation failing(n);
            componentResult = component->initialize(nullptr);
            failed = failed || failing.failed();
        }
        if (!failed) {
            EXPECT_EQ(controllerResult, kResultOk);
            EXPECT_EQ(componentResult, kResultOk);
            break;
        }
        ++failuresSeen;
        for (tresult result : {controllerResult, componentResult})
            EXPECT_TRUE(result == kResultOk || result == kOutOfMemory) << result;
        if (controllerResult != kResultOk) {
            EXPECT_EQ(controller->getParameterCount(), 0);
            EXPECT_EQ(controller->initialize(nullptr), kResultOk);
        }
        if (componentResult != kResultOk) {
            EXPECT_EQ(subject.component()->getBusCount(kAudio, kInput), 0);
            EXPECT_EQ(component->initialize(nullptr), kResultOk);
        }
        EXPECT_EQ(controller->getParameterCount(), 4);
        EXPECT_EQ(subject.component()->getBusCount(kAudio, kInput), 1);
        EXPECT_EQ(subject.component()->getBusCount(kAudio, kOutput), 1);
    }
    EXPECT_GT(failuresSeen, 0);
    EXPECT_EQ(render(subject), render(reference));
}

TEST(Vst3AllocationFailure, CreatingAnInstanceOutOfMemoryAnswersWithNoObject)
{
    const auto& module = vst3test::vst3Module();
    ASSERT_TRUE(module.loaded()) << module.error();
    PClassInfo info{};
    ASSERT_EQ(module.factory()->getClassInfo(0, &info), kResultOk);
    for (int n = 0; n < kMostRequests; ++n) {
        void* object = nullptr;
        tresult result;
        bool failed;
        {
            const ostrelline::testing::FailingAllocation failing(n);
            result = module.factory()->createInstance(info.cid, IComponent::iid, &object);
            failed = failing.failed();
        }
        if (!failed) {
            ASSERT_EQ(result, kResultOk);
            static_cast<FUnknown*>(object)->release();
            return;
        }
        EXPECT_EQ(result, kOutOfMemory) << n;
        EXPECT_EQ(object, nullptr) << n;
    }
    FAIL() << "creation took more than " << kMostRequests << " requests";
}

} // namespace
