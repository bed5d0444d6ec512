// The corner of Core Foundation that an Audio Unit and its host touch:
// reference-counted strings, byte strings and property lists, with the
// saved-state dictionary held as a libplist tree so that it is written and
// read as a real XML property list (the .aupreset file format).
//
// Every reference is a pointer to an object whose first field is a tag;
// constant strings (CFSTR) are static objects that retain and release ignore,
// so they need no heap and outlive nothing. Everything else is counted and
// freed by its last CFRelease, whichever library created it: the object's
// layout and these functions are the whole contract.
#pragma once

#include "MacTypes.h"

#include <plist/plist.h>

#include <cstdint>
#include <string>

typedef const void* CFTypeRef;
typedef CFTypeRef CFPropertyListRef;
typedef const struct __CFString* CFStringRef;
typedef const struct __CFData* CFDataRef;
typedef const struct __CFDictionary* CFDictionaryRef;
typedef struct __CFDictionary* CFMutableDictionaryRef;
typedef const struct __CFArray* CFArrayRef;
typedef const struct __CFAllocator* CFAllocatorRef;
typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFOptionFlags;
typedef UInt32 CFStringEncoding;

enum : CFStringEncoding { kCFStringEncodingUTF8 = 0x08000100 };
enum : CFOptionFlags { kCFPropertyListImmutable = 0 };
#define kCFAllocatorDefault (static_cast<CFAllocatorRef>(nullptr))

// The tag that opens a static constant string; counted objects carry others.
inline constexpr std::uint32_t kCFConstantStringTag = 0x43667323; // "Cfs#"

struct __CFConstantString {
    std::uint32_t tag;
    const char* text;
};

// A string constant with static storage: built at compile time, never freed.
#define CFSTR(text)                                                                                                    \
    ([]() -> CFStringRef {                                                                                             \
        static const __CFConstantString constant = {kCFConstantStringTag, "" text ""};                                 \
        return reinterpret_cast<CFStringRef>(&constant);                                                               \
    }())

CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);
// Constant strings answer kCFConstantRetainCount whatever is done to them.
CFIndex CFGetRetainCount(CFTypeRef object);
inline constexpr CFIndex kCFConstantRetainCount = 0x7FFFFFFF;

CFTypeID CFGetTypeID(CFTypeRef object);
CFTypeID CFStringGetTypeID();
CFTypeID CFDataGetTypeID();
CFTypeID CFDictionaryGetTypeID();
CFTypeID CFArrayGetTypeID();
CFTypeID CFNumberGetTypeID();
CFTypeID CFBooleanGetTypeID();

// UTF-8 in and out. CFStringGetCString fails (false, buffer emptied) when the
// text and its terminator do not fit.
CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* text, CFStringEncoding encoding);
Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);

CFDataRef CFDataCreate(CFAllocatorRef allocator, const UInt8* bytes, CFIndex length);
CFIndex CFDataGetLength(CFDataRef data);
const UInt8* CFDataGetBytePtr(CFDataRef data);

// The XML text of a property list, as an .aupreset file holds it, and back.
// Text that is not a property list gives null (and, when asked for, a message).
CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef allocator, CFPropertyListRef propertyList);
CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef allocator, CFDataRef xml, CFOptionFlags options,
                                                  CFStringRef* errorString);

// The stand-in's own bridge to libplist. GetPlist lends the object's tree
// (null for a constant string); CreateWithPlist takes ownership of a tree and
// returns it counted once.
plist_t CFPropertyListGetPlist(CFPropertyListRef propertyList);
CFPropertyListRef CFPropertyListCreateWithPlist(plist_t adopted);
std::string CFStringGetText(CFStringRef string);
