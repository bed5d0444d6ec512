// The base of every Audio Unit: scopes and elements with their parameter
// store, the property machinery (info, get and set, each with its checks and
// codes), initialisation, reset, rendering with the host's scheduled parameter
// changes, the saved state, and the dispatcher that turns requests into calls
// of the virtual operations below.
#pragma once

#include "AUScopeElement.h"
#include "AudioUnitInterface.h"
#include "ComponentBase.h"

#include <vector>

class AUBase : public ComponentBase {
public:
    AUBase(AudioComponentInstance inInstance, UInt32 numInputElements, UInt32 numOutputElements,
           UInt32 numGroupElements = 0);
    ~AUBase() override;

    // Creates the elements; uninitialises before destruction.
    void PostConstructor() override;
    void PreDestructor() override;

    // Makes the global element 0 and the busses, once.
    void CreateElements();
    virtual AUElement* CreateElement(AudioUnitScope scope, AudioUnitElement element);

    // ---- Lifecycle
    // Initialize runs only on an uninitialised unit; on success the unit's
    // buffers are made and it counts as initialised. When the buffers or
    // anything Initialize makes cannot be had, the unit is left uninitialised,
    // with nothing of the attempt kept, and may be initialised again.
    OSStatus DoInitialize();
    // Uninitialises; the steps of ramps carried from earlier calls go too.
    void DoCleanup();
    // The host's reset: carried ramp steps are dropped, then Reset.
    OSStatus DoReset(AudioUnitScope inScope, AudioUnitElement inElement);
    virtual OSStatus Initialize();
    virtual void Cleanup();
    virtual OSStatus Reset(AudioUnitScope inScope, AudioUnitElement inElement);
    bool IsInitialized() const { return mInitialized; }

    // ---- Properties
    virtual OSStatus DispatchGetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                             AudioUnitElement inElement, UInt32& outDataSize, Boolean& outWritable);
    // outData has room for the size that DispatchGetPropertyInfo gave.
    virtual OSStatus DispatchGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                         void* outData);
    virtual OSStatus DispatchSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                         const void* inData, UInt32 inDataSize);
    // The properties a subclass adds; the base has none beyond those it dispatches.
    virtual OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                     UInt32& outDataSize, Boolean& outWritable);
    virtual OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                 void* outData);
    virtual OSStatus SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                 const void* inData, UInt32 inDataSize);

    OSStatus AddPropertyListener(AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc, void* inRefCon);
    // Removes the listeners of inID with inProc, and also inRefCon when given.
    OSStatus RemovePropertyListener(AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc, void* inRefCon,
                                    bool refConSpecified);
    void PropertyChanged(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement);

    // ---- Parameters
    // The ids of the scope's element with the most parameters.
    virtual OSStatus GetParameterList(AudioUnitScope inScope, AudioUnitParameterID* outParameterList,
                                      UInt32& outNumParameters);
    virtual OSStatus GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                      AudioUnitParameterInfo& outParameterInfo);
    virtual OSStatus GetParameterValueStrings(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                              CFArrayRef* outStrings);
    virtual OSStatus GetParameter(AudioUnitParameterID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                  AudioUnitParameterValue& outValue);
    // The buffer offset is not used: a set takes effect at once. Hosts that
    // want an offset schedule the change.
    virtual OSStatus SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                  AudioUnitParameterValue inValue, UInt32 inBufferOffsetInFrames);
    // Checks every event first and schedules none when one is bad. A new
    // event for a parameter replaces what is left of an earlier call's ramp
    // of it: hosts that ramp over several calls schedule the ramp again in
    // each, with a negative start.
    virtual OSStatus ScheduleParameter(const AudioUnitParameterEvent* inParameterEvent, UInt32 inNumEvents);
    // Sets cfNameString (not retained for the host unless inShouldRelease), the
    // HasCFNameString flag and the UTF-8 name in the record's name field.
    static void FillInParameterName(AudioUnitParameterInfo& ioInfo, CFStringRef inName, bool inShouldRelease);

    // ---- Fixed answers
    virtual Float64 GetLatency();
    virtual Float64 GetTailTime();
    virtual bool SupportsTail();

    // ---- Streams
    virtual bool ValidFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                             const AudioStreamBasicDescription& inNewFormat);
    virtual bool StreamFormatWritable(AudioUnitScope inScope, AudioUnitElement inElement);
    virtual OSStatus ChangeStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                                        const AudioStreamBasicDescription& inPrevFormat,
                                        const AudioStreamBasicDescription& inNewFormat);
    // The global scope answers with the output bus 0.
    const AudioStreamBasicDescription& GetStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement);
    UInt32 GetMaxFramesPerSlice() const { return mMaxFramesPerSlice; }
    // The largest slice and channel count per bus a host may set; a larger
    // one, or a slice of 0, is refused when it is set and the unit keeps what
    // it had, so no buffer is ever sized from a number no allocation can
    // meet. Unbounded until the unit says otherwise.
    void SetRequestLimits(UInt32 maxFramesPerSlice, UInt32 maxChannelsPerBus);

    // ---- Rendering
    OSStatus DoRender(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp, UInt32 inBusNumber,
                      UInt32 inNumberFrames, AudioBufferList& ioData);
    // Renders into the output bus's current buffer list.
    virtual OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                            UInt32 inNumberFrames);
    bool HasScheduledParameters() const { return !mScheduledChanges.empty(); }
    // Splits the call at the offsets of the scheduled changes: each change is
    // made, then ProcessScheduledSlice renders up to the next offset. At least
    // one slice is rendered, also for 0 frames; immediate changes at or beyond
    // the end are made after the last slice. The steps of a ramp that lie at
    // or beyond the end are not made: they carry over to the next calls.
    OSStatus ProcessForScheduledParams(UInt32 inFramesToProcess, void* inUserData);
    virtual OSStatus ProcessScheduledSlice(void* inUserData, UInt32 inStartFrameInBuffer, UInt32 inSliceFramesToProcess,
                                           UInt32 inTotalBufferFrames);
    // Makes every change scheduled for this call now, in offset order, as
    // ProcessForScheduledParams would without the slicing.
    void ApplyScheduledParameters(UInt32 inFramesToProcess);

    // ---- Saved state
    virtual OSStatus SaveState(CFPropertyListRef* outData);
    virtual OSStatus RestoreState(CFPropertyListRef inData);

    // ---- Scopes and elements
    // Throws kAudioUnitErr_InvalidScope for a scope above the part scope.
    AUScope& GetScope(AudioUnitScope inScope);
    AUScope& Inputs() { return mScopes[kAudioUnitScope_Input]; }
    AUScope& Outputs() { return mScopes[kAudioUnitScope_Output]; }
    AUElement* Globals() { return mScopes[kAudioUnitScope_Global].GetElement(0); }
    AUInputElement* GetInput(AudioUnitElement inElement);
    AUOutputElement* GetOutput(AudioUnitElement inElement);
    // Null when the scope has no such element; throws for an invalid scope.
    AUElement* GetElement(AudioUnitScope inScope, AudioUnitElement inElement);
    AUElement* SafeGetElement(AudioUnitScope inScope, AudioUnitElement inElement);

    static ComponentResult ComponentEntryDispatch(ComponentParameters* params, AUBase* This);

