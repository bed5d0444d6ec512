// Major number in the upper 16 bits, minor and bug-fix numbers in the two low
// bytes: 1.0.0. The build reads this line for the bundle's registration too.
#pragma once

#define kOstrellineVersion 0x00010000
