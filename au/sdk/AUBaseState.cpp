// The saved state: the class-info dictionary that hosts keep in projects and
// .aupreset files.
//
// "data" is a run of records, one per element with parameters, taking the
// global, input and output scopes in turn: scope, element index, parameter
// count, then an id and a value bit pattern per parameter, every word
// big-endian.
#include "AUBase.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kRecordHeaderBytes = 12;
constexpr std::size_t kRecordEntryBytes = 8;

struct PlistFree {
    void operator()(void* node) const { plist_free(node); }
};
using PlistOwner = std::unique_ptr<void, PlistFree>;

plist_t NewCode(OSType code)
{
    // Four-char codes are stored as signed 32-bit numbers.
    return plist_new_uint(static_cast<uint64_t>(static_cast<int64_t>(static_cast<SInt32>(code))));
}

// True for a number node that holds exactly value: an integer, or a real with
// that integral value.
bool NumberEquals(plist_t node, SInt64 value)
{
    if (node == nullptr)
        return false;
    switch (plist_get_node_type(node)) {
    case PLIST_UINT: {
        uint64_t stored = 0;
        plist_get_uint_val(node, &stored);
        return static_cast<SInt64>(stored) == value;
    }
    case PLIST_REAL: {
        double stored = 0.0;
        plist_get_real_val(node, &stored);
        return stored == static_cast<double>(value);
    }
    default:
        return false;
    }
}

std::vector<UInt8> DataBytes(plist_t node)
{
    char* bytes = nullptr;
    uint64_t length = 0;
    plist_get_data_val(node, &bytes, &length);
    std::unique_ptr<char, decltype(&std::free)> owner(bytes, &std::free);
    if (bytes == nullptr)
        return {};
    return std::vector<UInt8>(reinterpret_cast<const UInt8*>(bytes), reinterpret_cast<const UInt8*>(bytes) + length);
}

std::string StringValue(plist_t node)
{
    char* text = nullptr;
    plist_get_string_val(node, &text);
    std::unique_ptr<char, decltype(&std::free)> owner(text, &std::free);
    return text != nullptr ? std::string(text) : std::string();
}

// Whether the records fill the bytes exactly, each as long as its count says.
// Reading stops early at an element that does not exist, but a string that
// promises more than it holds is refused before anything is read.
bool RecordsComplete(const std::vector<UInt8>& data)
{
    std::size_t at = 0;
    while (at < data.size()) {
        if (data.size() - at < kRecordHeaderBytes)
            return false;
        const UInt64 count = ReadBigEndian32(&data[at + 8]);
        const UInt64 length = kRecordHeaderBytes + count * kRecordEntryBytes;
        if (data.size() - at < length)
            return false;
        at += static_cast<std::size_t>(length);
    }
    return true;
}

// A decimal element or scope number, nothing else.
bool ParseIndex(const char* text, UInt32& index)
{
    if (text == nullptr || *text == '\0')
        return false;
    UInt64 value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return false;
        value = value * 10 + static_cast<UInt64>(*c - '0');
        if (value > UINT32_MAX)
            return false;
    }
    index = static_cast<UInt32>(value);
    return true;
}

} // namespace

OSStatus AUBase::SaveState(CFPropertyListRef* outData)
{
    const AudioComponentDescription description = GetComponentDescription();
    PlistOwner dictionary(plist_new_dict());
    plist_dict_set_item(dictionary.get(), "version", plist_new_uint(0));
    plist_dict_set_item(dictionary.get(), "type", NewCode(description.componentType));
    plist_dict_set_item(dictionary.get(), "subtype", NewCode(description.componentSubType));
    plist_dict_set_item(dictionary.get(), "manufacturer", NewCode(description.componentManufacturer));

    std::vector<UInt8> data;
    for (AudioUnitScope scope : {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output})
        GetScope(scope).SaveState(data);
    static const char kEmpty = 0;
    plist_dict_set_item(
        dictionary.get(), "data",
        plist_new_data(data.empty() ? &kEmpty : reinterpret_cast<const char*>(data.data()), data.size()));

    plist_dict_set_item(dictionary.get(), "name", plist_new_string(CFStringGetText(mCurrentPreset.presetName).c_str()));
    if (plist_t names = SaveElementNames())
        plist_dict_set_item(dictionary.get(), "element-name", names);

    *outData = CFPropertyListCreateWithPlist(dictionary.release());
    return noErr;
}

plist_t AUBase::SaveElementNames()
{
    PlistOwner names;
    for (AudioUnitScope scope = 0; scope < kNumScopes; ++scope) {
        const AUScope& s = mScopes[scope];
        if (!s.HasElementWithName())
            continue;
        PlistOwner inScope(plist_new_dict());
        for (UInt32 i = 0; i < s.GetNumberOfElements(); ++i) {
            const AUElement* element = s.GetElement(i);
            if (element->HasName())
                plist_dict_set_item(inScope.get(), std::to_string(i).c_str(),
                                    plist_new_string(CFStringGetText(element->GetName()).c_str()));
        }
        if (!names)
            names.reset(plist_new_dict());
        plist_dict_set_item(names.get(), std::to_string(scope).c_str(), inScope.release());
    }
    return names.release();
}