protected:
    // Deliberately fixed: a render call may hold this many scheduled changes
    // (a ramp counts twice, and the steps carried from earlier calls count). Room is made when the unit is constructed, so
    // scheduling on the render thread never allocates.
    static constexpr std::size_t kMaxScheduledChanges = 1024;

private:
    struct PropertyListener {
        AudioUnitPropertyID propertyID;
        AudioUnitPropertyListenerProc proc;
        void* refCon;
    };
    struct ScheduledChange {
        UInt32 offset;
        AudioUnitScope scope;
        AudioUnitElement element;
        AudioUnitParameterID parameter;
        AudioUnitParameterValue value;
        bool rampStep;    // kept for a later call when it lies beyond this one
        bool fromEarlier; // carried over from an earlier call
    };

    void ApplyScheduledChange(const ScheduledChange& change);
    void DropCarriedSteps();
    void ReleaseBuffers();
    void InsertScheduledChange(const ScheduledChange& change);
    // Forgets the changes of a call of inFramesToProcess frames and moves the
    // ramp steps beyond it to the next call's offsets.
    void EndScheduledCall(UInt32 inFramesToProcess);
    void RestoreElementNames(plist_t names);
    plist_t SaveElementNames();
    void SetPresentPreset(SInt32 number, CFStringRef name);

    static constexpr int kNumScopes = 5;
    AUScope mScopes[kNumScopes];
    UInt32 mInitNumInputEls;
    UInt32 mInitNumOutputEls;
    UInt32 mInitNumGroupEls;
    bool mElementsCreated = false;
    bool mInitialized = false;
    UInt32 mMaxFramesPerSlice = kAUDefaultMaxFramesPerSlice;
    UInt32 mMaxFramesPerSliceLimit = UINT32_MAX;
    UInt32 mMaxChannelsPerBusLimit = UINT32_MAX;
    AUPreset mCurrentPreset;
    std::vector<PropertyListener> mPropertyListeners;
    std::vector<ScheduledChange> mScheduledChanges;
};
