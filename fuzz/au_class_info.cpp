// A class-info restore with any property list: most inputs start from the
// unit's own saved dictionary and then set, replace or remove keys with
// values of any type, "data" byte strings included (both random bytes and
// records whose counts, scopes and ids disagree with their length); some are
// not dictionaries at all. Afterwards the unit must still save and render.
#include "au_host.h"
#include "fuzz_input.h"

#include <cstdlib>
#include <string>
#include <vector>

using autest::Unit;

namespace {

const char* const kKeys[] = {"version", "type",         "subtype", "manufacturer",   "data",
                             "name",    "element-name", "part",    "render-quality", "cpu-load"};

std::string text(FuzzInput& input)
{
    std::string value(input.take<std::uint8_t>() % 24, '\0');
    input.takeBytes(value.data(), value.size());
    for (char& c : value)
        if (c == '\0')
            c = 'x';
    return value;
}

void putBigEndian(std::vector<char>& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>(value >> shift));
}

plist_t dataRecord(FuzzInput& input)
{
    std::vector<char> bytes;
    const int records = input.take<std::uint8_t>() % 4;
    for (int r = 0; r < records; ++r) {
        putBigEndian(bytes, input.number()); // scope
        putBigEndian(bytes, input.number()); // element
        const std::uint32_t count = input.number();
        putBigEndian(bytes, count);
        for (std::uint32_t i = 0; i < count && i < 8; ++i) {
            putBigEndian(bytes, input.number());
            putBigEndian(bytes, input.take<std::uint32_t>());
        }
    }
    const std::size_t cut = input.take<std::uint8_t>();
    if (cut < bytes.size() && cut % 3 == 0)
        bytes.resize(cut);
    return plist_new_data(bytes.data(), bytes.size());
}

plist_t value(FuzzInput& input, int depth)
{
    switch (input.take<std::uint8_t>() % (depth > 2 ? 6 : 8)) {
    case 0:
        return plist_new_uint(input.take<std::uint8_t>() % 2 ? input.take<std::uint64_t>() : input.number());
    case 1:
        return plist_new_real(input.take<double>());
    case 2:
        return plist_new_string(text(input).c_str());
    case 3: {
        std::vector<char> bytes(input.take<std::uint8_t>());
        bytes.resize(input.takeBytes(bytes.data(), bytes.size()));
        return plist_new_data(bytes.data(), bytes.size());
    }
    case 4:
        return dataRecord(input);
    case 5:
        return plist_new_bool(input.take<std::uint8_t>() % 2);
    case 6: {
        plist_t array = plist_new_array();
        for (int n = input.take<std::uint8_t>() % 4; n > 0; --n)
            plist_array_append_item(array, value(input, depth + 1));
        return array;
    }
    default: {
        plist_t dictionary = plist_new_dict();
        for (int n = input.take<std::uint8_t>() % 4; n > 0; --n) {
            const std::string key = input.take<std::uint8_t>() % 2 ? std::to_string(input.number()) : text(input);
            plist_dict_set_item(dictionary, key.c_str(), value(input, depth + 1));
        }
        return dictionary;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (autest::FindBundle() == nullptr)
        std::abort();
    FuzzInput input(data, size);
    autest::Unit unit;
    if (!unit)
        std::abort();
    const bool initialised = input.take<std::uint8_t>() % 2 == 0;
    if (initialised && unit.Configure(44100.0, 2, 64) != noErr)
        std::abort();

    plist_t state;
    if (input.take<std::uint8_t>() % 8 == 0) {
        state = value(input, 0);
    } else {
        CFPropertyListRef saved = unit.SaveState();
        if (saved == nullptr)
            std::abort();
        state = plist_copy(CFPropertyListGetPlist(saved));
        CFRelease(saved);
        for (int edits = input.take<std::uint8_t>() % 6; edits > 0; --edits) {
            const std::uint8_t choice = input.take<std::uint8_t>();
            const std::string key = choice % 4 == 0 ? text(input) : kKeys[choice % 10];
            if (choice % 5 == 0)
                plist_dict_remove_item(state, key.c_str());
            else
                plist_dict_set_item(state, key.c_str(), choice % 3 == 0 ? dataRecord(input) : value(input, 1));
        }
    }
    CFPropertyListRef restored = CFPropertyListCreateWithPlist(state);
    unit.RestoreState(restored);
    CFRelease(restored);

    CFPropertyListRef again = unit.SaveState();
    if (again == nullptr)
        std::abort();
    CFRelease(again);
    if (initialised) {
        float in[64] = {}, outLeft[64], outRight[64];
        if (unit.RenderChannels({in, in}, {outLeft, outRight}, 64) != noErr)
            std::abort();
    }
    return 0;
}
