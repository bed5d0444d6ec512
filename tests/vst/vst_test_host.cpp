#include "vst_test_host.h"

namespace vsttest {

std::vector<HostCall> hostCalls;
VstIntPtr hostVersion = 2400;

VstIntPtr VST_CALLBACK recordingHost(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                     float opt)
{
    hostCalls.push_back({effect, opcode, index, value, ptr, opt});
    return opcode == audioMasterVersion ? hostVersion : 0;
}

} // namespace vsttest
