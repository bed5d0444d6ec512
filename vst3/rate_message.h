// What the processor tells the controller through the connection point, as
// the SDK intends the two halves to talk: the sample rate of the set-up, for
// the editor's curve.
#pragma once

namespace ostrelline::vst3 {

inline constexpr const char* kSampleRateMessage = "OstrellineSampleRate";
inline constexpr const char* kSampleRateAttribute = "rate"; // a float attribute, in Hz

} // namespace ostrelline::vst3
