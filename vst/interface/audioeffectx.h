// The second level of the plug-in side: the opcodes that VST 2.x added
// (identity strings, capabilities, categories, speaker arrangements, MIDI,
// process control), each with the answer of a plug-in that lacks the feature.
#pragma once

#include "audioeffect.h"

namespace vst {

// Records the host passes by pointer. A plug-in that answers "not given" to
// every query about them never looks inside, so their layouts are not needed.
struct VstEvents;
struct VstPinProperties;
struct VstParameterProperties;
struct VstSpeakerArrangement;
struct VstPatchChunkInfo;

class AudioEffectX : public AudioEffect {
public:
    using AudioEffect::AudioEffect;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // Asks for MIDI events only when the plug-in itself says it takes them.
    void resume() override;

    virtual bool canParameterBeAutomated(VstInt32 index);
    virtual bool string2parameter(VstInt32 index, char* text);
    virtual bool getParameterProperties(VstInt32 index, VstParameterProperties* properties);
    virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text);
    virtual bool beginSetProgram();
    virtual bool endSetProgram();
    virtual VstInt32 beginLoadBank(VstPatchChunkInfo* info);
    virtual VstInt32 beginLoadProgram(VstPatchChunkInfo* info);

    virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties);
    virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties);
    virtual bool setSpeakerArrangement(VstSpeakerArrangement* input, VstSpeakerArrangement* output);
    // Reached only with both locations non-null; the default gives none.
    virtual bool getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output);
    virtual bool setBypass(bool onOff);
    virtual bool setProcessPrecision(VstInt32 precision);
    virtual bool setPanLaw(VstInt32 type, float gain);
    virtual VstInt32 startProcess();
    virtual VstInt32 stopProcess();
    virtual VstIntPtr setTotalSampleToProcess(VstIntPtr value);
    virtual VstInt32 getTailSize();

    // The text operations are reached only with a non-null text.
    virtual bool getEffectName(char* name);
    virtual bool getVendorString(char* text);
    virtual bool getProductString(char* text);
    virtual VstInt32 getVendorVersion();
    virtual VstPlugCategory getPlugCategory();
    virtual VstInt32 getVstVersion();
    // 1 yes, -1 no, 0 do not know. Reached only with a non-null text; the
    // dispatcher answers -1 for a null one.
    virtual VstInt32 canDo(const char* text);
    virtual VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt);

    virtual VstInt32 processEvents(VstEvents* events);
    virtual VstInt32 getNumMidiInputChannels();
    virtual VstInt32 getNumMidiOutputChannels();
    virtual VstInt32 getCurrentMidiProgram(VstInt32 channel, void* program);

protected:
    bool wantEvents(VstInt32 filter = 1);
};

} // namespace vst
