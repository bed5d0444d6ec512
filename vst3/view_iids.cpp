// The identifiers of the editor's interfaces, which the SDK declares and the
// package defines nowhere: the plug-in's view and its content scale, the
// host's frame, and on Linux the host's run loop and its two handlers. The
// plug-in and the test host both link them from here.
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

namespace Steinberg {
DEF_CLASS_IID(IPlugView)
DEF_CLASS_IID(IPlugFrame)
DEF_CLASS_IID(IPlugViewContentScaleSupport)
#if SMTG_OS_LINUX
namespace Linux {
DEF_CLASS_IID(IRunLoop)
DEF_CLASS_IID(ITimerHandler)
DEF_CLASS_IID(IEventHandler)
} // namespace Linux
#endif
} // namespace Steinberg
