#include "factory.h"

#include "class_ids.h"
#include "controller.h"
#include "processor.h"

#include "core/identity.h"

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/vsttypes.h"

#include <cstring>
#include <new>

namespace ostrelline::vst3 {

using namespace Steinberg;

namespace {

struct ClassEntry {
    const ClassId& id;
    const char* category;
    const char* subCategories; // where hosts file it in their menus
    FUnknown* (*create)(void*);
};

const ClassEntry kClasses[] = {
    {kProcessorClassId, kVstAudioEffectClass, "Fx|EQ", &Processor::create},
    {kControllerClassId, kVstComponentControllerClass, "", &Controller::create},
};
constexpr int32 kClassCount = static_cast<int32>(sizeof kClasses / sizeof kClasses[0]);

template <std::size_t N>
void copyText(char8 (&to)[N], const char* text)
{
    std::size_t i = 0;
    for (; i + 1 < N && text[i] != '\0'; ++i)
        to[i] = text[i];
    for (; i < N; ++i)
        to[i] = '\0';
}

class Factory : public IPluginFactory2 {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) SMTG_OVERRIDE
    {
        if (obj == nullptr)
            return kInvalidArgument;
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory::iid)
            || FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid)) {
            *obj = static_cast<IPluginFactory2*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // Lives as long as the module: counting would only decide when not to
    // delete a static object.
    uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) SMTG_OVERRIDE
    {
        if (info == nullptr)
            return kInvalidArgument;
        *info = PFactoryInfo();
        copyText(info->vendor, core::kVendorName);
        info->flags = PFactoryInfo::kNoFlags;
        return kResultOk;
    }

    int32 PLUGIN_API countClasses() SMTG_OVERRIDE { return kClassCount; }

    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) SMTG_OVERRIDE
    {
        PClassInfo2 full;
        const tresult result = getClassInfo2(index, &full);
        if (result != kResultOk || info == nullptr)
            return result == kResultOk ? kInvalidArgument : result;
        *info = PClassInfo();
        std::memcpy(info->cid, full.cid, sizeof info->cid);
        info->cardinality = full.cardinality;
        copyText(info->category, full.category);
        copyText(info->name, full.name);
        return kResultOk;
    }

    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) SMTG_OVERRIDE
    {
        if (info == nullptr || index < 0 || index >= kClassCount)
            return kInvalidArgument;
        const ClassEntry& entry = kClasses[index];
        *info = PClassInfo2();
        toFuid(entry.id).toTUID(info->cid);
        info->cardinality = PClassInfo::kManyInstances;
        copyText(info->category, entry.category);
        copyText(info->name, core::kEffectName);
        // The two halves talk only through the host, so it may run them apart.
        info->classFlags = Vst::kDistributable;
        copyText(info->subCategories, entry.subCategories);
        copyText(info->vendor, core::kVendorName);
        copyText(info->version, core::kVersionText);
        copyText(info->sdkVersion, kVstVersionString);
        return kResultOk;
    }

    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) SMTG_OVERRIDE
    {
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        if (cid == nullptr || iid == nullptr)
            return kInvalidArgument;
        for (const ClassEntry& entry : kClasses) {
            if (!FUnknownPrivate::iidEqual(toFuid(entry.id).toTUID(), cid))
                continue;
            FUnknown* instance = nullptr;
            try {
                instance = entry.create(nullptr);
            } catch (...) {
                return kOutOfMemory;
            }
            // The creation's reference goes once the host holds its own.
            const tresult result = instance->queryInterface(reinterpret_cast<const char*>(iid), obj);
            instance->release();
            return result;
        }
        return kNoInterface;
    }
};

} // namespace

IPluginFactory* pluginFactory()
{
    static Factory factory;
    return &factory;
}

} // namespace ostrelline::vst3