OSStatus AUBase::RestoreState(CFPropertyListRef inData)
{
    if (inData == nullptr || CFGetTypeID(inData) != CFDictionaryGetTypeID())
        return kAudioUnitErr_InvalidPropertyValue;
    plist_t dictionary = CFPropertyListGetPlist(inData);
    if (plist_dict_get_item(dictionary, "part") != nullptr)
        return kAudioUnitErr_InvalidPropertyValue;
    if (!NumberEquals(plist_dict_get_item(dictionary, "version"), 0))
        return kAudioUnitErr_InvalidPropertyValue;
    const AudioComponentDescription description = GetComponentDescription();
    if (!NumberEquals(plist_dict_get_item(dictionary, "subtype"), static_cast<SInt32>(description.componentSubType)))
        return kAudioUnitErr_InvalidPropertyValue;
    if (!NumberEquals(plist_dict_get_item(dictionary, "manufacturer"),
                      static_cast<SInt32>(description.componentManufacturer)))
        return kAudioUnitErr_InvalidPropertyValue;

    // Everything that will be read is checked before anything changes: a value
    // of the wrong kind, or "data" shorter than its counts, refuses the whole
    // dictionary.
    plist_t dataNode = plist_dict_get_item(dictionary, "data");
    plist_t nameNode = plist_dict_get_item(dictionary, "name");
    plist_t namesNode = plist_dict_get_item(dictionary, "element-name");
    if ((dataNode != nullptr && plist_get_node_type(dataNode) != PLIST_DATA)
        || (nameNode != nullptr && plist_get_node_type(nameNode) != PLIST_STRING)
        || (namesNode != nullptr && plist_get_node_type(namesNode) != PLIST_DICT))
        return kAudioUnitErr_InvalidPropertyValue;
    const std::vector<UInt8> data = dataNode != nullptr ? DataBytes(dataNode) : std::vector<UInt8>();
    if (!RecordsComplete(data))
        return kAudioUnitErr_InvalidPropertyValue;
    const CFStringRef untitled = CFSTR("Untitled");
    CFStringRef name = untitled;
    if (nameNode != nullptr)
        name = CFStringCreateWithCString(nullptr, StringValue(nameNode).c_str(), kCFStringEncodingUTF8);
    struct ReleaseName {
        CFStringRef name;
        ~ReleaseName() { CFRelease(name); }
    } releaseName{name};

    std::size_t at = 0;
    while (at < data.size()) {
        const UInt32 scope = ReadBigEndian32(&data[at]);
        const UInt32 index = ReadBigEndian32(&data[at + 4]);
        const UInt32 count = ReadBigEndian32(&data[at + 8]);
        at += kRecordHeaderBytes;
        AUElement* element = GetScope(scope).GetElement(index);
        if (element == nullptr)
            break;
        for (UInt32 i = 0; i < count; ++i, at += kRecordEntryBytes) {
            const UInt32 id = ReadBigEndian32(&data[at]);
            const UInt32 bits = ReadBigEndian32(&data[at + 4]);
            AudioUnitParameterValue value;
            std::memcpy(&value, &bits, sizeof value);
            element->SetParameter(id, value);
        }
    }

    SetPresentPreset(-1, name);
    if (namesNode != nullptr)
        RestoreElementNames(namesNode);
    return noErr;
}

void AUBase::RestoreElementNames(plist_t names)
{
    // Names for scopes or elements this unit does not have, and entries of
    // the wrong kind, are passed over.
    plist_dict_iter scopes = nullptr;
    plist_dict_new_iter(names, &scopes);
    std::unique_ptr<void, decltype(&std::free)> scopesOwner(scopes, &std::free);
    for (;;) {
        char* scopeKey = nullptr;
        plist_t inScope = nullptr;
        plist_dict_next_item(names, scopes, &scopeKey, &inScope);
        std::unique_ptr<char, decltype(&std::free)> scopeKeyOwner(scopeKey, &std::free);
        if (inScope == nullptr)
            break;
        UInt32 scope = 0;
        if (!ParseIndex(scopeKey, scope) || scope >= kNumScopes || plist_get_node_type(inScope) != PLIST_DICT)
            continue;
        plist_dict_iter elements = nullptr;
        plist_dict_new_iter(inScope, &elements);
        std::unique_ptr<void, decltype(&std::free)> elementsOwner(elements, &std::free);
        for (;;) {
            char* elementKey = nullptr;
            plist_t nameNode = nullptr;
            plist_dict_next_item(inScope, elements, &elementKey, &nameNode);
            std::unique_ptr<char, decltype(&std::free)> elementKeyOwner(elementKey, &std::free);
            if (nameNode == nullptr)
                break;
            UInt32 index = 0;
            if (!ParseIndex(elementKey, index) || plist_get_node_type(nameNode) != PLIST_STRING)
                continue;
            AUElement* element = mScopes[scope].GetElement(index);
            if (element == nullptr)
                continue;
            CFStringRef name = CFStringCreateWithCString(nullptr, StringValue(nameNode).c_str(), kCFStringEncodingUTF8);
            element->SetName(name);
            CFRelease(name);
        }
    }
}
