// The SDK's string class maps case through USER32 and its ID class can make
// a random ID through OLE32; neither runs in this plug-in (it never makes an
// ID, and its texts are ASCII from the core), but linking them would have
// the DLL import both. These stand-ins for the five import slots keep it to
// KERNEL32 and msvcrt, like the VST 2 DLLs. Case mapping goes to the C
// runtime, which gives the same for ASCII; an ID request fails, as it may.
#include <windows.h>

#include <cctype>
#include <cwctype>
#include <cstdint>

namespace {

// One character when the pointer's high word is zero, else a whole string in
// place, as the originals do.
template <class Char, class Map>
Char* mapCase(Char* text, Map map)
{
    if ((reinterpret_cast<std::uintptr_t>(text) >> 16) == 0)
        return reinterpret_cast<Char*>(static_cast<std::uintptr_t>(map(static_cast<std::uintptr_t>(text) & 0xFFFF)));
    for (Char* c = text; *c != 0; ++c)
        *c = static_cast<Char>(map(*c));
    return text;
}

unsigned lowerA(unsigned c) { return static_cast<unsigned>(std::tolower(static_cast<unsigned char>(c))); }
unsigned upperA(unsigned c) { return static_cast<unsigned>(std::toupper(static_cast<unsigned char>(c))); }
unsigned lowerW(unsigned c) { return static_cast<unsigned>(std::towlower(static_cast<wint_t>(c))); }
unsigned upperW(unsigned c) { return static_cast<unsigned>(std::towupper(static_cast<wint_t>(c))); }

LPSTR WINAPI charLowerA(LPSTR text) { return mapCase(text, lowerA); }
LPSTR WINAPI charUpperA(LPSTR text) { return mapCase(text, upperA); }
LPWSTR WINAPI charLowerW(LPWSTR text) { return mapCase(text, lowerW); }
LPWSTR WINAPI charUpperW(LPWSTR text) { return mapCase(text, upperW); }
HRESULT WINAPI coCreateGuid(GUID*) { return E_NOTIMPL; }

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
