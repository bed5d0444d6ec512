// What the unit does when memory runs out (failing_allocation.h): every
// failure must be answered with memFullErr, leave the unit as it was before
// the request, and a unit that then gets its memory must work, bit for bit.
// Its own program, since the replacement is for the whole process.
#include "au_test.h"
#include "failing_allocation.h"

namespace autest {
namespace {

// Makes the call with the Nth allocation from now failing; true when one did.
// Only the unit's request is made so: the test's own work allocates freely.
template <class Call>
bool FailingNth(long n, Call&& call)
{
    const ostrelline::testing::FailingAllocation failing(n);
    call();
    return failing.failed();
}

constexpr UInt32 kChannels = 3;

TEST(AuAllocation, AnInitialiseWithoutItsMemoryIsRefusedAndTheUnitWorksWhenItHasMemory)
{
    const Channels input = Signals(kChannels, 200, 8);
    const AudioStreamBasicDescription format = FloatFormat(48000.0, kChannels, false);
    const Parameters values{0.3f, 0.6f, 0.5f, 0.9f};
    Unit unit;
    ASSERT_TRUE(unit);
    ASSERT_EQ(noErr, unit.SetFormat(48000.0, kChannels, false));
    ASSERT_EQ(noErr, unit.SetParameters(values));
    Source source(input);
    ASSERT_EQ(noErr, source.Attach(unit));

    long n = 0;
    for (;; ++n) {
        SCOPED_TRACE(::testing::Message() << "allocation " << n << " failing");
        OSStatus status = noErr;
        if (!FailingNth(n, [&] { status = AudioUnitInitialize(unit); })) {
            ASSERT_EQ(noErr, status);
            break;
        }
        ASSERT_EQ(memFullErr, status);
        ASSERT_EQ(kAudioUnitErr_Uninitialized, Render(unit, source, format, 64).status);

        const unsigned seed = 100 + static_cast<unsigned>(n);
        std::srand(seed);
        ASSERT_EQ(noErr, AudioUnitInitialize(unit)) << "with its memory";
        Oracle oracle(kChannels, seed);
        Source fresh(input);
        ASSERT_EQ(noErr, fresh.Attach(unit));
        const Rendered out = Render(unit, fresh, format, 200);
        ASSERT_EQ(noErr, out.status);
        EXPECT_TRUE(SameBits(oracle.Process(48000.0, values, input, 0, 200), out.channels));
        ASSERT_EQ(noErr, AudioUnitUninitialize(unit));
        ASSERT_EQ(noErr, source.Attach(unit));
    }
    EXPECT_GE(n, 4) << "kernels and both busses' buffers are asked for";
}

TEST(AuAllocation, AnOpenWithoutItsMemoryIsRefusedWithNoInstanceLeft)
{
    const ComponentBundle& bundle = Bundle();
    long n = 0;
    for (;; ++n) {
        AudioUnit unit = nullptr;
        OSStatus status = noErr;
        const bool failed =
            FailingNth(n, [&] { status = OpenAComponentInstance(bundle.entry, bundle.description, &unit); });
        if (failed) {
            EXPECT_EQ(memFullErr, status) << "allocation " << n;
            EXPECT_EQ(nullptr, unit);
            continue;
        }
        ASSERT_EQ(noErr, status);
        float value = 0.0f;
        EXPECT_EQ(noErr, AudioUnitGetParameter(unit, 3, kAudioUnitScope_Global, 0, &value));
        EXPECT_EQ(0.5f, value);
        EXPECT_EQ(noErr, CloseComponent(unit));
        break;
    }
    EXPECT_GE(n, 2);
}

// The saved state both ways: a save that fails hands out nothing, a restore
// that fails changes nothing.
TEST(AuAllocation, SavingAndRestoringWithoutMemoryChangeNothing)
{
    Unit unit;
    ASSERT_TRUE(unit);
    ASSERT_EQ(noErr, unit.SetParameters({0.1f, 0.2f, 0.3f, 0.4f}));
    CFPropertyListRef saved = unit.SaveState();
    ASSERT_NE(nullptr, saved);
    ASSERT_EQ(noErr, unit.SetParameters({0.9f, 0.8f, 0.7f, 0.6f}));

    for (long n = 0;; ++n) {
        CFPropertyListRef state = nullptr;
        OSStatus status = noErr;
        if (!FailingNth(n, [&] { status = unit.Get(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, state); })) {
            ASSERT_EQ(noErr, status);
            CFRelease(state);
            break;
        }
        EXPECT_EQ(memFullErr, status) << "allocation " << n;
    }
    for (long n = 0;; ++n) {
        OSStatus status = noErr;
        if (!FailingNth(n, [&] { status = unit.RestoreState(saved); })) {
            ASSERT_EQ(noErr, status);
            EXPECT_EQ(0.1f, unit.Parameter(0));
            break;
        }
        EXPECT_EQ(memFullErr, status) << "allocation " << n;
        EXPECT_EQ(0.9f, unit.Parameter(0)) << "allocation " << n;
    }
    CFRelease(saved);
}

} // namespace
} // namespace autest
