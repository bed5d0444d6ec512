// Major number in the upper 16 bits, minor and bug-fix numbers in the two low
// bytes (1.0.0 is 0x00010000), from the project's one version.
#pragma once

#define kOstrellineVersion                                                                                             \
    ((OSTRELLINE_VERSION_MAJOR << 16) | (OSTRELLINE_VERSION_MINOR << 8) | OSTRELLINE_VERSION_PATCH)
