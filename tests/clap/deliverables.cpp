#include "deliverables.h"

namespace ostrelline::testing {

const loader::ClapLibrary& clapLibrary()
{
    static const loader::ClapLibrary library(OSTRELLINE_CLAP_PATH);
    return library;
}

} // namespace ostrelline::testing
