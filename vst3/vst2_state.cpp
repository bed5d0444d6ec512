#include "vst2_state.h"

namespace ostrelline::vst3 {

namespace {

// The tags as the big-endian words they are read as.
constexpr std::uint32_t kHostHeader = 0x56737457;   // 'VstW'
constexpr std::uint32_t kRecord = 0x43636E4B;       // 'CcnK'
constexpr std::uint32_t kChunkBank = 0x46424368;    // 'FBCh'
constexpr std::uint32_t kChunkProgram = 0x46504368; // 'FPCh'
constexpr std::size_t kHostHeaderSize = 16;
constexpr std::size_t kReservedBankBytes = 124;
constexpr std::size_t kProgramNameBytes = 28;

// A bounded big-endian reader: once a read runs past the end, every later
// one fails too.
struct Reader {
    const unsigned char* at;
    std::size_t left;
    bool failed = false;

    std::uint32_t word()
    {
        if (failed || left < 4) {
            failed = true;
            return 0;
        }
        const std::uint32_t value = (static_cast<std::uint32_t>(at[0]) << 24)
                                    | (static_cast<std::uint32_t>(at[1]) << 16)
                                    | (static_cast<std::uint32_t>(at[2]) << 8) | static_cast<std::uint32_t>(at[3]);
        at += 4;
        left -= 4;
        return value;
    }

    void skip(std::size_t count)
    {
        if (failed || left < count) {
            failed = true;
            return;
        }
        at += count;
        left -= count;
    }
};

} // namespace

bool looksLikeVst2State(const unsigned char* bytes, std::size_t size)
{
    Reader reader{bytes, size};
    const std::uint32_t first = reader.word();
    return !reader.failed && (first == kHostHeader || first == kRecord);
}

const unsigned char* findVst2Chunk(const unsigned char* bytes, std::size_t size, std::int32_t uniqueId,
                                   std::size_t& chunkSize)
{
    Reader reader{bytes, size};
    std::uint32_t magic = reader.word();
    if (magic == kHostHeader) {
        reader.skip(kHostHeaderSize - 4); // its size, version and the host's bypass flag
        magic = reader.word();
    }
    if (magic != kRecord)
        return nullptr;
    reader.word(); // byte size: hosts are not consistent about it; the chunk size decides
    const std::uint32_t kind = reader.word();
    const std::uint32_t version = reader.word();
    const std::uint32_t id = reader.word();
    reader.word(); // plug-in version
    reader.word(); // program or parameter count
    if (kind == kChunkBank) {
        if (version >= 1)
            reader.skip(4 + kReservedBankBytes); // the current program, then reserved
    } else if (kind == kChunkProgram) {
        reader.skip(kProgramNameBytes);
    } else {
        return nullptr; // parameter lists: the VST 2 plug-in always saved its chunk
    }
    const std::uint32_t size32 = reader.word();
    if (reader.failed || static_cast<std::int32_t>(id) != uniqueId || size32 > reader.left)
        return nullptr;
    chunkSize = size32;
    return reader.at;
}

} // namespace ostrelline::vst3
