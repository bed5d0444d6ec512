// The dispatcher and the other entry points of the AEffect record with any
// opcode, index, value and option, in any order, on one instance per input.
// ptr is always a large zeroed buffer (some opcodes write into it or read a
// text from it); the two speaker-arrangement opcodes also take value as a
// pointer, so they get one into the same buffer. effClose is left to the end
// of each input: the instance must survive everything before it.
#include "vst_host.h"
#include "fuzz_input.h"

#include <cstdlib>
#include <cstring>

using vsttest::VstInstance;

namespace {

constexpr std::size_t kBufferSize = 1 << 16;
alignas(16) unsigned char buffer[kBufferSize];
constexpr vst::VstInt32 kMaxFrames = 256;
float floatsIn[2][kMaxFrames], floatsOut[2][kMaxFrames];
double doublesIn[2][kMaxFrames], doublesOut[2][kMaxFrames];

template <typename Sample>
void fillFrom(FuzzInput& input, Sample (&channels)[2][kMaxFrames], vst::VstInt32 frames)
{
    for (auto& channel : channels)
        for (vst::VstInt32 i = 0; i < frames; ++i)
            channel[i] = input.take<Sample>();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ostrelline::loader::Vst2Library& library = vsttest::vstLibrary();
    if (!library.loaded())
        std::abort();
    std::memset(buffer, 0, sizeof buffer);
    FuzzInput input(data, size);
    VstInstance instance(library);
    vst::AEffect* effect = instance.effect();
    while (!input.empty()) {
        switch (input.take<std::uint8_t>() % 7) {
        case 0:
        case 1: {
            const bool known = input.take<std::uint8_t>() % 4 != 0;
            const vst::VstInt32 opcode =
                known ? static_cast<vst::VstInt32>(input.take<std::uint8_t>() % 80) : input.take<vst::VstInt32>();
            const vst::VstInt32 index = static_cast<vst::VstInt32>(input.number() - 4u);
            vst::VstIntPtr value = input.take<std::uint8_t>() % 2 ? input.take<vst::VstIntPtr>()
                                                                  : static_cast<vst::VstIntPtr>(input.number());
            const float opt = input.take<float>();
            if (opcode == vst::effClose)
                break;
            if (opcode == vst::effSetSpeakerArrangement || opcode == vst::effGetSpeakerArrangement)
                value = reinterpret_cast<vst::VstIntPtr>(buffer + kBufferSize / 2);
            instance.dispatch(opcode, index, value, buffer, opt);
            buffer[kBufferSize - 1] = 0; // texts read from the buffer stay terminated
            break;
        }
        case 2:
            effect->setParameter(effect, static_cast<vst::VstInt32>(input.number() - 4u), input.take<float>());
            break;
        case 3:
            effect->getParameter(effect, input.take<vst::VstInt32>());
            break;
        case 4: {
            const vst::VstInt32 frames = input.take<std::uint8_t>() % (kMaxFrames + 1);
            fillFrom(input, floatsIn, frames);
            float* inputs[2] = {floatsIn[0], floatsIn[1]};
            float* outputs[2] = {floatsOut[0], floatsOut[1]};
            effect->processReplacing(effect, inputs, outputs, frames);
            break;
        }
        case 5: {
            const vst::VstInt32 frames = input.take<std::uint8_t>() % (kMaxFrames + 1);
            fillFrom(input, doublesIn, frames);
            double* inputs[2] = {doublesIn[0], doublesIn[1]};
            double* outputs[2] = {doublesOut[0], doublesOut[1]};
            effect->processDoubleReplacing(effect, inputs, outputs, frames);
            break;
        }
        case 6: {
            // A text for the next opcode that reads one (names, canDo, string to parameter).
            const std::size_t length = input.take<std::uint8_t>();
            const std::size_t copied = input.takeBytes(buffer, length);
            buffer[copied] = 0;
            break;
        }
        }
    }
    return 0;
}
