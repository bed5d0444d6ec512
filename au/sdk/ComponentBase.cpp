#include "ComponentBase.h"

#include <memory>

ComponentBase::ComponentBase(AudioComponentInstance inInstance) : mComponentInstance(inInstance) {}

ComponentBase::~ComponentBase() = default;

void ComponentBase::PostConstructor() {}

void ComponentBase::PreDestructor() {}

ComponentResult ComponentBase::Version()
{
    return 0x00000001;
}

AudioComponentDescription ComponentBase::GetComponentDescription() const
{
    return mComponentInstance->description;
}

ComponentResult ComponentBase::ComponentEntryDispatch(ComponentParameters* params, ComponentBase* This)
{
    if (This == nullptr)
        return badComponentInstance;
    switch (params->what) {
    case kComponentCloseSelect: {
        std::unique_ptr<ComponentBase> closing(This);
        closing->PreDestructor();
        return noErr;
    }
    case kComponentVersionSelect:
        return This->Version();
    case kComponentCanDoSelect: {
        const ComponentRequestArguments arguments(*params, 1);
        switch (arguments.Selector(0)) {
        case kComponentOpenSelect:
        case kComponentCloseSelect:
        case kComponentCanDoSelect:
        case kComponentVersionSelect:
            return 1;
        default:
            return 0;
        }
    }
    default:
        return badComponentSelector;
    }
}
