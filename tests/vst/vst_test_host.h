// The host every test of the built plug-in runs in: the deliverable of this
// build is loaded from its path (dlopen, or LoadLibrary under Wine) through
// the shared loader, and everything after that goes through the AEffect
// record, by opcode number and function pointer, exactly as a host does it.
// The record layout and numbers come from the shared interface header;
// nothing of the plug-in's own code is linked in. The host callback records
// every call the plug-in makes.
#pragma once

#include "loader/vst2.h"
#include "vst/interface/aeffect.h"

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

// Loaded once and kept for the process, as hosts keep a plug-in they scanned.
const ostrelline::loader::Vst2Library& plugin();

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

class Instance {
public:
    explicit Instance(PluginEntryProc entry = plugin().vstPluginMain()) : effect_(entry(recordingHost)) {}
    ~Instance()
    {
        if (effect_ != nullptr) {
            EXPECT_EQ(dispatch(effClose), 1);
        }
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    AEffect* operator->() const { return effect_; }
    AEffect* get() const { return effect_; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) const
    {
        return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
    }
    void setParameter(VstInt32 index, float value) const { effect_->setParameter(effect_, index, value); }
    float getParameter(VstInt32 index) const { return effect_->getParameter(effect_, index); }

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

    std::vector<unsigned char> chunk(VstInt32 isPreset = 0, VstIntPtr* answer = nullptr) const
    {
        void* block = nullptr;
        const VstIntPtr size = dispatch(effGetChunk, isPreset, 0, &block);
        if (answer != nullptr)
            *answer = size;
        if (block == nullptr || size <= 0)
            return {};
        const auto* bytes = static_cast<const unsigned char*>(block);
        return std::vector<unsigned char>(bytes, bytes + size);
    }

    std::array<std::uint32_t, 4> parameterBits() const
    {
        std::array<std::uint32_t, 4> bits{};
        for (VstInt32 i = 0; i < 4; ++i) {
            const float v = getParameter(i);
            std::memcpy(&bits[static_cast<std::size_t>(i)], &v, sizeof v);
        }
        return bits;
    }

private:
    AEffect* effect_;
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
        ASSERT_EQ(plugin().error(), "");
        ASSERT_NE(plugin().vstPluginMain(), nullptr);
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
