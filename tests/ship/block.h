// One block through a plug-in loaded from an unpacked release archive, the
// way a host of its format would run it. Each format's runner lives in its
// own file; ship_host.cpp picks one by the install component's name.
#pragma once

#include <string>
#include <vector>

namespace ship {

inline constexpr int kFrames = 512;
inline constexpr double kSampleRate = 48000.0;

// The same stereo input for every format: a 1 kHz tone at -12 dBFS.
std::vector<float> inputChannel(int channel);

// Empty when the output looks like the input through an equaliser left at
// its defaults (finite, not silent, not blown up); else what is wrong.
std::string checkOutput(const std::vector<float> (&outputs)[2]);

// Each returns an empty text on success, else why it failed.
std::string renderVst2(const std::string& path);
std::string renderAudioUnit(const std::string& bundle);
std::string renderLv2(const std::string& bundle);
std::string renderClap(const std::string& path);
std::string renderVst3(const std::string& bundle);

} // namespace ship
