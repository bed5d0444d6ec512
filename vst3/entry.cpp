// The module's ways in, which the SDK leaves to each plug-in: the factory,
// and the load and unload calls a host makes around it (ModuleEntry and
// ModuleExit on Linux, InitDll and ExitDll on Windows). Nothing is set up
// or torn down there: the factory is one static object.
#include "factory.h"

#include "pluginterfaces/base/fplatform.h"

// exports.def names the exports on Windows, the version script on Linux.
#if defined(_WIN32)
#define OSTRELLINE_EXPORT
#else
#define OSTRELLINE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

OSTRELLINE_EXPORT Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return ostrelline::vst3::pluginFactory();
}

#if defined(_WIN32)
OSTRELLINE_EXPORT bool InitDll()
{
    return true;
}

OSTRELLINE_EXPORT bool ExitDll()
{
    return true;
}
#else
OSTRELLINE_EXPORT bool ModuleEntry(void*)
{
    return true;
}

OSTRELLINE_EXPORT bool ModuleExit()
{
    return true;
}
#endif
}
