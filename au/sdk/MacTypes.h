// The fixed-width names and result codes that every Audio Unit header speaks
// in. OSStatus is 32-bit signed; the older 16-bit OSErr codes widen into it
// by sign extension.
#pragma once

#include <cstdint>

typedef std::uint8_t UInt8;
typedef std::int8_t SInt8;
typedef std::uint16_t UInt16;
typedef std::int16_t SInt16;
typedef std::uint32_t UInt32;
typedef std::int32_t SInt32;
typedef std::uint64_t UInt64;
typedef std::int64_t SInt64;
typedef float Float32;
typedef double Float64;
typedef unsigned char Boolean;

typedef SInt32 OSStatus;
typedef SInt16 OSErr;
typedef SInt32 ComponentResult;
typedef UInt32 FourCharCode;
typedef FourCharCode OSType;

enum : OSStatus {
    noErr = 0,
    paramErr = -50,
    memFullErr = -108,
};

enum : OSStatus {
    kAudio_ParamError = paramErr,
    kAudio_MemFullError = memFullErr,
};

// 'abcd' as the 32-bit code with 'a' in the most significant byte.
constexpr OSType FourCharCodeFromText(const char (&text)[5])
{
    return (static_cast<OSType>(static_cast<unsigned char>(text[0])) << 24)
           | (static_cast<OSType>(static_cast<unsigned char>(text[1])) << 16)
           | (static_cast<OSType>(static_cast<unsigned char>(text[2])) << 8)
           | static_cast<OSType>(static_cast<unsigned char>(text[3]));
}
