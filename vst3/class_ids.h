// The two class IDs, derived as Steinberg's hosts derive the VST 3 class of a
// VST 2 plug-in: the text "VST" (the processor) or "VSE" (the controller),
// the VST 2 identifier 'trvx', then the first nine characters of the plug-in's
// name in lower case, zero-filled; 16 bytes read as four big-endian words.
// A host that meets the VST 2 plug-in in a project then finds this one.
#pragma once

#include "core/identity.h"

#include "pluginterfaces/base/funknown.h"

#include <cstdint>

namespace ostrelline::vst3 {

struct ClassId {
    std::uint32_t word[4];
};

constexpr ClassId vst2CompatibleClassId(char third, std::int32_t vst2Id, const char* name)
{
    unsigned char bytes[16] = {'V', 'S', static_cast<unsigned char>(third)};
    for (int i = 0; i < 4; ++i)
        bytes[3 + i] = static_cast<unsigned char>(static_cast<std::uint32_t>(vst2Id) >> (24 - 8 * i));
    bool ended = false;
    for (int i = 0; i < 9; ++i) {
        ended = ended || name[i] == '\0';
        const char c = ended ? '\0' : name[i];
        bytes[7 + i] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    ClassId id{};
    for (int i = 0; i < 16; ++i)
        id.word[i / 4] = (id.word[i / 4] << 8) | bytes[i];
    return id;
}

inline constexpr ClassId kProcessorClassId = vst2CompatibleClassId('T', core::kVst2UniqueId, core::kEffectName);
inline constexpr ClassId kControllerClassId = vst2CompatibleClassId('E', core::kVst2UniqueId, core::kEffectName);

// As the SDK holds an ID: in its byte order for the platform (COM's on
// Windows), which is what hosts compare.
inline Steinberg::FUID toFuid(const ClassId& id)
{
    return Steinberg::FUID(id.word[0], id.word[1], id.word[2], id.word[3]);
}

} // namespace ostrelline::vst3
