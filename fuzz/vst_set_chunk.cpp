// effSetChunk with any bytes and any stated size, as a host restoring a
// damaged project does. The block lies in an allocation of exactly its size
// (or of the stated size, up to 64 KiB, when the host states more), so any
// read past what the host handed over is caught. Afterwards every value must
// be usable: a number from 0 to 1, saved again unchanged, audio finite.
#include "../tests/reliability/signals.h"
#include "vst_host.h"
#include "fuzz_input.h"

#include <cmath>
#include <cstdlib>
#include <memory>

using vsttest::VstInstance;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ostrelline::loader::Vst2Library& library = vsttest::vstLibrary();
    if (!library.loaded())
        std::abort();
    FuzzInput input(data, size);
    const std::uint8_t mode = input.take<std::uint8_t>();
    vst::VstIntPtr stated = 0;
    if (mode & 1)
        stated = input.take<vst::VstIntPtr>();
    const std::size_t length = input.remaining();
    if (!(mode & 1))
        stated = static_cast<vst::VstIntPtr>(length);
    std::size_t capacity = length;
    if (stated > static_cast<vst::VstIntPtr>(length))
        capacity = static_cast<std::size_t>(stated < 65536 ? stated : 65536);
    auto block = std::make_unique<std::uint8_t[]>(capacity);
    input.takeBytes(block.get(), length);

    VstInstance instance(library);
    instance.restore(block.get(), stated, (mode & 2) != 0);
    for (int i = 0; i < 4; ++i) {
        const float value = instance.getParameter(i);
        if (!(value >= 0.0f && value <= 1.0f))
            std::abort();
    }
    const std::vector<unsigned char> saved = instance.chunk();
    if (saved.size() != 16)
        std::abort();
    VstInstance second(library);
    second.restore(saved.data(), 16);
    if (second.chunk() != saved)
        std::abort();

    float left[32], right[32], outLeft[32], outRight[32];
    reliability::SignalSource noise(reliability::Signal::noise);
    noise.fill(left, 32);
    noise.fill(right, 32);
    instance.process(left, right, outLeft, outRight, 32);
    for (int i = 0; i < 32; ++i)
        if (!std::isfinite(outLeft[i]) || !std::isfinite(outRight[i]))
            std::abort();
    return 0;
}
