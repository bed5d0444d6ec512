// The two text helpers every VST 2.4 plug-in shares with its host's
// expectations: the bounded copy that all texts handed to a host go through,
// and the fixed-width number text a generic control panel shows.
#pragma once

#include "aeffect.h"

namespace vst {

// At most maxLen characters of source into destination, the rest of its first
// maxLen bytes zero-filled, and a terminator at position maxLen: maxLen + 1
// bytes are always written, never more. Hosts hand out buffers of exactly the
// interface's limit plus one, and some compare whole buffers, hence the fill.
// A null pointer on either side, or a negative limit, writes nothing.
void vst_strncpy(char* destination, const char* source, VstInt32 maxLen);

// The value as "[-]integer digits." followed by as many fractional digits as
// fit into maxLen characters, cut off (never rounded), terminated at position
// maxLen: 0.5f gives "0.500000", the float nearest 0.9 "0.899999", -0.25f
// "-0.25000" with maxLen 8. The digits are those of the exact binary value
// (for every limit up to 11), which is why the float nearest 0.9 does not
// show as 0.900000.
// A value whose integer digits alone do not fit (infinities included) shows
// as "huge" or "-huge", and a NaN as "nan". A null text writes nothing.
void float2string(float value, char* text, VstInt32 maxLen);

} // namespace vst
