// Where hosts look first: the folder of the running program, as a path that
// ends in a separator ("" when the system does not say).
#pragma once

#include <string>

namespace ostrelline::loader {

std::string programFolder();

} // namespace ostrelline::loader
