// The CLAP 1.x binary interface, part one: what every record shares. Declared
// here from the published layout of the interface (no CLAP header is packaged
// for our systems); the plug-in (clap/) and the hosts (loader/, tests/)
// include these headers. Nothing in this folder knows what a plug-in does.
//
// The records are plain C structures of data and function pointers with
// natural alignment. On 32-bit Windows the calling convention is cdecl and a
// double or 64-bit integer inside a record is 8-byte aligned; both are what
// the compiler gives there, pinned by the static_asserts beside each record.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define CLAP_CALL __cdecl
#else
#define CLAP_CALL
#endif

#if UINTPTR_MAX == UINT64_MAX
#define CLAP_LAYOUT_64 1
#elif defined(_WIN32)
#define CLAP_LAYOUT_32 1
#else
// 32-bit x86 on Linux aligns a double in a record to 4 bytes, so the records
// there are not the ones pinned below.
#error "CLAP record layouts are pinned for x86-64 and 32-bit Windows only"
#endif

namespace clap {

using Id = std::uint32_t;
inline constexpr Id kInvalidId = UINT32_MAX;

inline constexpr std::size_t kNameSize = 256;  // a name field, with its terminator
inline constexpr std::size_t kPathSize = 1024; // a path or module field, with its terminator

// Major 0 was the development stage, whose records differ: only major 1 and
// later can talk to each other.
struct Version {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t revision;
};
static_assert(sizeof(Version) == 12);

// The interface these declarations follow.
inline constexpr Version kVersion = {1, 2, 1};

inline constexpr bool isCompatible(const Version& version)
{
    return version.major >= 1;
}

} // namespace clap
