// Program presets in the .fxp layout that VST hosts exchange: a big-endian
// 'CcnK' header, then either the parameter values ('FxCk') or the plug-in's
// own opaque chunk ('FPCh').
//
//   0 'CcnK'   4 byte size of the rest   8 'FxCk' | 'FPCh'   12 format version
//  16 unique id   20 plug-in version   24 parameter count   28 name, 28 bytes
//  56 FxCk: count x float   FPCh: int32 chunk size, then the chunk
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ostrelline::tool {

inline constexpr std::size_t kPresetNameBytes = 28;
inline constexpr std::size_t kPresetHeaderBytes = 56;
// Far above any real plug-in's state; a larger file is not read at all.
inline constexpr std::size_t kLargestPresetFile = 64 * 1024 * 1024;

struct FxProgram {
    enum class Kind { Parameters, Chunk };
    Kind kind = Kind::Chunk;
    std::int32_t formatVersion = 1;
    std::int32_t uniqueId = 0;
    std::int32_t pluginVersion = 0;
    std::int32_t parameterCount = 0;
    std::string name;                 // at most 27 characters are kept
    std::vector<float> parameters;    // Kind::Parameters
    std::vector<unsigned char> chunk; // Kind::Chunk
};

// Why a block of bytes is not a program preset, without the file's name.
struct MalformedPreset : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::vector<unsigned char> encodeProgram(const FxProgram& program);
FxProgram decodeProgram(const unsigned char* data, std::size_t size);

// Bounded read of the whole file; any fault comes back as a ToolError
// naming the path.
FxProgram readProgramFile(const std::string& path);

} // namespace ostrelline::tool
