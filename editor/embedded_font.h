// The editor's font, DejaVu Sans from Debian's fonts-dejavu-core, built into
// the binary (editor/CMakeLists.txt writes its bytes at configure time).
#pragma once

namespace ostrelline::editor {

extern const unsigned char kEmbeddedFont[];
extern const unsigned long kEmbeddedFontSize;

} // namespace ostrelline::editor
