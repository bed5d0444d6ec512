// Finding a component the way a host does: read the bundle's registration in
// Contents/Info.plist (its "AudioComponents" entry: type, subtype and
// manufacturer as four-character texts, the listed name, the version and the
// name of the Component Manager entry), load Contents/MacOS/<executable> and
// look the entry up.
#pragma once

#include "AudioUnitInterface.h"
#include "Components.h"

#include <string>

struct ComponentBundle {
    std::string executablePath;
    std::string entryName;
    std::string name;
    UInt32 version = 0;
    AudioComponentDescription description{};
    ComponentRoutineProcPtr entry = nullptr;
};

// Reads the registration only; false with a reason when it is incomplete.
bool ReadComponentRegistration(const std::string& bundlePath, ComponentBundle& out, std::string& error);

// Reads the registration and loads the library. The library stays loaded for
// the life of the process, as hosts keep plug-in code.
bool LoadComponentBundle(const std::string& bundlePath, ComponentBundle& out, std::string& error);
