// The tool's jobs, each taking the arguments after its name. They return the
// exit status and report failures by throwing ToolError.
#pragma once

#include "tools/arguments.h"

namespace ostrelline::tool {

int runRender(Arguments& arguments);
int runResponse(Arguments& arguments);
int runPreset(Arguments& arguments);
int runInfo(Arguments& arguments);

extern const char* const kRenderHelp;
extern const char* const kResponseHelp;
extern const char* const kPresetHelp;
extern const char* const kInfoHelp;
// The project's version, as the build gives it.
extern const char* const kToolVersion;

} // namespace ostrelline::tool
