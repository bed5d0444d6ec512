// Who the effect is, for every format's host: the names and the one version,
// which comes from the project's version in the top-level CMakeLists.txt.
#pragma once

#include <cstdint>

namespace ostrelline::core {

inline constexpr const char* kEffectName = "Ostrelline";
inline constexpr const char* kVendorName = "kestrabyte";
inline constexpr const char* kProductName = "kestrabyte Ostrelline";

// The LV2 plug-in's URI: hosts save projects against it, so it never changes
// while the ports stay as they are.
inline constexpr const char* kLv2Uri = "https://kestrabyte.com/plugins/ostrelline";

// The VST 2 unique ID, 'trvx'. The VST 3 class IDs are derived from it, so
// hosts can swap one plug-in for the other in a project.
inline constexpr std::int32_t kVst2UniqueId = 0x74727678;

inline constexpr int kVersionMajor = OSTRELLINE_VERSION_MAJOR;
inline constexpr int kVersionMinor = OSTRELLINE_VERSION_MINOR;
inline constexpr int kVersionPatch = OSTRELLINE_VERSION_PATCH;
// "1.0.0"
inline constexpr const char* kVersionText = OSTRELLINE_VERSION_TEXT;

} // namespace ostrelline::core
