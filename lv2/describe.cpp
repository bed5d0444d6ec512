// Writes the bundle's Turtle files, manifest.ttl and ostrelline.ttl, from the
// core's parameter and identity tables and the port table: a host reads them
// without running the plug-in, so they must say what the binary does, and
// the build regenerates them whenever one of those tables changes.
//
// usage: ostrelline-lv2-describe BUNDLE_FOLDER BINARY_FILE_NAME UI_BINARY_FILE_NAME
#include "ports.h"

#include "core/identity.h"
#include "core/parameters.h"

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace core = ostrelline::core;
namespace lv2 = ostrelline::lv2;

namespace {

const char* const kDescriptionFile = "ostrelline.ttl";

const char* const kPrefixes = "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                              "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                              "@prefix lv2: <" LV2_CORE_PREFIX "> .\n"
                              "@prefix opts: <" LV2_OPTIONS_PREFIX "> .\n"
                              "@prefix param: <" LV2_PARAMETERS_PREFIX "> .\n"
                              "@prefix pg: <" LV2_PORT_GROUPS_PREFIX "> .\n"
                              "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                              "@prefix ui: <" LV2_UI_PREFIX "> .\n"
                              "@prefix urid: <" LV2_URID_PREFIX "> .\n\n";

std::string quoted(const char* text)
{
    std::string out = "\"";
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '"' || *c == '\\')
            out += '\\';
        out += *c;
    }
    return out + "\"";
}

std::string uri(const std::string& text)
{
    return "<" + text + ">";
}

// A decimal literal, never an integer one: the shortest text that reads back
// as the same float.
std::string decimal(float value)
{
    char text[32];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    std::string out = text;
    if (out.find_first_of(".e") == std::string::npos)
        out += ".0";
    return out;
}

std::string groupUri(const char* symbol)
{
    return uri(std::string(core::kLv2Uri) + "#" + symbol);
}

std::string uiUri()
{
    return uri(std::string(core::kLv2Uri) + "#ui");
}

std::string manifest(const std::string& binary, const std::string& uiBinary)
{
    std::ostringstream ttl;
    ttl << kPrefixes;
    ttl << uri(core::kLv2Uri) << "\n"
        << "    a lv2:Plugin ;\n"
        << "    lv2:binary " << uri(binary) << " ;\n"
        << "    ui:ui " << uiUri() << " ;\n"
        << "    rdfs:seeAlso " << uri(kDescriptionFile) << " .\n\n";
    ttl << uiUri() << "\n"
        << "    a ui:X11UI ;\n"
        << "    ui:binary " << uri(uiBinary) << " ;\n"
        << "    rdfs:seeAlso " << uri(kDescriptionFile) << " .\n";
    return ttl.str();
}

// The editor in an X11 child window: it needs the host's parent window and
// idle calls; it tells the host its size and takes sizes from it, reports
// gestures where the host can hear of them, and reads the rate and the
// scale from the host's options (through urid:map) where there are any.
std::string uiDescription()
{
    std::ostringstream ttl;
    ttl << uiUri() << "\n"
        << "    a ui:X11UI ;\n"
        << "    lv2:requiredFeature ui:idleInterface , ui:parent ;\n"
        << "    lv2:optionalFeature ui:resize , ui:touch , opts:options , urid:map ;\n"
        << "    lv2:extensionData ui:idleInterface , ui:resize , opts:interface ;\n"
        << "    opts:supportedOption param:sampleRate , ui:scaleFactor .\n";
    return ttl.str();
}

std::string description()
{
    const std::string in = groupUri(lv2::kInputGroup.symbol);
    const std::string out = groupUri(lv2::kOutputGroup.symbol);
    std::ostringstream ttl;
    ttl << kPrefixes;
    ttl << in << "\n"
        << "    a pg:InputGroup , pg:StereoGroup ;\n"
        << "    lv2:symbol " << quoted(lv2::kInputGroup.symbol) << " ;\n"
        << "    lv2:name " << quoted(lv2::kInputGroup.name) << " .\n\n";
    ttl << out << "\n"
        << "    a pg:OutputGroup , pg:StereoGroup ;\n"
        << "    lv2:symbol " << quoted(lv2::kOutputGroup.symbol) << " ;\n"
        << "    lv2:name " << quoted(lv2::kOutputGroup.name) << " ;\n"
        << "    pg:source " << in << " .\n\n";

    // doap:Project, since that is what a doap:maintainer belongs to. No
    // lv2:inPlaceBroken: the block loops read a frame's inputs before they
    // write its outputs. No latency port and no state: hosts save the
    // control ports themselves.
    ttl << uri(core::kLv2Uri) << "\n"
        << "    a lv2:Plugin , lv2:EQPlugin , doap:Project ;\n"
        << "    doap:name " << quoted(core::kEffectName) << " ;\n"
        << "    doap:maintainer [\n"
        << "        foaf:name " << quoted(core::kVendorName) << "\n"
        << "    ] ;\n"
        << "    lv2:minorVersion " << core::kVersionMinor << " ;\n"
        << "    lv2:microVersion " << core::kVersionPatch << " ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable ;\n"
        << "    pg:mainInput " << in << " ;\n"
        << "    pg:mainOutput " << out << " ;\n"
        << "    lv2:port";
    const char* separator = " [\n";
    for (int i = 0; i < core::kParameterCount; ++i) {
        const core::ParameterInfo& p = core::kParameters[i];
        ttl << separator << "        a lv2:InputPort , lv2:ControlPort ;\n"
            << "        lv2:index " << i << " ;\n"
            << "        lv2:symbol " << quoted(p.symbol) << " ;\n"
            << "        lv2:name " << quoted(p.name) << " ;\n"
            << "        lv2:default " << decimal(p.defaultValue) << " ;\n"
            << "        lv2:minimum " << decimal(p.minimum) << " ;\n"
            << "        lv2:maximum " << decimal(p.maximum) << "\n";
        separator = "    ] , [\n";
    }
    for (std::uint32_t k = 0; k < lv2::kAudioPortCount; ++k) {
        const lv2::AudioPortInfo& p = lv2::kAudioPorts[k];
        ttl << separator << "        a " << (p.input ? "lv2:InputPort" : "lv2:OutputPort") << " , lv2:AudioPort ;\n"
            << "        lv2:index " << lv2::kFirstAudioPort + k << " ;\n"
            << "        lv2:symbol " << quoted(p.symbol) << " ;\n"
            << "        lv2:name " << quoted(p.name) << " ;\n"
            << "        pg:group " << (p.input ? in : out) << " ;\n"
            << "        lv2:designation " << (p.left ? "pg:left" : "pg:right") << "\n";
    }
    ttl << "    ] .\n\n";
    ttl << uiDescription();
    return ttl.str();
}

bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        std::fprintf(stderr, "ostrelline-lv2-describe: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: ostrelline-lv2-describe BUNDLE_FOLDER BINARY_FILE_NAME UI_BINARY_FILE_NAME\n");
        return 2;
    }
    const std::string folder = argv[1];
    const bool written = writeFile(folder + "/manifest.ttl", manifest(argv[2], argv[3]))
                         && writeFile(folder + "/" + kDescriptionFile, description());
    return written ? 0 : 1;
}
