// The root of every component object: its instance, its registration and the
// three requests that every component answers (close, version, can do).
#pragma once

#include "AudioUnitInterface.h"
#include "Components.h"

class ComponentBase {
public:
    explicit ComponentBase(AudioComponentInstance inInstance);
    virtual ~ComponentBase();
    ComponentBase(const ComponentBase&) = delete;
    ComponentBase& operator=(const ComponentBase&) = delete;

    // After the most derived constructor has run, and before the destructors.
    virtual void PostConstructor();
    virtual void PreDestructor();

    virtual ComponentResult Version();

    AudioComponentInstance GetComponentInstance() const { return mComponentInstance; }
    // The registration the host opened this instance under.
    AudioComponentDescription GetComponentDescription() const;

    // Close, version and can-do; any other selector is badComponentSelector.
    static ComponentResult ComponentEntryDispatch(ComponentParameters* params, ComponentBase* This);

protected:
    AudioComponentInstance mComponentInstance;
};
