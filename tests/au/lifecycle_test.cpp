// Opening, initialising, uninitialising and closing, and what the entry
// answers when a request or a host callback goes wrong.
#include "au_test.h"
#include "start_line.h"

#include "engine/noise.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace autest {
namespace {

// What rand() gives next once the kernels of `channels` channels have drawn
// their words after srand(seed): one draw each, as long as no draw is 0.
int RandAfterKernelResets(unsigned seed, UInt32 channels)
{
    std::srand(seed);
    for (UInt32 c = 0; c < channels; ++c)
        ostrelline::seedNoise();
    return std::rand();
}

TEST(AuLifecycle, TheBundleRegistersAnEffectUnderItsEntry)
{
    const ComponentBundle& bundle = Bundle();
    ASSERT_NE(nullptr, bundle.entry);
    EXPECT_EQ(FourCharCodeFromText("aufx"), bundle.description.componentType);
    bool upper = false;
    for (int shift = 0; shift < 32; shift += 8) {
        const char c = static_cast<char>(bundle.description.componentManufacturer >> shift);
        upper = upper || (c >= 'A' && c <= 'Z');
    }
    EXPECT_TRUE(upper) << "manufacturer codes without an upper-case letter are reserved";
    EXPECT_EQ("kestrabyte: Ostrelline", bundle.name);
    EXPECT_EQ("OstrellineEntry", bundle.entryName);
    EXPECT_EQ(0x00010000u, bundle.version);
}

TEST(AuLifecycle, ANewInstanceHoldsFourParametersAtOneHalfAndReportsItsVersion)
{
    Unit unit;
    for (AudioUnitParameterID id = 0; id < 4; ++id)
        EXPECT_EQ(0.5f, unit.Parameter(id)) << "parameter " << id;
    EXPECT_EQ(0x00010000, GetComponentVersion(unit));
    EXPECT_EQ(Bundle().version, static_cast<UInt32>(GetComponentVersion(unit)));
}

TEST(AuLifecycle, CanDoAnswersForTheSelectorsItHandles)
{
    Unit unit;
    for (SInt16 selector : std::initializer_list<SInt16>{
             kComponentOpenSelect, kComponentCloseSelect, kComponentCanDoSelect, kComponentVersionSelect,
             kAudioUnitInitializeSelect, kAudioUnitUninitializeSelect, kAudioUnitGetPropertyInfoSelect,
             kAudioUnitGetPropertySelect, kAudioUnitSetPropertySelect, kAudioUnitGetParameterSelect,
             kAudioUnitSetParameterSelect, kAudioUnitResetSelect, kAudioUnitRenderSelect,
             kAudioUnitScheduleParametersSelect, kAudioUnitAddPropertyListenerSelect})
        EXPECT_EQ(1, CallComponentCanDo(unit, selector)) << "selector " << selector;
    for (SInt16 selector :
         std::initializer_list<SInt16>{kComponentRegisterSelect, kComponentTargetSelect, kAudioUnitComplexRenderSelect,
                                       kAudioUnitProcessSelect, kAudioUnitAddRenderNotifySelect, SInt16{8}, SInt16{99}})
        EXPECT_EQ(0, CallComponentCanDo(unit, selector)) << "selector " << selector;
}

TEST(AuLifecycle, InitialisingMakesOneResetKernelPerChannel)
{
    for (UInt32 channels : {1u, 2u, 6u}) {
        SCOPED_TRACE(channels);
        Unit unit;
        ASSERT_EQ(noErr, unit.SetFormat(44100.0, channels, false));
        Source source(Signals(channels, 256, 11));
        ASSERT_EQ(noErr, source.Attach(unit));

        const unsigned seed = 1000 + channels;
        const int expectedNext = RandAfterKernelResets(seed, channels);
        std::srand(seed);
        ASSERT_EQ(noErr, AudioUnitInitialize(unit));
        EXPECT_EQ(expectedNext, std::rand()) << "one draw per kernel";

        Oracle oracle(channels, seed);
        const Rendered out = Render(unit, source, FloatFormat(44100.0, channels, false), 256);
        ASSERT_EQ(noErr, out.status);
        EXPECT_TRUE(SameBits(oracle.Process(44100.0, {0.5f, 0.5f, 0.5f, 0.5f}, Signals(channels, 256, 11), 0, 256),
                             out.channels));
    }
}

TEST(AuLifecycle, InitialisingTwiceKeepsTheFirstKernels)
{
    Unit unit;
    ASSERT_EQ(noErr, AudioUnitInitialize(unit));
    std::srand(6);
    const int next = std::rand();
    std::srand(6);
    EXPECT_EQ(noErr, AudioUnitInitialize(unit));
    EXPECT_EQ(next, std::rand()) << "a second initialisation reset the kernels";
}

TEST(AuLifecycle, UnequalOrZeroChannelCountsAreRefusedAndNothingIsReset)
{
    struct Case {
        const char* what;
        AudioStreamBasicDescription input, output;
    };
    const Case cases[] = {
        {"1 in, 2 out", FloatFormat(44100.0, 1, false), FloatFormat(44100.0, 2, false)},
        {"2 in, 1 out", FloatFormat(44100.0, 2, false), FloatFormat(44100.0, 1, false)},
        {"0 in, 0 out", FloatFormat(44100.0, 0, false), FloatFormat(44100.0, 0, false)},
        {"2 interleaved in, 2 separate out", FloatFormat(44100.0, 2, true), FloatFormat(44100.0, 2, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unit unit;
        ASSERT_EQ(noErr, unit.SetFormats(c.input, c.output));
        Source source(Signals(2, 16, 1));
        ASSERT_EQ(noErr, source.Attach(unit));
        std::srand(77);
        const int first = std::rand();
        std::srand(77);
        EXPECT_EQ(kAudioUnitErr_FormatNotSupported, AudioUnitInitialize(unit));
        EXPECT_EQ(first, std::rand()) << "a refused initialisation reset a kernel";
        EXPECT_EQ(kAudioUnitErr_Uninitialized, Render(unit, source, c.output, 16).status);
    }
}

TEST(AuLifecycle, ParametersSurviveUninitialisingAndANewInitialisationMakesFreshKernels)
{
    const Parameters values{0.1f, 0.8f, 0.3f, 0.65f};
    Unit unit;
    ASSERT_EQ(noErr, unit.SetFormat(96000.0, 2, true));
    ASSERT_EQ(noErr, unit.SetParameters(values));
    const Channels input = Signals(2, 600, 3);
    Source source(input);
    ASSERT_EQ(noErr, source.Attach(unit));
    const AudioStreamBasicDescription format = FloatFormat(96000.0, 2, true);

    std::srand(21);
    ASSERT_EQ(noErr, AudioUnitInitialize(unit));
    ASSERT_EQ(noErr, Render(unit, source, format, 300).status);

    EXPECT_EQ(noErr, AudioUnitUninitialize(unit));
    EXPECT_EQ(noErr, AudioUnitUninitialize(unit)) << "uninitialising an uninitialised unit is harmless";
    EXPECT_EQ(kAudioUnitErr_Uninitialized, Render(unit, source, format, 16).status);
    for (AudioUnitParameterID id = 0; id < 4; ++id)
        EXPECT_EQ(values[id], unit.Parameter(id));

    std::srand(22);
    ASSERT_EQ(noErr, AudioUnitInitialize(unit));
    Oracle oracle(2, 22);
    const Rendered out = Render(unit, source, format, 300);
    ASSERT_EQ(noErr, out.status);
    EXPECT_TRUE(SameBits(oracle.Process(96000.0, values, input, 300, 300), out.channels));
}

TEST(AuLifecycle, ManyInstancesKeepTheirOwnState)
{
    Unit a, b;
    ASSERT_EQ(noErr, AudioUnitSetParameter(a, 2, kAudioUnitScope_Global, 0, 0.9f, 0));
    EXPECT_EQ(0.9f, a.Parameter(2));
    EXPECT_EQ(0.5f, b.Parameter(2));
    ASSERT_EQ(noErr, AudioUnitInitialize(a));
    // Closing an initialised instance uninitialises it first (the sanitised
    // builds report anything left behind).
}

// ---- The entry's failure codes

struct CallbackFailure {
    Source::Failure failure;
    OSStatus expected;
    const char* what;
};

TEST(AuEntry, WhateverEscapesARequestBecomesItsResult)
{
    const CallbackFailure cases[] = {
        {Source::Failure::BadAlloc, memFullErr, "memory exhausted"},
        {Source::Failure::Status32, -1234567, "a thrown 32-bit status"},
        {Source::Failure::Status16, -2, "a thrown 16-bit code, sign-extended"},
        {Source::Failure::Other, -1, "anything else"},
        {Source::Failure::Returned, -2345, "a status the callback returns"},
    };
    for (const CallbackFailure& c : cases) {
        SCOPED_TRACE(c.what);
        Unit unit;
        Source source(Signals(2, 64, 5));
        ASSERT_EQ(noErr, source.Attach(unit));
        ASSERT_EQ(noErr, AudioUnitInitialize(unit));
        source.failure = c.failure;
        EXPECT_EQ(c.expected, Render(unit, source, FloatFormat(44100.0, 2, false), 32).status);
        source.failure = Source::Failure::None;
        EXPECT_EQ(noErr, Render(unit, source, FloatFormat(44100.0, 2, false), 32).status)
            << "the instance is still usable";
    }
}

TEST(AuEntry, TheSdkReportsItsOwnFailuresThroughTheSamePath)
{
    Unit unit;
    AudioUnitParameterValue value = 0.0f;
    EXPECT_EQ(kAudioUnitErr_InvalidParameter, AudioUnitGetParameter(unit, 4, kAudioUnitScope_Global, 0, &value));
    EXPECT_EQ(kAudioUnitErr_InvalidScope, AudioUnitGetParameter(unit, 0, 5, 0, &value));
    EXPECT_EQ(kAudioUnitErr_InvalidElement, AudioUnitGetParameter(unit, 0, kAudioUnitScope_Global, 1, &value));
}

TEST(AuEntry, RequestsItCannotServeGetComponentManagerCodes)
{
    Unit unit;
    ComponentParameters unknown{};
    unknown.what = 99;
    EXPECT_EQ(badComponentSelector, CallComponentDispatch(unit, unknown));
    unknown.what = kAudioUnitComplexRenderSelect;
    EXPECT_EQ(badComponentSelector, CallComponentDispatch(unit, unknown));

    ComponentParameters version{};
    version.what = kComponentVersionSelect;
    EXPECT_EQ(badComponentInstance, Bundle().entry(&version, nullptr)) << "no instance in storage";
    EXPECT_EQ(paramErr, Bundle().entry(nullptr, nullptr));
}

TEST(AuEntry, ARecordShorterThanItsSelectorNeedsIsRefused)
{
    Unit unit;
    AudioUnitParameterValue value = 0.0f;
    ComponentParameters request{};
    request.what = kAudioUnitGetParameterSelect;
    request.params[0] = 0;
    request.params[1] = kAudioUnitScope_Global;
    request.params[2] = 0;
    request.params[3] = ComponentWordFromPointer(&value);
    request.paramSize = 3 * sizeof(ComponentParameterWord);
    EXPECT_EQ(paramErr, CallComponentDispatch(unit, request));
    request.paramSize = 255;
    EXPECT_EQ(paramErr, CallComponentDispatch(unit, request)) << "more words than a record holds";
    request.paramSize = 4 * sizeof(ComponentParameterWord);
    EXPECT_EQ(noErr, CallComponentDispatch(unit, request));
    EXPECT_EQ(0.5f, value);
}

TEST(AuEntry, AFailedOpenReleasesTheOpenLock)
{
    const ComponentBundle& bundle = Bundle();
    ComponentParameters open{};
    open.what = kComponentOpenSelect;
    open.paramSize = sizeof(ComponentParameterWord);
    open.params[0] = 0; // no instance to open
    EXPECT_EQ(paramErr, bundle.entry(&open, nullptr));
    open.paramSize = 0;
    EXPECT_EQ(paramErr, bundle.entry(&open, nullptr));

    // A lock left held would hang this open; it runs on its own thread so a
    // failure reports instead of hanging the suite.
    auto opened = std::make_shared<std::promise<OSStatus>>();
    std::future<OSStatus> result = opened->get_future();
    std::thread([opened, &bundle] {
        AudioUnit unit = nullptr;
        const OSStatus status = OpenAComponentInstance(bundle.entry, bundle.description, &unit);
        if (status == noErr)
            CloseComponent(unit);
        opened->set_value(status);
    }).detach();
    ASSERT_EQ(std::future_status::ready, result.wait_for(ostrelline::testing::kHangLimit));
    EXPECT_EQ(noErr, result.get());
}

TEST(AuEntry, OpensFromManyThreadsAtOnce)
{
    const ComponentBundle& bundle = Bundle();
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    ostrelline::testing::StartLine startLine(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            startLine.arriveAndWait();
            for (int i = 0; i < 25; ++i) {
                AudioUnit unit = nullptr;
                if (OpenAComponentInstance(bundle.entry, bundle.description, &unit) != noErr
                    || CloseComponent(unit) != noErr)
                    ++failures;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
}

} // namespace
} // namespace autest
