// The saved state: the class-info dictionary a host keeps in its projects and
// in .aupreset files, with its 44-byte big-endian "data" record.
#include "au_test.h"
#include "random_values.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace autest {
namespace {

std::vector<UInt8> BigEndian(std::initializer_list<UInt32> words)
{
    std::vector<UInt8> bytes;
    for (UInt32 w : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<UInt8>(w >> shift));
    return bytes;
}

std::string Base64(const std::vector<UInt8>& bytes)
{
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const UInt32 n = (UInt32{bytes[i]} << 16) | (i + 1 < bytes.size() ? UInt32{bytes[i + 1]} << 8 : 0)
                         | (i + 2 < bytes.size() ? UInt32{bytes[i + 2]} : 0);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

CFPropertyListRef FromXml(const std::string& xml)
{
    CFDataRef data =
        CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(xml.data()), static_cast<CFIndex>(xml.size()));
    CFPropertyListRef list = CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, nullptr);
    CFRelease(data);
    EXPECT_NE(nullptr, list) << xml;
    return list;
}

std::string ToXml(CFPropertyListRef list)
{
    CFDataRef data = CFPropertyListCreateXMLData(nullptr, list);
    std::string xml(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                    static_cast<std::size_t>(CFDataGetLength(data)));
    CFRelease(data);
    return xml;
}

std::string Code(OSType code)
{
    return std::to_string(static_cast<SInt32>(code));
}

// A class-info dictionary as XML, with this component's codes unless told
// otherwise. Keys given as "" are left out.
struct Dictionary {
    std::string version = "<integer>0</integer>";
    std::string type = "<integer>" + Code(Bundle().description.componentType) + "</integer>";
    std::string subtype = "<integer>" + Code(Bundle().description.componentSubType) + "</integer>";
    std::string manufacturer = "<integer>" + Code(Bundle().description.componentManufacturer) + "</integer>";
    std::string data;
    std::string name = "<string>Restored</string>";
    std::string extra;

    Dictionary& Data(const std::vector<UInt8>& bytes)
    {
        data = "<data>" + Base64(bytes) + "</data>";
        return *this;
    }

    std::string Xml() const
    {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
        auto item = [&xml](const char* key, const std::string& value) {
            if (!value.empty())
                xml += std::string("<key>") + key + "</key>" + value;
        };
        item("version", version);
        item("type", type);
        item("subtype", subtype);
        item("manufacturer", manufacturer);
        item("data", data);
        item("name", name);
        xml += extra + "</dict></plist>";
        return xml;
    }
};

