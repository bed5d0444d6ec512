#include "tools/declared_length.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace ostrelline::tool {

namespace {

// Chunks past this far into a file are not looked for: every header the
// containers below write puts the data chunk well inside it.
constexpr std::size_t kHeaderBytes = 1 << 20;

std::uint64_t littleEndian(const unsigned char* p, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

std::uint64_t bigEndian(const unsigned char* p, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

bool is(const unsigned char* p, const char* text)
{
    return std::memcmp(p, text, std::strlen(text)) == 0;
}

// RIFF and RF64: 8-byte chunk headers, little-endian sizes, even alignment.
std::optional<std::uint64_t> riffDataBytes(const std::vector<unsigned char>& h)
{
    const bool rf64 = is(h.data(), "RF64");
    std::optional<std::uint64_t> ds64Data;
    for (std::size_t at = 12; at + 8 <= h.size();) {
        const std::uint64_t size = littleEndian(&h[at + 4], 4);
        if (is(&h[at], "ds64") && at + 8 + 16 <= h.size())
            ds64Data = littleEndian(&h[at + 16], 8);
        if (is(&h[at], "data")) {
            if (rf64 && size == 0xFFFFFFFFu)
                return ds64Data;
            // 0 and all ones are what stream writers put before the length is known.
            if (size == 0 || size == 0xFFFFFFFFu)
                return std::nullopt;
            return size;
        }
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

// W64: 16-byte GUIDs, 64-bit sizes that count the chunk's own 24-byte head,
// 8-byte alignment. A chunk's GUID starts with its four-letter name.
std::optional<std::uint64_t> w64DataBytes(const std::vector<unsigned char>& h)
{
    for (std::size_t at = 40; at + 24 <= h.size();) {
        const std::uint64_t size = littleEndian(&h[at + 16], 8);
        if (is(&h[at], "data"))
            return size >= 24 ? std::optional<std::uint64_t>(size - 24) : std::nullopt;
        if (size < 24)
            return std::nullopt;
        at += (size + 7) & ~std::uint64_t(7);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> aiffFrames(const std::vector<unsigned char>& h)
{
    for (std::size_t at = 12; at + 8 <= h.size();) {
        const std::uint64_t size = bigEndian(&h[at + 4], 4);
        if (is(&h[at], "COMM") && at + 14 <= h.size())
            return bigEndian(&h[at + 10], 4);
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> auDataBytes(const std::vector<unsigned char>& h)
{
    const std::uint64_t size = bigEndian(&h[8], 4);
    return size == 0xFFFFFFFFu ? std::nullopt : std::optional<std::uint64_t>(size);
}

// CAF: 12-byte chunk heads with a signed 64-bit size; the data chunk starts
// with a 4-byte edit count and a size of -1 means "to the end of the file".
std::optional<std::uint64_t> cafDataBytes(const std::vector<unsigned char>& h)
{
    for (std::size_t at = 8; at + 12 <= h.size();) {
        const std::uint64_t size = bigEndian(&h[at + 4], 8);
        if (is(&h[at], "data")) {
            if (size == ~std::uint64_t(0) || size < 4)
                return std::nullopt;
            return size - 4;
        }
        if (size > kHeaderBytes)
            return std::nullopt;
        at += 12 + size;
    }
    return std::nullopt;
}

} // namespace

int bytesPerSample(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

std::optional<sf_count_t> declaredFrames(const std::string& path, int format, int channels)
{
    const int frameBytes = bytesPerSample(format) * channels;
    if (frameBytes <= 0)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> h(kHeaderBytes);
    in.read(reinterpret_cast<char*>(h.data()), static_cast<std::streamsize>(h.size()));
    h.resize(static_cast<std::size_t>(in.gcount()));
    if (h.size() < 24)
        return std::nullopt;

    std::optional<std::uint64_t> bytes;
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
        if (is(h.data(), "RIFF") || is(h.data(), "RF64"))
            bytes = riffDataBytes(h);
        break;
    case SF_FORMAT_W64:
        bytes = w64DataBytes(h);
        break;
    case SF_FORMAT_AIFF:
        if (const std::optional<std::uint64_t> frames = aiffFrames(h))
            return static_cast<sf_count_t>(*frames);
        break;
    case SF_FORMAT_AU:
        if (is(h.data(), ".snd"))
            bytes = auDataBytes(h);
        break;
    case SF_FORMAT_CAF:
        if (is(h.data(), "caff"))
            bytes = cafDataBytes(h);
        break;
    default:
        break;
    }
    if (!bytes || *bytes > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return static_cast<sf_count_t>(*bytes / static_cast<std::uint64_t>(frameBytes));
}

} // namespace ostrelline::tool
