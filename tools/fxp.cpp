#include "tools/fxp.h"

#include "tools/error.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace ostrelline::tool {

namespace {

constexpr std::uint32_t tag(const char (&text)[5])
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24)
           | (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16)
           | (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8)
           | static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

constexpr std::uint32_t kRecordTag = tag("CcnK");
constexpr std::uint32_t kParameterProgram = tag("FxCk");
constexpr std::uint32_t kChunkProgram = tag("FPCh");
constexpr std::uint32_t kParameterBank = tag("FxBk");
constexpr std::uint32_t kChunkBank = tag("FBCh");

// Everything after the byte-size field counts towards it.
constexpr std::size_t kCountedFrom = 8;

void put32(std::vector<unsigned char>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

std::uint32_t get32(const unsigned char* at)
{
    return (static_cast<std::uint32_t>(at[0]) << 24) | (static_cast<std::uint32_t>(at[1]) << 16)
           | (static_cast<std::uint32_t>(at[2]) << 8) | static_cast<std::uint32_t>(at[3]);
}

std::uint32_t floatBits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float bitsFloat(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string tagText(std::uint32_t value)
{
    char text[16];
    bool printable = true;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned c = (value >> shift) & 0xFF;
        printable = printable && c >= 0x20 && c < 0x7F && c != '\'';
    }
    if (printable)
        std::snprintf(text, sizeof text, "'%c%c%c%c'", static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                      static_cast<char>(value >> 8), static_cast<char>(value));
    else
        std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

} // namespace

std::vector<unsigned char> encodeProgram(const FxProgram& program)
{
    const bool chunk = program.kind == FxProgram::Kind::Chunk;
    const std::size_t body = chunk ? 4 + program.chunk.size() : 4 * program.parameters.size();
    std::vector<unsigned char> out;
    out.reserve(kPresetHeaderBytes + body);
    put32(out, kRecordTag);
    put32(out, static_cast<std::uint32_t>(kPresetHeaderBytes - kCountedFrom + body));
    put32(out, chunk ? kChunkProgram : kParameterProgram);
    put32(out, static_cast<std::uint32_t>(program.formatVersion));
    put32(out, static_cast<std::uint32_t>(program.uniqueId));
    put32(out, static_cast<std::uint32_t>(program.pluginVersion));
    put32(out, static_cast<std::uint32_t>(chunk ? program.parameterCount
                                                : static_cast<std::int32_t>(program.parameters.size())));
    // Always terminated and zero-filled, so a reader that stops at the first
    // zero and one that takes all 28 bytes see the same name.
    unsigned char name[kPresetNameBytes] = {};
    std::memcpy(name, program.name.data(), std::min(program.name.size(), kPresetNameBytes - 1));
    out.insert(out.end(), name, name + kPresetNameBytes);
    if (chunk) {
        put32(out, static_cast<std::uint32_t>(program.chunk.size()));
        out.insert(out.end(), program.chunk.begin(), program.chunk.end());
    } else {
        for (float value : program.parameters)
            put32(out, floatBits(value));
    }
    return out;
}

FxProgram decodeProgram(const unsigned char* data, std::size_t size)
{
    if (size < kCountedFrom || get32(data) != kRecordTag)
        throw MalformedPreset("not a VST preset (it does not start with 'CcnK')");
    if (size < kPresetHeaderBytes)
        throw MalformedPreset("truncated preset: " + std::to_string(size) + " bytes, shorter than its header");
    const std::uint64_t counted = get32(data + 4);
    if (counted + kCountedFrom != size)
        throw MalformedPreset("the header counts " + std::to_string(counted + kCountedFrom) + " bytes but the file has "
                              + std::to_string(size) + (counted + kCountedFrom > size ? " (truncated)" : ""));

    const std::uint32_t kind = get32(data + 8);
    if (kind == kParameterBank || kind == kChunkBank)
        throw MalformedPreset("a bank of programs (.fxb), not a single program preset");
    if (kind != kParameterProgram && kind != kChunkProgram)
        throw MalformedPreset("unknown preset kind " + tagText(kind));

    FxProgram program;
    program.kind = kind == kChunkProgram ? FxProgram::Kind::Chunk : FxProgram::Kind::Parameters;
    program.formatVersion = static_cast<std::int32_t>(get32(data + 12));
    // Version 2 changed only the bank layout; a program record reads the same.
    if (program.formatVersion != 1 && program.formatVersion != 2)
        throw MalformedPreset("unknown preset format version " + std::to_string(program.formatVersion));
    program.uniqueId = static_cast<std::int32_t>(get32(data + 16));
    program.pluginVersion = static_cast<std::int32_t>(get32(data + 20));
    program.parameterCount = static_cast<std::int32_t>(get32(data + 24));
    if (program.parameterCount < 0)
        throw MalformedPreset("negative parameter count " + std::to_string(program.parameterCount));

    const auto* name = reinterpret_cast<const char*>(data + 28);
    program.name.assign(name, strnlen(name, kPresetNameBytes - 1));

    const unsigned char* body = data + kPresetHeaderBytes;
    const std::size_t bodySize = size - kPresetHeaderBytes;
    if (program.kind == FxProgram::Kind::Parameters) {
        if (static_cast<std::uint64_t>(program.parameterCount) * 4 != bodySize)
            throw MalformedPreset("the header names " + std::to_string(program.parameterCount)
                                  + " parameters but the file holds " + std::to_string(bodySize) + " bytes of values");
        for (std::int32_t i = 0; i < program.parameterCount; ++i) {
            const float value = bitsFloat(get32(body + 4 * i));
            // Parameter values are normalised; anything else is damage.
            if (!(value >= 0.0f && value <= 1.0f)) {
                char text[32];
                std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
                throw MalformedPreset("parameter " + std::to_string(i) + " holds " + text + ", outside 0..1");
            }
            program.parameters.push_back(value);
        }
    } else {
        if (bodySize < 4)
            throw MalformedPreset("truncated preset: the chunk size is missing");
        const std::uint64_t chunkSize = get32(body);
        if (chunkSize + 4 != bodySize)
            throw MalformedPreset("the chunk size says " + std::to_string(chunkSize) + " bytes but the file holds "
                                  + std::to_string(bodySize - 4));
        program.chunk.assign(body + 4, body + bodySize);
    }
    return program;
}

FxProgram readProgramFile(const std::string& path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        throw ToolError(path, std::string("cannot open preset: ") + std::strerror(errno));
    // Read in pieces, so a small preset costs little and a huge or endless
    // file stops one byte past the limit.
    std::vector<unsigned char> bytes;
    unsigned char piece[64 * 1024];
    while (bytes.size() <= kLargestPresetFile) {
        const std::size_t got = std::fread(piece, 1, sizeof piece, file.get());
        bytes.insert(bytes.end(), piece, piece + got);
        if (got < sizeof piece)
            break;
    }
    if (std::ferror(file.get()))
        throw ToolError(path, std::string("cannot read preset: ") + std::strerror(errno));
    if (bytes.size() > kLargestPresetFile)
        throw ToolError(path, "not a preset: larger than " + std::to_string(kLargestPresetFile) + " bytes");
    const std::size_t size = bytes.size();
    try {
        return decodeProgram(bytes.data(), size);
    } catch (const MalformedPreset& e) {
        throw ToolError(path, e.what());
    }
}

} // namespace ostrelline::tool
