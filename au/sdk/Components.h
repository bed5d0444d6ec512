// The Component Manager as both sides of it see it: the request record that a
// host's call becomes, the instance record that carries a plug-in's storage,
// the process-wide mutex for opening instances, and the entry point template
// that turns whatever escapes into a result code.
//
// Request record layout (our own, the real interface leaves the word order to
// each platform): `what` is the selector, `paramSize` the number of bytes of
// argument words that follow, and the words hold the host call's arguments
// after the instance, in the order the call lists them. A 32-bit number sits
// in the low half of its word; a Float32 as its bit pattern; a pointer as is.
// The open request's one word is the new ComponentInstance.
#pragma once

#include "AudioUnitInterface.h"
#include "MacTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

typedef char** Handle;
typedef std::uintptr_t ComponentParameterWord;

inline constexpr int kComponentParameterWords = 8;

struct ComponentParameters {
    UInt8 flags;
    UInt8 paramSize;
    SInt16 what;
    ComponentParameterWord params[kComponentParameterWords];
};

typedef ComponentResult (*ComponentRoutineProcPtr)(ComponentParameters* params, Handle storage);

// Owned by the host side; the plug-in only fills in storage when it opens.
struct ComponentInstanceRecord {
    ComponentRoutineProcPtr entry;
    Handle storage;
    AudioComponentDescription description;
};

inline void SetComponentInstanceStorage(ComponentInstance instance, Handle storage)
{
    instance->storage = storage;
}

inline Handle GetComponentInstanceStorage(ComponentInstance instance)
{
    return instance->storage;
}

// Packing and unpacking argument words.
inline ComponentParameterWord ComponentWordFromNumber(UInt32 value)
{
    return value;
}

inline ComponentParameterWord ComponentWordFromFloat(Float32 value)
{
    UInt32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

template <typename T>
ComponentParameterWord ComponentWordFromPointer(T* pointer)
{
    if constexpr (std::is_function_v<T>)
        return reinterpret_cast<ComponentParameterWord>(pointer);
    else
        return reinterpret_cast<ComponentParameterWord>(const_cast<std::remove_cv_t<T>*>(pointer));
}

// The arguments of one request. Construction refuses (throws paramErr) a record
// that declares fewer words than the selector needs or more than it can hold,
// so no handler reads a word the host did not write.
class ComponentRequestArguments {
public:
    ComponentRequestArguments(const ComponentParameters& request, int wordsNeeded);

    UInt32 Number(int index) const { return static_cast<UInt32>(mRequest.params[index]); }
    SInt16 Selector(int index) const { return static_cast<SInt16>(mRequest.params[index]); }
    Float32 Float(int index) const
    {
        const UInt32 bits = Number(index);
        Float32 value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    template <typename T>
    T Pointer(int index) const
    {
        return reinterpret_cast<T>(mRequest.params[index]);
    }

private:
    const ComponentParameters& mRequest;
};

// The lock that serialises the opening of instances across the whole process.
class ComponentInitLocker {
public:
    ComponentInitLocker();
    ~ComponentInitLocker();
    ComponentInitLocker(const ComponentInitLocker&) = delete;
    ComponentInitLocker& operator=(const ComponentInitLocker&) = delete;
};

// Called from a catch block: memory exhaustion is memFullErr, a thrown 32-bit
// status is returned as it is, a thrown 16-bit code sign-extended, anything
// else -1.
ComponentResult ComponentResultFromCurrentException() noexcept;

// The open request's instance word; throws paramErr for a short record or a
// null instance.
ComponentInstance ComponentOpenRequestInstance(const ComponentParameters& request);

template <class Class>
class ComponentEntryPoint {
public:
    static ComponentResult Dispatch(ComponentParameters* params, Class* obj)
    {
        try {
            if (params == nullptr)
                return paramErr;
            if (params->what == kComponentOpenSelect)
                return Open(*params);
            return Class::ComponentEntryDispatch(params, obj);
        } catch (...) {
            // The open lock, when held, was released as the exception left Open.
            return ComponentResultFromCurrentException();
        }
    }

private:
    static ComponentResult Open(const ComponentParameters& params)
    {
        ComponentInitLocker lock;
        ComponentInstance instance = ComponentOpenRequestInstance(params);
        std::unique_ptr<Class> opened(new Class(instance));
        opened->PostConstructor();
        SetComponentInstanceStorage(instance, reinterpret_cast<Handle>(opened.release()));
        return noErr;
    }
};
