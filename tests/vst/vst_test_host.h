// What the tests of the built plug-in add to the test host (vst_host.h): a
// host callback that records every call the plug-in makes, a fixture that
// checks them, and instances with the checks the tests share. The record
// layout and numbers come from the shared interface header; nothing of the
// plug-in's own code is linked in.
#pragma once

#include "vst_host.h"

#include "float_bits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace vsttest {

using namespace vst;
using ostrelline::testing::fromBits32;
using ostrelline::testing::toBits32;

// ---- the host callback ------------------------------------------------------

struct HostCall {
    AEffect* effect;
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    void* ptr;
    float opt;
};

// Every call the plug-in made to the host, and what the host answers to the
// version query.
extern std::vector<HostCall> hostCalls;
extern VstIntPtr hostVersion;

VstIntPtr VST_CALLBACK recordingHost(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                     float opt);

// ---- one plug-in instance ---------------------------------------------------

inline constexpr unsigned char kUntouched = 0xAA;

struct Bytes {
    std::array<unsigned char, 200> data;
    Bytes() { data.fill(kUntouched); }
    char* text() { return reinterpret_cast<char*>(data.data()); }
    bool untouchedFrom(std::size_t at) const
    {
        return std::all_of(data.begin() + static_cast<std::ptrdiff_t>(at), data.end(),
                           [](unsigned char b) { return b == kUntouched; });
    }
};

// An instance of the recording host, looked at as the entry made it (no
// effOpen); its close must be acknowledged.
class Instance : public VstInstance {
public:
    explicit Instance(PluginEntryProc entry = vstLibrary().vstPluginMain()) : VstInstance(entry, recordingHost, false)
    {}
    ~Instance()
    {
        if (effect() != nullptr) {
            EXPECT_EQ(close(), 1);
        }
    }

    AEffect* get() const { return effect(); }

    // A text query into a buffer larger than the interface's limit, so that
    // any byte written past the limit shows.
    Bytes text(VstInt32 opcode, VstInt32 index = 0, VstIntPtr* answer = nullptr) const
    {
        Bytes b;
        const VstIntPtr a = dispatch(opcode, index, 0, b.text());
        if (answer != nullptr)
            *answer = a;
        return b;
    }

    std::array<std::uint32_t, 4> parameterBits() const
    {
        std::array<std::uint32_t, 4> bits{};
        for (VstInt32 i = 0; i < 4; ++i)
            bits[static_cast<std::size_t>(i)] = toBits32(getParameter(i));
        return bits;
    }
};

inline std::vector<unsigned char> littleEndianChunk(std::initializer_list<float> values, std::size_t size = 16)
{
    std::vector<unsigned char> block(size, 0x5A);
    std::size_t at = 0;
    for (float v : values) {
        const std::uint32_t b = toBits32(v);
        for (int i = 0; i < 4; ++i)
            block[at++] = static_cast<unsigned char>(b >> (8 * i));
    }
    return block;
}

// Every test starts with no host calls recorded and ends having seen nothing
// but version queries, each with the arguments a plug-in entry must pass.
class VstHost : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(vstLibrary().error(), "");
        ASSERT_NE(vstLibrary().vstPluginMain(), nullptr);
        hostCalls.clear();
        hostVersion = 2400;
    }
    void TearDown() override
    {
        for (const HostCall& call : hostCalls) {
            EXPECT_EQ(call.opcode, audioMasterVersion);
            EXPECT_EQ(call.effect, nullptr);
            EXPECT_EQ(call.index, 0);
            EXPECT_EQ(call.value, 0);
            EXPECT_EQ(call.ptr, nullptr);
            EXPECT_EQ(call.opt, 0.0f);
        }
    }
};

// The text, then zeros up to and including position limit, then the host's
// bytes as they were.
inline void expectBoundedText(const Bytes& b, const char* text, std::size_t limit, const std::string& what)
{
    const std::size_t n = std::strlen(text);
    EXPECT_EQ(0, std::memcmp(b.data.data(), text, n)) << what;
    for (std::size_t i = n; i <= limit; ++i)
        EXPECT_EQ(b.data[i], 0) << what << ": byte " << i;
    EXPECT_TRUE(b.untouchedFrom(limit + 1)) << what << ": written past the limit";
}

} // namespace vsttest
