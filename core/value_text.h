// A parameter value as the text a host's generic panel shows, and back.
//
// The text is the one the VST 2 panel has always shown: the integer digits,
// a point and as many fractional digits as fit into eight characters, cut
// off, never rounded, from the exact binary value. So the float nearest 0.9
// reads 0.899999, 0.5 reads 0.500000 and -0.25 reads -0.25000. Every format
// shows the same text for the same value.
#pragma once

#include <cstddef>

namespace ostrelline::core {

inline constexpr int kValueTextLength = 8;

// Writes kValueTextLength characters and a terminator. Magnitudes whose
// integer digits do not fit (infinities too) read "huge" or "-huge", a NaN
// "nan".
void formatValue(float value, char (&text)[kValueTextLength + 1]);

// Reads what a user types into a host's field: optional blanks, an optional
// sign, digits with at most one decimal point (a comma counts as one), then
// optional blanks; the decimal point is the same whatever the host's locale.
// False, and value untouched, for anything else. The value is not clamped.
bool parseValue(const char* text, float& value);

} // namespace ostrelline::core
