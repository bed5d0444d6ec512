// The plug-in side of the VST 2.4 interface, first level: owns the AEffect
// record a host sees, turns the host's dispatcher opcodes and function-pointer
// calls into virtual calls on the effect object, and gives every operation an
// answer that a plug-in without that feature would give. A plug-in derives
// from AudioEffectX (audioeffectx.h), overrides what it has and hands fixed
// values to the setters from its constructor.
//
// Nothing here knows what the plug-in does.
#pragma once

#include "aeffect.h"

namespace vst {

class AudioEffect {
public:
    // numPrograms and numParams are published in the record as given.
    AudioEffect(AudioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // Every opcode but effClose, which the record's dispatch function handles
    // itself: it passes it here, then deletes the object and answers 1.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(VstInt32 size) { blockSize = size; }

    // The deprecated accumulating call; a plug-in that only replaces leaves
    // the outputs as they are.
    virtual void process(float** inputs, float** outputs, VstInt32 sampleFrames);
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
    virtual void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames);

    virtual void setParameter(VstInt32 index, float value);
    virtual float getParameter(VstInt32 index);

    // Reached only for 0 <= program < numPrograms.
    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual VstInt32 getProgram() { return curProgram; }
    // The text operations are reached only with a non-null text.
    virtual void setProgramName(char* name);
    virtual void getProgramName(char* name);
    virtual void getParameterLabel(VstInt32 index, char* label);
    virtual void getParameterDisplay(VstInt32 index, char* text);
    virtual void getParameterName(VstInt32 index, char* text);

    // Used only when the plug-in declares programsAreChunks. The block stays
    // the plug-in's: the host reads it and never frees it.
    virtual VstInt32 getChunk(void** data, bool isPreset);
    virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset);

    void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    void setNumInputs(VstInt32 count) { cEffect.numInputs = count; }
    void setNumOutputs(VstInt32 count) { cEffect.numOutputs = count; }
    void setInitialDelay(VstInt32 frames) { cEffect.initialDelay = frames; }
    void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    void canDoubleReplacing(bool state = true) { setFlag(effFlagsCanDoubleReplacing, state); }
    void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }

    float getSampleRate() const { return sampleRate; }
    VstInt32 getBlockSize() const { return blockSize; }
    AEffect* getAeffect() { return &cEffect; }

protected:
    // 0 when there is no host to ask.
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    AudioMasterCallback audioMaster;
    float sampleRate = 44100.0f; // until the host says otherwise
    VstInt32 blockSize = 1024;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 curProgram = 0;
    AEffect cEffect;

private:
    void setFlag(VstInt32 flag, bool state);
};

// Supplied by the plug-in: a new effect object or null, never an exception.
AudioEffect* createEffectInstance(AudioMasterCallback audioMaster);

} // namespace vst