std::vector<UInt8> GlobalRecord(std::initializer_list<UInt32> valueBits)
{
    std::vector<UInt32> words{0, 0, static_cast<UInt32>(valueBits.size())};
    UInt32 id = 0;
    for (UInt32 bits : valueBits) {
        words.push_back(id++);
        words.push_back(bits);
    }
    std::vector<UInt8> bytes;
    for (UInt32 w : words) {
        const std::vector<UInt8> b = BigEndian({w});
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    return bytes;
}

std::vector<UInt8> Concat(std::vector<UInt8> a, const std::vector<UInt8>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string PresetName(Unit& unit)
{
    AUPreset preset{};
    EXPECT_EQ(noErr, unit.Get(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, preset));
    const std::string name = CFStringGetText(preset.presetName);
    CFRelease(preset.presetName);
    return name;
}

Parameters Values(Unit& unit)
{
    return {unit.Parameter(0), unit.Parameter(1), unit.Parameter(2), unit.Parameter(3)};
}

plist_t Item(CFPropertyListRef state, const char* key)
{
    return plist_dict_get_item(CFPropertyListGetPlist(state), key);
}

std::vector<UInt8> DataOf(CFPropertyListRef state)
{
    plist_t node = Item(state, "data");
    EXPECT_NE(nullptr, node);
    char* bytes = nullptr;
    uint64_t length = 0;
    plist_get_data_val(node, &bytes, &length);
    std::vector<UInt8> out(bytes, bytes + length);
    std::free(bytes);
    return out;
}

SInt64 NumberOf(CFPropertyListRef state, const char* key)
{
    uint64_t value = 0;
    plist_get_uint_val(Item(state, key), &value);
    return static_cast<SInt64>(value);
}

TEST(AuState, ANewInstanceSavesTheFortyFourByteRecord)
{
    Unit unit;
    CFPropertyListRef state = unit.SaveState();
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(CFDictionaryGetTypeID(), CFGetTypeID(state));
    EXPECT_EQ(BigEndian({0, 0, 4, 0, 0x3F000000, 1, 0x3F000000, 2, 0x3F000000, 3, 0x3F000000}), DataOf(state));
    EXPECT_EQ(0, NumberOf(state, "version"));
    EXPECT_EQ(static_cast<SInt32>(Bundle().description.componentType), NumberOf(state, "type"));
    EXPECT_EQ(static_cast<SInt32>(Bundle().description.componentSubType), NumberOf(state, "subtype"));
    EXPECT_EQ(static_cast<SInt32>(Bundle().description.componentManufacturer), NumberOf(state, "manufacturer"));
    char* name = nullptr;
    plist_get_string_val(Item(state, "name"), &name);
    EXPECT_STREQ("Untitled", name);
    std::free(name);
    EXPECT_EQ(6u, plist_dict_get_size(CFPropertyListGetPlist(state))) << ToXml(state);
    CFRelease(state);
}

TEST(AuState, ARoundTripIntoAFreshInstanceKeepsEveryBit)
{
    const Parameters values{0.25f, 0.5f, 0.75f, 1.0f};
    Unit saved;
    ASSERT_EQ(noErr, saved.SetParameters(values));
    CFPropertyListRef state = saved.SaveState();
    EXPECT_EQ(BigEndian({0, 0, 4, 0, 0x3E800000, 1, 0x3F000000, 2, 0x3F400000, 3, 0x3F800000}), DataOf(state));
    Unit restored;
    EXPECT_EQ(noErr, restored.RestoreState(state));
    for (AudioUnitParameterID id = 0; id < 4; ++id)
        EXPECT_EQ(Bits(values[id]), Bits(restored.Parameter(id)));
    EXPECT_EQ("Untitled", PresetName(restored));
    CFRelease(state);
}

TEST(AuState, AnAupresetFileWrittenToDiskReadsBack)
{
    Unit saved;
    ASSERT_EQ(noErr, saved.SetParameters({0.1f, 0.2f, 0.3f, 0.4f}));
    ASSERT_EQ(noErr,
              saved.Set(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, AUPreset{-1, CFSTR("Air")}));
    CFPropertyListRef state = saved.SaveState();
    const std::string xml = ToXml(state);
    CFRelease(state);
    EXPECT_EQ(0u, xml.rfind("<?xml", 0)) << xml;
    EXPECT_NE(std::string::npos, xml.find("<plist version=\"1.0\">"));
    EXPECT_NE(std::string::npos, xml.find("<key>name</key>"));

    char path[] = "/tmp/ostrelline-au-XXXXXX.aupreset";
    const int fd = mkstemps(path, 9);
    ASSERT_NE(-1, fd);
    close(fd);
    {
        std::ofstream(path, std::ios::binary) << xml;
    }
    std::ifstream file(path, std::ios::binary);
    const std::string read((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(path);

    CFPropertyListRef loaded = FromXml(read);
    Unit restored;
    EXPECT_EQ(noErr, restored.RestoreState(loaded));
    CFRelease(loaded);
    EXPECT_EQ((Parameters{0.1f, 0.2f, 0.3f, 0.4f}), Values(restored));
    EXPECT_EQ("Air", PresetName(restored));
}

// An instance holding the given values with the user preset "Mine"
// present, and a listener counting what the host hears of the present preset.
struct Watched {
    explicit Watched(const Parameters& values)
    {
        EXPECT_EQ(noErr, unit.SetParameters(values));
        EXPECT_EQ(noErr,
                  unit.Set(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, AUPreset{-1, CFSTR("Mine")}));
        EXPECT_EQ(noErr, AudioUnitAddPropertyListener(unit, kAudioUnitProperty_PresentPreset, &Listener, this));
    }
    static void Listener(void* refCon, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement)
    {
        ++static_cast<Watched*>(refCon)->presetChanges;
    }

    Unit unit;
    int presetChanges = 0;
};

TEST(AuState, MalformedDictionariesAreRefusedAndChangeNothing)
{
    const std::vector<UInt8> good = GlobalRecord({0x3E000000, 0x3E000000, 0x3E000000, 0x3E000000});
    auto dictionary = [&good]() { return Dictionary().Data(good); };
    struct Case {
        const char* what;
        std::string xml;
    };
    const std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    const Case cases[] = {
        {"a string", plist + "<string>Untitled</string></plist>"},
        {"an array", plist + "<array><integer>0</integer></array></plist>"},
        {"a number", plist + "<integer>0</integer></plist>"},
        {"with a part", [&] { auto d = dictionary(); d.extra = "<key>part</key><integer>0</integer>"; return d.Xml(); }()},
        {"version 1", [&] { auto d = dictionary(); d.version = "<integer>1</integer>"; return d.Xml(); }()},
        {"version -1", [&] { auto d = dictionary(); d.version = "<integer>-1</integer>"; return d.Xml(); }()},
        {"no version", [&] { auto d = dictionary(); d.version = ""; return d.Xml(); }()},
        {"version as text", [&] { auto d = dictionary(); d.version = "<string>0</string>"; return d.Xml(); }()},
        {"another subtype", [&] { auto d = dictionary(); d.subtype = "<integer>1</integer>"; return d.Xml(); }()},
        {"no subtype", [&] { auto d = dictionary(); d.subtype = ""; return d.Xml(); }()},
        {"another manufacturer", [&] { auto d = dictionary(); d.manufacturer = "<integer>1</integer>"; return d.Xml(); }()},
        {"no manufacturer", [&] { auto d = dictionary(); d.manufacturer = ""; return d.Xml(); }()},
        {"data one byte short", [&] { auto b = good; b.pop_back(); return Dictionary().Data(b).Xml(); }()},
        {"data of a header alone", Dictionary().Data(BigEndian({0, 0, 4})).Xml()},
        {"data with a torn header", Dictionary().Data({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Xml()},
        {"data promising five", Dictionary().Data(Concat(BigEndian({0, 0, 5}), std::vector<UInt8>(good.begin() + 12, good.end()))).Xml()},
        {"data promising 2^32-1", Dictionary().Data(Concat(BigEndian({0, 0, 0xFFFFFFFF}), std::vector<UInt8>(good.begin() + 12, good.end()))).Xml()},
        {"a good record, then a torn one", Dictionary().Data(Concat(good, BigEndian({1, 0}))).Xml()},
        {"data as text", [&] { auto d = dictionary(); d.data = "<string>AAAA</string>"; return d.Xml(); }()},
        {"name as a number", [&] { auto d = dictionary(); d.name = "<integer>3</integer>"; return d.Xml(); }()},
        {"element names as text", [&] { auto d = dictionary(); d.extra = "<key>element-name</key><string>x</string>"; return d.Xml(); }()},
    };
    const Parameters before{0.6f, 0.7f, 0.8f, 0.9f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Watched watched(before);
        Unit& unit = watched.unit;
        CFPropertyListRef state = FromXml(c.xml);
        ASSERT_NE(nullptr, state);
        EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue, unit.RestoreState(state));
        CFRelease(state);
        EXPECT_EQ(before, Values(unit));
        EXPECT_EQ("Mine", PresetName(unit));
        EXPECT_EQ(0, watched.presetChanges);
    }
    Unit unit;
    EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue, unit.RestoreState(nullptr));
    CFPropertyListRef state = FromXml(dictionary().Xml());
    EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue,
              AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, 4));
    EXPECT_EQ(kAudioUnitErr_InvalidScope, unit.Set(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Input, 0, state));
    CFRelease(state);
}

TEST(AuState, WhatARestoreIgnoresOrDefaults)
{
    const std::vector<UInt8> quarter = GlobalRecord({0x3E800000, 0x3E800000, 0x3E800000, 0x3E800000});
    struct Case {
        const char* what;
        Dictionary dictionary;
        Parameters values;
        const char* name;
    };
    auto with = [&quarter](auto change) {
        Dictionary d;
        d.Data(quarter);
        change(d);
        return d;
    };
    const Parameters quarters{0.25f, 0.25f, 0.25f, 0.25f};
    const Parameters unchanged{0.6f, 0.7f, 0.8f, 0.9f};
    const Case cases[] = {
        {"no name gives Untitled", with([](Dictionary& d) { d.name = ""; }), quarters, "Untitled"},
        {"another type is accepted", with([](Dictionary& d) { d.type = "<integer>1635083896</integer>"; }), quarters,
         "Restored"},
        {"render quality and CPU load change nothing", with([](Dictionary& d) {
             d.extra = "<key>render-quality</key><integer>127</integer><key>cpu-load</key><real>0.5</real>";
         }),
         quarters, "Restored"},
        {"no data leaves the parameters", with([](Dictionary& d) { d.data = ""; }), unchanged, "Restored"},
        {"empty data leaves the parameters", with([](Dictionary& d) { d.Data({}); }), unchanged, "Restored"},
        {"a record for an element that is not there stops the reading", with([&](Dictionary& d) {
             d.Data(Concat(BigEndian({2, 5, 0}), quarter));
         }),
         unchanged, "Restored"},
        {"a group-scope record stops the reading", with([&](Dictionary& d) {
             d.Data(Concat(BigEndian({3, 0, 1, 0, 0}), quarter));
         }),
         unchanged, "Restored"},
        {"values outside 0..1 are kept as they are, bit for bit",
         with([](Dictionary& d) {
             d.Data(GlobalRecord({0x40200000, 0xBF800000, 0x7FC00001, 0x00000001}));
         }),
         {2.5f, -1.0f, ostrelline::testing::fromBits32(0x7FC00001), ostrelline::testing::fromBits32(0x00000001)},
         "Restored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Watched watched(unchanged);
        Unit& unit = watched.unit;
        CFPropertyListRef state = FromXml(c.dictionary.Xml());
        EXPECT_EQ(noErr, unit.RestoreState(state));
        CFRelease(state);
        const Parameters now = Values(unit);
        for (int id = 0; id < 4; ++id)
            EXPECT_EQ(Bits(c.values[id]), Bits(now[id])) << "parameter " << id;
        EXPECT_EQ(c.name, PresetName(unit));
        EXPECT_EQ(1, watched.presetChanges) << "the host hears that the present preset changed";
    }
}

TEST(AuState, ABadRecordFailsWithTheRecordsBeforeItApplied)
{
    const std::vector<UInt8> quarter = GlobalRecord({0x3E800000, 0x3E800000, 0x3E800000, 0x3E800000});
    struct Case {
        const char* what;
        std::vector<UInt8> data;
        OSStatus expected;
        Parameters values;
    };
    const Case cases[] = {
        {"scope 7 after a good record",
         Concat(quarter, BigEndian({7, 0, 1, 0, 0})),
         kAudioUnitErr_InvalidScope,
         {0.25f, 0.25f, 0.25f, 0.25f}},
        {"parameter 4 after parameter 0",
         BigEndian({0, 0, 2, 0, 0x3F800000, 4, 0x3F800000}),
         kAudioUnitErr_InvalidParameter,
         {1.0f, 0.6f, 0.7f, 0.8f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unit unit;
        ASSERT_EQ(noErr, unit.SetParameters({0.5f, 0.6f, 0.7f, 0.8f}));
        Dictionary d;
        d.Data(c.data);
        CFPropertyListRef state = FromXml(d.Xml());
        EXPECT_EQ(c.expected, unit.RestoreState(state));
        CFRelease(state);
        EXPECT_EQ(c.values, Values(unit));
        EXPECT_EQ("Untitled", PresetName(unit)) << "the name comes after the records";
    }
}

TEST(AuState, ARestoreReachesTheKernelsWithoutResettingThem)
{
    Unit unit;
    ASSERT_EQ(noErr, unit.SetFormat(44100.0, 2, false));
    const Channels input = Signals(2, 512, 30);
    Source source(input);
    ASSERT_EQ(noErr, source.Attach(unit));
    std::srand(31);
    ASSERT_EQ(noErr, AudioUnitInitialize(unit));
    Oracle oracle(2, 31);
    const AudioStreamBasicDescription format = FloatFormat(44100.0, 2, false);
    ASSERT_EQ(noErr, Render(unit, source, format, 256).status);
    oracle.Process(44100.0, {0.5f, 0.5f, 0.5f, 0.5f}, input, 0, 256);

    Unit other;
    ASSERT_EQ(noErr, other.SetParameters({0.9f, 0.1f, 0.8f, 0.2f}));
    CFPropertyListRef state = other.SaveState();
    std::srand(99);
    const int next = std::rand();
    std::srand(99);
    ASSERT_EQ(noErr, unit.RestoreState(state));
    CFRelease(state);
    EXPECT_EQ(next, std::rand()) << "a restore reset a kernel";
    const Rendered out = Render(unit, source, format, 256);
    ASSERT_EQ(noErr, out.status);
    EXPECT_TRUE(SameBits(oracle.Process(44100.0, {0.9f, 0.1f, 0.8f, 0.2f}, input, 256, 256), out.channels));
}

TEST(AuState, BusParametersAndElementNamesTravelToo)
{
    Unit saved;
    ASSERT_EQ(noErr, AudioUnitSetParameter(saved, 9, kAudioUnitScope_Input, 0, 0.7f, 0));
    ASSERT_EQ(noErr, saved.Set(kAudioUnitProperty_ElementName, kAudioUnitScope_Output, 0, CFSTR("Main out")));
    CFPropertyListRef state = saved.SaveState();
    EXPECT_EQ(Concat(BigEndian({0, 0, 4, 0, 0x3F000000, 1, 0x3F000000, 2, 0x3F000000, 3, 0x3F000000}),
                     BigEndian({1, 0, 1, 9, 0x3F333333})),
              DataOf(state));
    plist_t names = Item(state, "element-name");
    ASSERT_NE(nullptr, names);
    char* name = nullptr;
    plist_get_string_val(plist_access_path(names, 2, "2", "0"), &name);
    EXPECT_STREQ("Main out", name);
    std::free(name);

    Unit restored;
    EXPECT_EQ(noErr, restored.RestoreState(state));
    CFRelease(state);
    EXPECT_EQ(0.7f, restored.Parameter(9, kAudioUnitScope_Input));
    CFStringRef restoredName = nullptr;
    ASSERT_EQ(noErr, restored.Get(kAudioUnitProperty_ElementName, kAudioUnitScope_Output, 0, restoredName));
    EXPECT_EQ("Main out", CFStringGetText(restoredName));
    CFRelease(restoredName);
}

// Random valid settings survive a save and a restore into a fresh instance
// bit for bit, "data" included, through the file form too.
TEST(AuState, RandomValidSettingsRoundTripBitForBit)
{
    std::mt19937 random(54321);
    for (int trial = 0; trial < 300; ++trial) {
        Parameters values;
        for (float& value : values)
            value = ostrelline::testing::randomValidValue(random);
        Unit first;
        first.SetParameters(values);
        CFPropertyListRef saved = first.SaveState();
        ASSERT_NE(saved, nullptr);
        const std::vector<UInt8> data = DataOf(saved);
        ASSERT_EQ(data.size(), 44u);
        for (int i = 0; i < 4; ++i) {
            const unsigned char* at = data.data() + 16 + 8 * i;
            const std::uint32_t bits = (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16)
                                       | (std::uint32_t{at[2]} << 8) | std::uint32_t{at[3]};
            ASSERT_EQ(bits, Bits(values[i])) << "trial " << trial << ", parameter " << i;
        }

        // Through the file form too: XML text and back, as an .aupreset.
        CFDataRef xml = CFPropertyListCreateXMLData(nullptr, saved);
        CFPropertyListRef reread = CFPropertyListCreateFromXMLData(nullptr, xml, kCFPropertyListImmutable, nullptr);
        ASSERT_NE(reread, nullptr);
        Unit second;
        ASSERT_EQ(second.Configure(48000.0, 2, 512), noErr);
        ASSERT_EQ(second.RestoreState(reread), noErr) << "trial " << trial;
        for (AudioUnitParameterID p = 0; p < 4; ++p)
            ASSERT_EQ(Bits(second.Parameter(p)), Bits(values[p])) << "trial " << trial << ", parameter " << p;
        CFPropertyListRef again = second.SaveState();
        EXPECT_EQ(DataOf(again), data);
        CFRelease(again);
        CFRelease(reread);
        CFRelease(xml);
        CFRelease(saved);
    }
}

// A host that asks with too small a buffer gets as many bytes as fit; the
// dictionary made for the answer must not be lost on the way (the sanitizer
// build's leak check catches it). Found by the request fuzzer.
TEST(AuState, ASaveIntoTooSmallABufferLeaksNothing)
{
    Unit unit;
    ASSERT_TRUE(unit);
    for (UInt32 size = 1; size < sizeof(CFPropertyListRef); ++size) {
        unsigned char out[sizeof(CFPropertyListRef)] = {};
        UInt32 ioSize = size;
        AudioUnitGetProperty(unit.get(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, out, &ioSize);
        EXPECT_LE(ioSize, size);
    }
}

} // namespace
} // namespace autest
