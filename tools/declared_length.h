// How many frames a sound file's header says it holds, read from the header
// itself. libsndfile shortens its own count to what the file can hold when a
// data chunk runs past the end, so a cut-off file would otherwise look whole.
#pragma once

#include <sndfile.h>

#include <optional>
#include <string>

namespace ostrelline::tool {

// For uncompressed WAV, RF64, W64, AIFF, AU and CAF files, the frames their
// data chunk (or AIFF's COMM chunk) declares; nothing for other containers,
// for encodings whose frame size is not fixed and for headers that say the
// length is unknown (a stream's placeholder).
std::optional<sf_count_t> declaredFrames(const std::string& path, int format, int channels);

// Bytes of one sample of the encoding in format, 0 where it varies.
int bytesPerSample(int format);

} // namespace ostrelline::tool
