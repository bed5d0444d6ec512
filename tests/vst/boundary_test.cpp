// Every function of the record called as a careless or stale host calls it:
// indices outside the four parameters, programs and pins, null pointers, sizes
// of 0 and past any real buffer, a null record, before the instance is opened
// and resumed and after. Each call must get the interface's refusal, write
// nothing, and leave an instance that processes bit for bit like a twin that
// never got them.
#include "vst_test_host.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace vsttest {
namespace {

constexpr VstInt32 kMaxIndex = std::numeric_limits<VstInt32>::max();
constexpr VstInt32 kMinIndex = std::numeric_limits<VstInt32>::min();

// One request with an index: how many things it indexes (the four parameters,
// no programs, two pins, sixteen MIDI channels), what it answers for one
// outside them, and the host's bytes it must leave alone.
struct Refusal {
    const char* what;
    VstInt32 count;
    std::function<VstIntPtr(const Instance&, VstInt32 index, char* bytes)> call;
    VstIntPtr answer;
};

const Refusal kRefusals[] = {
    {"getParameter", 4, [](const Instance& e, VstInt32 i, char*) { return e.getParameter(i) == 0.0f ? 0 : 1; }, 0},
    {"setParameter", 4, [](const Instance& e, VstInt32 i, char*) { e.setParameter(i, 0.875f); return 0; }, 0},
    {"effGetParamName", 4, [](const Instance& e, VstInt32 i, char* b) { return e.dispatch(effGetParamName, i, 0, b); },
     0},
    {"effGetParamLabel", 4,
     [](const Instance& e, VstInt32 i, char* b) { return e.dispatch(effGetParamLabel, i, 0, b); }, 0},
    {"effGetParamDisplay", 4,
     [](const Instance& e, VstInt32 i, char* b) { return e.dispatch(effGetParamDisplay, i, 0, b); }, 0},
    {"effCanBeAutomated", 4, [](const Instance& e, VstInt32 i, char*) { return e.dispatch(effCanBeAutomated, i); }, 0},
    {"effString2Parameter", 4,
     [](const Instance& e, VstInt32 i, char*) {
         char text[] = "0.25";
         return e.dispatch(effString2Parameter, i, 0, text);
     },
     0},
    {"effGetParameterProperties", 4,
     [](const Instance& e, VstInt32 i, char* b) { return e.dispatch(effGetParameterProperties, i, 0, b); }, 0},
    {"effSetProgram, then effGetProgram", 0,
     [](const Instance& e, VstInt32 i, char*) {
         e.dispatch(effSetProgram, 0, i);
         return e.dispatch(effGetProgram);
     },
     0},
    {"effGetProgramNameIndexed", 0,
     [](const Instance& e, VstInt32 i, char* b) { return e.dispatch(effGetProgramNameIndexed, i, 0, b); }, 0},
    {"effGetInputProperties", 2,
     [](const Instance& e, VstInt32 i, char* b) { return e.dispatch(effGetInputProperties, i, 0, b); }, 0},
    {"effGetOutputProperties", 2,
     [](const Instance& e, VstInt32 i, char* b) { return e.dispatch(effGetOutputProperties, i, 0, b); }, 0},
    {"effGetCurrentMidiProgram", 16,
     [](const Instance& e, VstInt32 i, char* b) { return e.dispatch(effGetCurrentMidiProgram, i, 0, b); }, -1},
};

// Sizes a host may pass by mistake: none, negative, short of a chunk, and past
// the 32-bit range where a pointer-sized value holds them.
std::vector<VstIntPtr> badSizes()
{
    std::vector<VstIntPtr> sizes = {0, -1, 15, kMaxIndex, kMinIndex};
    if (sizeof(VstIntPtr) > 4) {
        sizes.push_back(static_cast<VstIntPtr>(std::numeric_limits<std::int64_t>::max()));
        sizes.push_back(static_cast<VstIntPtr>(std::int64_t{1} << 32) + 64);
    }
    return sizes;
}

void callWithBadArguments(const Instance& e)
{
    for (const Refusal& r : kRefusals) {
        for (VstInt32 index : {-1, r.count, r.count + 1, kMaxIndex, kMinIndex}) {
            Bytes b;
            EXPECT_EQ(r.call(e, index, b.text()), r.answer) << r.what << " at " << index;
            EXPECT_TRUE(b.untouchedFrom(0)) << r.what << " at " << index << " wrote into the host's memory";
        }
    }
    for (VstIntPtr size : badSizes()) {
        EXPECT_EQ(e.dispatch(effSetChunk, 0, size, nullptr), 0) << "no chunk, size " << size;
        EXPECT_EQ(e.dispatch(effSetChunk, 1, size, nullptr), 0) << "no program chunk, size " << size;
        if (size < 16) {
            std::vector<unsigned char> block = littleEndianChunk({0.1f, 0.2f, 0.3f, 0.4f});
            EXPECT_EQ(e.dispatch(effSetChunk, 0, size, block.data()), 0) << "short chunk, size " << size;
        }
        EXPECT_EQ(e.dispatch(effSetBlockSize, 0, size), 0) << "block size " << size;
    }
    for (VstInt32 opcode : {effGetChunk, effSetProgramName, effGetProgramName, effGetEffectName, effGetVendorString,
                            effGetProductString, effGetSpeakerArrangement, effSetSpeakerArrangement,
                            effProcessEvents, effBeginLoadBank, effBeginLoadProgram, effVendorSpecific})
        EXPECT_EQ(e.dispatch(opcode, kMaxIndex, 0, nullptr), 0) << "opcode " << opcode << " with null pointers";
    EXPECT_EQ(e.dispatch(effCanDo, 0, 0, nullptr), -1);

    // Blocks that hold no audio to work on: none is read or written.
    float* none[2] = {nullptr, nullptr};
    double* noneDouble[2] = {nullptr, nullptr};
    for (VstInt32 frames : {0, -1, kMaxIndex, kMinIndex}) {
        e->processReplacing(e.get(), none, none, frames);
        e->processReplacing(e.get(), nullptr, nullptr, frames);
        e->processDoubleReplacing(e.get(), noneDouble, noneDouble, frames);
        e->processDoubleReplacing(e.get(), nullptr, nullptr, frames);
        e->process(e.get(), nullptr, nullptr, frames);
    }

    // A record the host has lost track of: every function takes a null one.
    EXPECT_EQ(e->dispatcher(nullptr, effGetVendorVersion, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(e->dispatcher(nullptr, effClose, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(e->getParameter(nullptr, 0), 0.0f);
    e->setParameter(nullptr, 0, 0.125f);
    e->processReplacing(nullptr, none, none, 64);
    e->processDoubleReplacing(nullptr, noneDouble, noneDouble, 64);
    e->process(nullptr, none, none, 64);

    EXPECT_EQ(e.parameterBits(), (std::array<std::uint32_t, 4>{0x3F000000u, 0x3F000000u, 0x3F000000u, 0x3F000000u}));
}

template <typename T>
std::vector<T> processed(const Instance& e, std::size_t frames, std::uint32_t seed)
{
    std::vector<T> left(frames), right(frames), out(2 * frames, T(9));
    for (std::size_t i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        left[i] = static_cast<T>((static_cast<double>(seed) / 4294967296.0 - 0.5) * 1.9);
        right[i] = static_cast<T>(i % 9 == 0 ? 0.0 : 0.6 * std::sin(0.02 * static_cast<double>(i)));
    }
    e.process(left.data(), right.data(), out.data(), out.data() + frames, static_cast<VstInt32>(frames));
    return out;
}

template <typename T>
::testing::AssertionResult sameBits(const std::vector<T>& a, const std::vector<T>& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(T)) != 0)
            return ::testing::AssertionFailure() << "sample " << i << ": " << a[i] << " against " << b[i];
    return ::testing::AssertionSuccess();
}

TEST_F(VstHost, CallsOutsideWhatTheInstanceHasAreRefusedAndChangeNothing)
{
    constexpr unsigned kSeed = 77031u;
    std::srand(kSeed);
    Instance e;
    std::srand(kSeed);
    Instance twin;
    ASSERT_TRUE(e && twin);

    callWithBadArguments(e); // as the entry made it: not opened, never resumed
    for (const Instance* instance : {&e, &twin}) {
        instance->dispatch(effOpen);
        instance->dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
        instance->dispatch(effSetBlockSize, 0, 512);
        instance->dispatch(effMainsChanged, 0, 1);
        instance->setParameter(1, 0.8f);
        instance->setParameter(3, 0.25f);
    }
    ASSERT_TRUE(sameBits(processed<float>(e, 300, 1), processed<float>(twin, 300, 1)));
    for (const Instance* instance : {&e, &twin}) {
        instance->setParameter(1, 0.5f);
        instance->setParameter(3, 0.5f);
    }

    callWithBadArguments(e); // opened, resumed, and processing
    EXPECT_TRUE(sameBits(processed<float>(e, 512, 2), processed<float>(twin, 512, 2)));
    EXPECT_TRUE(sameBits(processed<double>(e, 1000, 3), processed<double>(twin, 1000, 3)));
    EXPECT_TRUE(sameBits(processed<float>(e, 1, 4), processed<float>(twin, 1, 4)));
}

// A host whose callback throws when asked its version gets no instance, and
// its exception back through none of the plug-in's frames. A 32-bit Windows
// program cannot throw through a DLL's frames at all (each module keeps its
// own unwinder tables), so there the case does not arise.
#if !(defined(_WIN32) && !defined(_WIN64))
VstIntPtr VST_CALLBACK throwingHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float)
{
    throw std::runtime_error("the host's own failure");
}

TEST_F(VstHost, AHostCallbackThatThrowsGetsNoInstance)
{
    bool escaped = false;
    try {
        EXPECT_EQ(vstLibrary().vstPluginMain()(throwingHost), nullptr);
    } catch (...) {
        escaped = true;
    }
    EXPECT_FALSE(escaped);
}
#endif

} // namespace
} // namespace vsttest
