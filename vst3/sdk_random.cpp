// The SDK makes FObject's class ID at load time; on Linux it does so with
// srand(its own address) and sixteen rand() calls. That would reseed the
// host's C runtime generator whenever the module is loaded, and the noise
// words of every plug-in instance created after it, ours and any VST 2 one,
// come from that generator. Its ID source file is compiled with srand and
// rand renamed to these, a generator of its own (splitmix64): the ID is as
// unique as the SDK meant it to be, and the host's sequence is left alone.
#include <cstdint>

namespace {

std::uint64_t sdkState = 0;

} // namespace

extern "C" void ostrelline_sdk_srand(unsigned seed)
{
    sdkState = seed;
}

extern "C" int ostrelline_sdk_rand()
{
    sdkState += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = sdkState;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<int>(z >> 33);
}
