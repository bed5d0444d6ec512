// The SDK's string class maps case through USER32 and its ID class makes a
// random ID through OLE32 (once, at load, for FObject's class ID, which keeps
// one module's objects from being cast as another's). The editor's window
// needs USER32 and GDI32, which every Windows has; OLE32 nothing of ours
// needs. These stand-ins for the five import slots keep the SDK's calls off
// both. Case mapping goes to the C runtime, which gives the same for ASCII,
// the only text here. The ID mixes
// what tells one module load from another (its address, the process, the
// clock) and never touches the host's rand().
#include <windows.h>

#include <cctype>
#include <cstdint>
#include <cwctype>

namespace {

// One character when the pointer's high word is zero, else a whole string in
// place, as the originals do.
template <class Char, class Map>
Char* mapCase(Char* text, Map map)
{
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(text);
    if ((address >> 16) == 0)
        return reinterpret_cast<Char*>(static_cast<std::uintptr_t>(map(static_cast<unsigned>(address))));
    for (Char* c = text; *c != 0; ++c)
        *c = static_cast<Char>(map(*c));
    return text;
}

unsigned lowerA(unsigned c)
{
    return static_cast<unsigned>(std::tolower(static_cast<unsigned char>(c)));
}
unsigned upperA(unsigned c)
{
    return static_cast<unsigned>(std::toupper(static_cast<unsigned char>(c)));
}
unsigned lowerW(unsigned c)
{
    return static_cast<unsigned>(std::towlower(static_cast<wint_t>(c)));
}
unsigned upperW(unsigned c)
{
    return static_cast<unsigned>(std::towupper(static_cast<wint_t>(c)));
}

LPSTR WINAPI charLowerA(LPSTR text)
{
    return mapCase(text, lowerA);
}
LPSTR WINAPI charUpperA(LPSTR text)
{
    return mapCase(text, upperA);
}
LPWSTR WINAPI charLowerW(LPWSTR text)
{
    return mapCase(text, lowerW);
}
LPWSTR WINAPI charUpperW(LPWSTR text)
{
    return mapCase(text, upperW);
}
std::uint64_t mix(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

HRESULT WINAPI coCreateGuid(GUID* guid)
{
    if (guid == nullptr)
        return E_INVALIDARG;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const std::uint64_t seed = mix(reinterpret_cast<std::uintptr_t>(guid) ^ reinterpret_cast<std::uintptr_t>(&mix))
                               ^ mix(static_cast<std::uint64_t>(now.QuadPart) + GetCurrentProcessId());
    const std::uint64_t halves[2] = {mix(seed + 0x9E3779B97F4A7C15ull), mix(seed + 2 * 0x9E3779B97F4A7C15ull)};
    static_assert(sizeof halves == sizeof *guid);
    __builtin_memcpy(guid, halves, sizeof halves);
    return S_OK;
}

} // namespace

// The slots the SDK's calls go through, named as the import library names
// them: stdcall names carry their argument bytes on 32-bit x86.
#if defined(_WIN64)
#define OSTRELLINE_IMPORT_SLOT(name, bytes) "__imp_" #name
#else
#define OSTRELLINE_IMPORT_SLOT(name, bytes) "__imp__" #name "@" #bytes
#endif

extern "C" {
void* charLowerASlot __asm__(OSTRELLINE_IMPORT_SLOT(CharLowerA, 4)) = reinterpret_cast<void*>(&charLowerA);
void* charUpperASlot __asm__(OSTRELLINE_IMPORT_SLOT(CharUpperA, 4)) = reinterpret_cast<void*>(&charUpperA);
void* charLowerWSlot __asm__(OSTRELLINE_IMPORT_SLOT(CharLowerW, 4)) = reinterpret_cast<void*>(&charLowerW);
void* charUpperWSlot __asm__(OSTRELLINE_IMPORT_SLOT(CharUpperW, 4)) = reinterpret_cast<void*>(&charUpperW);
void* coCreateGuidSlot __asm__(OSTRELLINE_IMPORT_SLOT(CoCreateGuid, 4)) = reinterpret_cast<void*>(&coCreateGuid);
}
