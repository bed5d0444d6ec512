// The VST 2 deliverable of this build, loaded by path and driven through the
// AEffect record, as the reference the LV2 plug-in's samples are held to.
#pragma once

#include "loader/library.h"
#include "vst/interface/aeffect.h"

#include <string>

namespace lv2test {

class Vst2Reference {
public:
    // Opened, set to the rate and resumed; the instance draws its words from
    // rand() here, as VST 2 instances do on construction.
    Vst2Reference(const ostrelline::loader::Library& library, float sampleRate);
    ~Vst2Reference();
    Vst2Reference(const Vst2Reference&) = delete;
    Vst2Reference& operator=(const Vst2Reference&) = delete;

    explicit operator bool() const { return effect_ != nullptr; }
    void setParameter(int index, float value);
    void process(const float* left, const float* right, float* outLeft, float* outRight, int frames);

private:
    vst::AEffect* effect_ = nullptr;
};

} // namespace lv2test
