#include "CFPropertyList.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// Tags of the counted objects; each names the kind of its libplist tree.
enum : std::uint32_t {
    kStringTag = 0x43667374,     // "Cfst"
    kDataTag = 0x43666474,       // "Cfdt"
    kDictionaryTag = 0x43666463, // "Cfdc"
    kArrayTag = 0x43666172,      // "Cfar"
    kNumberTag = 0x43666e6d,     // "Cfnm"
    kBooleanTag = 0x4366626f,    // "Cfbo"
    kOtherTag = 0x43666f74,      // "Cfot": dates and the like, carried but not inspected
};

namespace {

struct CountedObject {
    std::uint32_t tag;
    std::atomic<CFIndex> retainCount;
    plist_t node;
    // A byte string's bytes, copied once so that CFDataGetBytePtr can lend them.
    std::vector<UInt8> bytes;
};

std::uint32_t tagOf(CFTypeRef object)
{
    std::uint32_t tag;
    std::memcpy(&tag, object, sizeof tag);
    return tag;
}

bool isConstant(CFTypeRef object)
{
    return tagOf(object) == kCFConstantStringTag;
}

const __CFConstantString* asConstant(CFTypeRef object)
{
    return static_cast<const __CFConstantString*>(object);
}

CountedObject* asCounted(CFTypeRef object)
{
    return static_cast<CountedObject*>(const_cast<void*>(object));
}

std::uint32_t tagForNode(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_STRING:
        return kStringTag;
    case PLIST_DATA:
        return kDataTag;
    case PLIST_DICT:
        return kDictionaryTag;
    case PLIST_ARRAY:
        return kArrayTag;
    case PLIST_UINT:
    case PLIST_REAL:
        return kNumberTag;
    case PLIST_BOOLEAN:
        return kBooleanTag;
    default:
        return kOtherTag;
    }
}

CFTypeRef adopt(plist_t node)
{
    if (node == nullptr)
        throw std::bad_alloc();
    CountedObject* object;
    try {
        object = new CountedObject{tagForNode(node), {1}, node, {}};
        if (object->tag == kDataTag) {
            char* data = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &data, &length);
            try {
                object->bytes.assign(reinterpret_cast<const UInt8*>(data),
                                     reinterpret_cast<const UInt8*>(data) + length);
            } catch (...) {
                std::free(data);
                delete object;
                throw;
            }
            std::free(data);
        }
    } catch (...) {
        plist_free(node);
        throw;
    }
    return object;
}

CFTypeID typeIdForTag(std::uint32_t tag)
{
    switch (tag) {
    case kCFConstantStringTag:
    case kStringTag:
        return CFStringGetTypeID();
    case kDataTag:
        return CFDataGetTypeID();
    case kDictionaryTag:
        return CFDictionaryGetTypeID();
    case kArrayTag:
        return CFArrayGetTypeID();
    case kNumberTag:
        return CFNumberGetTypeID();
    case kBooleanTag:
        return CFBooleanGetTypeID();
    default:
        return 0;
    }
}

} // namespace

CFTypeRef CFRetain(CFTypeRef object)
{
    if (object != nullptr && !isConstant(object))
        asCounted(object)->retainCount.fetch_add(1, std::memory_order_relaxed);
    return object;
}

void CFRelease(CFTypeRef object)
{
    if (object == nullptr || isConstant(object))
        return;
    CountedObject* counted = asCounted(object);
    if (counted->retainCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        plist_free(counted->node);
        delete counted;
    }
}

CFIndex CFGetRetainCount(CFTypeRef object)
{
    if (isConstant(object))
        return kCFConstantRetainCount;
    return asCounted(object)->retainCount.load(std::memory_order_relaxed);
}

CFTypeID CFGetTypeID(CFTypeRef object)
{
    return typeIdForTag(tagOf(object));
}

CFTypeID CFStringGetTypeID()
{
    return 7;
}
CFTypeID CFDataGetTypeID()
{
    return 20;
}
CFTypeID CFDictionaryGetTypeID()
{
    return 18;
}
CFTypeID CFArrayGetTypeID()
{
    return 19;
}
CFTypeID CFNumberGetTypeID()
{
    return 22;
}
CFTypeID CFBooleanGetTypeID()
{
    return 21;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding)
{
    if (text == nullptr)
        return nullptr;
    return static_cast<CFStringRef>(adopt(plist_new_string(text)));
}

std::string CFStringGetText(CFStringRef string)
{
    if (string == nullptr)
        return {};
    if (isConstant(string))
        return asConstant(string)->text;
    const CountedObject* counted = asCounted(string);
    if (counted->tag != kStringTag)
        return {};
    char* text = nullptr;
    plist_get_string_val(counted->node, &text);
    if (text == nullptr)
        return {};
    std::string result;
    try {
        result = text;
    } catch (...) {
        std::free(text);
        throw;
    }
    std::free(text);
    return result;
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding)
{
    if (buffer == nullptr || bufferSize <= 0)
        return false;
    buffer[0] = '\0';
    if (string == nullptr || CFGetTypeID(string) != CFStringGetTypeID())
        return false;
    const std::string text = CFStringGetText(string);
    if (text.size() + 1 > static_cast<std::size_t>(bufferSize))
        return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length)
{
    if (length < 0 || (bytes == nullptr && length > 0))
        return nullptr;
    static const char empty = 0;
    const char* from = length > 0 ? reinterpret_cast<const char*>(bytes) : &empty;
    return static_cast<CFDataRef>(adopt(plist_new_data(from, static_cast<uint64_t>(length))));
}

CFIndex CFDataGetLength(CFDataRef data)
{
    return static_cast<CFIndex>(asCounted(data)->bytes.size());
}

const UInt8* CFDataGetBytePtr(CFDataRef data)
{
    return asCounted(data)->bytes.data();
}

plist_t CFPropertyListGetPlist(CFPropertyListRef propertyList)
{
    if (propertyList == nullptr || isConstant(propertyList))
        return nullptr;
    return asCounted(propertyList)->node;
}

CFPropertyListRef CFPropertyListCreateWithPlist(plist_t adopted)
{
    return adopt(adopted);
}

CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef, CFPropertyListRef propertyList)
{
    if (propertyList == nullptr)
        return nullptr;
    plist_t temporary = nullptr;
    plist_t node = CFPropertyListGetPlist(propertyList);
    if (node == nullptr) {
        temporary = plist_new_string(asConstant(propertyList)->text);
        node = temporary;
    }
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    if (temporary != nullptr)
        plist_free(temporary);
    if (xml == nullptr)
        return nullptr;
    CFDataRef data = nullptr;
    try {
        data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(xml), length);
    } catch (...) {
        plist_to_xml_free(xml);
        throw;
    }
    plist_to_xml_free(xml);
    return data;
}

CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef, CFDataRef xml, CFOptionFlags,
                                                  CFStringRef* errorString)
{
    if (errorString != nullptr)
        *errorString = nullptr;
    plist_t root = nullptr;
    const CFIndex length = xml != nullptr ? CFDataGetLength(xml) : 0;
    if (length > 0 && static_cast<std::uint64_t>(length) <= UINT32_MAX)
        plist_from_xml(reinterpret_cast<const char*>(CFDataGetBytePtr(xml)), static_cast<uint32_t>(length), &root);
    if (root == nullptr) {
        if (errorString != nullptr)
            *errorString = CFStringCreateWithCString(nullptr, "not an XML property list", kCFStringEncodingUTF8);
        return nullptr;
    }
    return adopt(root);
}
