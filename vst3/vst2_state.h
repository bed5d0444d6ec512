// The VST 2 plug-in's saved state in the form a host hands it to the VST 3
// plug-in that replaces it: the whole bank or program record the host kept
// for the VST 2 plug-in, optionally after the host's own 16-byte 'VstW'
// header. All big-endian:
//
//   'VstW' header (optional): 'VstW', size 8, version 1, bypass flag
//   bank 'FBCh':   'CcnK', byte size, 'FBCh', version, unique id, plug-in
//                  version, program count, [version >= 1: current program,
//                  124 reserved bytes], chunk size, chunk
//   program 'FPCh': 'CcnK', byte size, 'FPCh', version, unique id, plug-in
//                  version, parameter count, name (28 bytes), chunk size, chunk
//
// The chunk is the VST 2 plug-in's own: the 16 bytes of core/state.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrelline::vst3 {

// Whether the bytes begin as one of the forms above (and not as our own
// 16-byte state, whose first value would have to be about 1.6e7 to look so).
bool looksLikeVst2State(const unsigned char* bytes, std::size_t size);

// The chunk inside, when the bytes are a whole record of the VST 2 plug-in
// with this unique id; nullptr, and nothing to read, for anything else: a
// record cut short, another plug-in's, a bank of parameter lists.
const unsigned char* findVst2Chunk(const unsigned char* bytes, std::size_t size, std::int32_t uniqueId,
                                   std::size_t& chunkSize);

} // namespace ostrelline::vst3
