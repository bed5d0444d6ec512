// The VST 3 module of this build inside its bundle, loaded once per test
// program by the path the build gave it. The VST 2 plug-in it is held to
// comes from the one VST 2 test host (vst_host.h).
#pragma once

#include "loader/vst3.h"

namespace vst3test {

inline const ostrelline::loader::Vst3Module& vst3Module()
{
    static ostrelline::loader::Vst3Module module(OSTRELLINE_VST3_PATH);
    return module;
}

} // namespace vst3test
