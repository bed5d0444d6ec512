// Component Manager request records with any selector, any declared size
// and any scope, element, property and parameter numbers, in any order, on
// one instance per input. Words that the interface defines as pointers get
// pointers a host could really pass: into a large zeroed buffer, to a valid
// buffer list for render, to this program's own listener and input callback,
// and to real property-list objects where a property holds one; every other
// word is a fuzzed number. Objects a get hands to the host are released as a
// host must. Close is left to the end of each input.
#include "au_host.h"
#include "fuzz_input.h"

#include <cstdlib>
#include <cstring>

using autest::Unit;

namespace {

constexpr std::size_t kBufferSize = 1 << 16;
alignas(16) unsigned char buffer[kBufferSize];
constexpr UInt32 kPoolFrames = 8192;
constexpr UInt32 kMaxBuffers = 8;
float pool[kMaxBuffers][kPoolFrames];
alignas(16) unsigned char listBytes[offsetof(AudioBufferList, mBuffers) + kMaxBuffers * sizeof(AudioBuffer)];

void listener(void*, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {}

OSStatus supply(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames, AudioBufferList* data)
{
    for (UInt32 i = 0; i < data->mNumberBuffers; ++i)
        if (data->mBuffers[i].mData != nullptr) {
            const UInt32 bytes = frames * sizeof(float);
            std::memset(data->mBuffers[i].mData, 0,
                        bytes < data->mBuffers[i].mDataByteSize ? bytes : data->mBuffers[i].mDataByteSize);
        }
    return noErr;
}

// Releases what a successful get of these properties hands over. A value
// cut short by a small buffer carries no whole reference; the unit keeps
// (and releases) it.
void releaseResult(AudioUnitPropertyID id, const void* data, UInt32 written)
{
    const UInt32 whole = id == kAudioUnitProperty_PresentPreset ? sizeof(AUPreset) : sizeof(CFTypeRef);
    if (written < whole)
        return;
    switch (id) {
    case kAudioUnitProperty_ClassInfo:
    case kAudioUnitProperty_ElementName:
    case kAudioUnitProperty_ParameterValueStrings:
    case kAudioUnitProperty_FactoryPresets: {
        CFTypeRef object;
        std::memcpy(&object, data, sizeof object);
        if (object != nullptr)
            CFRelease(object);
        break;
    }
    case kAudioUnitProperty_PresentPreset: {
        AUPreset preset;
        std::memcpy(&preset, data, sizeof preset);
        if (preset.presetName != nullptr)
            CFRelease(preset.presetName);
        break;
    }
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (autest::FindBundle() == nullptr)
        std::abort();
    std::memset(buffer, 0, sizeof buffer);
    FuzzInput input(data, size);
    autest::Unit unit;
    if (!unit)
        std::abort();
    CFStringRef name = CFStringCreateWithCString(nullptr, "fuzzed", kCFStringEncodingUTF8);
    CFPropertyListRef saved = unit.SaveState();
    const AURenderCallbackStruct callback{supply, nullptr};

    while (!input.empty()) {
        ComponentParameters request{};
        const std::uint8_t kind = input.take<std::uint8_t>();
        request.what = kind < 224 ? static_cast<SInt16>(kind % 24 - 4) : input.take<SInt16>();
        request.flags = input.take<std::uint8_t>();
        const std::uint8_t declared = input.take<std::uint8_t>();
        for (auto& word : request.params)
            word = input.number();
        std::memset(buffer, 0, 256);
        switch (request.what) {
        case kComponentOpenSelect:
        case kComponentCloseSelect:
            continue;
        case kAudioUnitGetPropertyInfoSelect:
            request.params[3] = ComponentWordFromPointer(buffer);
            request.params[4] = ComponentWordFromPointer(buffer + 8);
            break;
        case kAudioUnitGetPropertySelect: {
            const UInt32 claimed = input.take<std::uint8_t>() % 2 ? input.take<std::uint8_t>() : 4096;
            std::memcpy(buffer + 8, &claimed, sizeof claimed);
            request.params[3] = input.take<std::uint8_t>() % 8 ? ComponentWordFromPointer(buffer + 16) : 0;
            request.params[4] = ComponentWordFromPointer(buffer + 8);
            break;
        }
        case kAudioUnitSetPropertySelect: {
            const AudioUnitPropertyID id = static_cast<AudioUnitPropertyID>(request.params[0]);
            const std::size_t length = input.take<std::uint8_t>();
            input.takeBytes(buffer + 16, length);
            if (id == kAudioUnitProperty_MakeConnection || id == kAudioUnitProperty_HostCallbacks)
                continue; // they hold the host's own function pointers
            if (id == kAudioUnitProperty_SetRenderCallback)
                std::memcpy(buffer + 16, &callback, sizeof callback);
            if (id == kAudioUnitProperty_ClassInfo) {
                CFTypeRef object = input.take<std::uint8_t>() % 2 ? saved : static_cast<CFTypeRef>(name);
                std::memcpy(buffer + 16, &object, sizeof object);
            }
            if (id == kAudioUnitProperty_ElementName)
                std::memcpy(buffer + 16, &name, sizeof name);
            if (id == kAudioUnitProperty_PresentPreset) {
                const AUPreset preset{static_cast<SInt32>(input.take<std::uint32_t>()), name};
                std::memcpy(buffer + 16, &preset, sizeof preset);
            }
            request.params[3] = input.take<std::uint8_t>() % 8 ? ComponentWordFromPointer(buffer + 16) : 0;
            break;
        }
        case kAudioUnitGetParameterSelect:
            request.params[3] = ComponentWordFromPointer(buffer);
            break;
        case kAudioUnitAddPropertyListenerSelect:
        case kAudioUnitRemovePropertyListenerSelect:
        case kAudioUnitRemovePropertyListenerWithUserDataSelect:
            request.params[1] = ComponentWordFromPointer(&listener);
            break;
        case kAudioUnitRenderSelect: {
            auto* list = reinterpret_cast<AudioBufferList*>(listBytes);
            list->mNumberBuffers = input.take<std::uint8_t>() % (kMaxBuffers + 1);
            const bool unitBuffers = input.take<std::uint8_t>() % 4 == 0;
            for (UInt32 i = 0; i < list->mNumberBuffers; ++i) {
                list->mBuffers[i].mNumberChannels = 1;
                list->mBuffers[i].mDataByteSize = input.take<std::uint16_t>() % (kPoolFrames * sizeof(float) + 1);
                list->mBuffers[i].mData = unitBuffers ? nullptr : pool[i];
            }
            request.params[0] = ComponentWordFromPointer(buffer);
            request.params[1] = ComponentWordFromPointer(buffer + 64);
            request.params[4] = ComponentWordFromPointer(list);
            break;
        }
        case kAudioUnitScheduleParametersSelect: {
            const std::size_t length = input.take<std::uint8_t>();
            input.takeBytes(buffer + 256, length);
            request.params[0] = ComponentWordFromPointer(buffer + 256);
            request.params[1] %= (kBufferSize - 256) / sizeof(AudioUnitParameterEvent);
            break;
        }
        default:
            // Unknown selectors must not read their words; give them pointers anyway.
            if (request.what > kAudioUnitScheduleParametersSelect || request.what < kComponentVersionSelect)
                for (auto& word : request.params)
                    word = ComponentWordFromPointer(buffer + 1024);
            break;
        }
        request.paramSize = declared % 4 == 0 ? declared : kComponentParameterWords * sizeof(ComponentParameterWord);
        const ComponentResult result = CallComponentDispatch(unit.get(), request);
        if (request.what == kAudioUnitGetPropertySelect && result == noErr && request.params[3] != 0) {
            UInt32 written;
            std::memcpy(&written, buffer + 8, sizeof written);
            releaseResult(static_cast<AudioUnitPropertyID>(request.params[0]), buffer + 16, written);
        }
    }
    CFRelease(saved);
    CFRelease(name);
    return 0;
}
