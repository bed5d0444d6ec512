// The deliverables of this build, each loaded once per test program by the
// path the build gave it: the VST 3 module inside its bundle, and the VST 2
// plug-in it is held to.
#pragma once

#include "loader/library.h"
#include "loader/vst3.h"

namespace vst3test {

inline const ostrelline::loader::Vst3Module& vst3Module()
{
    static ostrelline::loader::Vst3Module module(OSTRELLINE_VST3_PATH);
    return module;
}

inline const ostrelline::loader::Library& vst2Library()
{
    static ostrelline::loader::Library library(OSTRELLINE_VST2_PATH);
    return library;
}

} // namespace vst3test
