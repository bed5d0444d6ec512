// exp, log, sin and cos written with +, -, *, / only, so that they return the
// same bits under every C library: a picture or a measurement built on them is
// byte-identical on Linux and Windows, where the C libraries' own functions
// differ in the last bit. Accurate to a few units in the last place over the
// ranges the response measurement and the editor use; not for the audio path.
#pragma once

namespace ostrelline {

double portableExp(double x);
double portableLog(double x);   // x > 0; the natural logarithm
double portableLog10(double x); // x > 0
double portableSin(double x);
double portableCos(double x);

} // namespace ostrelline
