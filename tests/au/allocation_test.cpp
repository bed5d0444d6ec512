// What the unit does when memory runs out: this program replaces the global
// operator new, which the loaded bundle's C++ runtime calls too, with one
// that can be told to fail its Nth request. Each set-up that allocates is run
// with the first, the second, ... request failing until one runs through:
// every failure must be answered with memFullErr, leave the unit as it was
// before the request, and a unit that then gets its memory must work, bit for
// bit. Its own program, since the replacement is for the whole process (all
// the ordinary and nothrow forms, so a sanitizer's own never pairs with ours).
#include "au_test.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// -1: no request fails; N >= 0: the Nth request from now fails, once.
std::atomic<long> gRequestsBeforeFailure{-1};
std::atomic<long> gFailures{0};

void* Allocate(std::size_t size)
{
    long left = gRequestsBeforeFailure.load(std::memory_order_relaxed);
    while (left >= 0 && !gRequestsBeforeFailure.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
    }
    if (left == 0) {
        gFailures.fetch_add(1, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size)
{
    return Allocate(size);
}
void* operator new[](std::size_t size)
{
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}

namespace autest {
namespace {

// Makes the call with the Nth allocation from now failing; true when one did.
// Only the unit's request is made so: the test's own work allocates freely.
template <class Call>
bool FailingNth(long n, Call&& call)
{
    const long failuresBefore = gFailures.load();
    gRequestsBeforeFailure.store(n);
    call();
    gRequestsBeforeFailure.store(-1);
    return gFailures.load() != failuresBefore;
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
