#include "portable_math.h"

#include <cmath>

namespace ostrelline {

namespace {

// ln 2 and pi/2 as a leading part with trailing zero bits (so k times it is
// exact for the k we meet) and the rest, as Cody and Waite reduce.
constexpr double kLn2High = 6.93147180369123816490e-01;
constexpr double kLn2Low = 1.90821492927058770002e-10;
constexpr double kHalfPiHigh = 1.57079632673412561417e+00;
constexpr double kHalfPiLow = 6.07710050650619224932e-11;
constexpr double kInverseLn2 = 1.44269504088896338700e+00;
constexpr double kInverseHalfPi = 6.36619772367581382433e-01;
constexpr double kInverseLn10 = 4.34294481903251827651e-01;

// Taylor series of sin and cos on |r| <= pi/4 to r^17 and r^18, whose next
// terms lie below half a unit in the last place; Horner from the top term.
double sinSeries(double r)
{
    const double r2 = r * r;
    const double inverseFactorials[] = {
        1.0 / 355687428096000.0, -1.0 / 1307674368000.0, 1.0 / 6227020800.0, -1.0 / 39916800.0,
        1.0 / 362880.0,          -1.0 / 5040.0,          1.0 / 120.0,        -1.0 / 6.0};
    double p = 0.0;
    for (double c : inverseFactorials)
        p = p * r2 + c;
    return r + (r * r2) * p;
}

double cosSeries(double r)
{
    const double r2 = r * r;
    const double inverseFactorials[] = {1.0 / 6402373705728000.0,
                                        -1.0 / 20922789888000.0,
                                        1.0 / 87178291200.0,
                                        -1.0 / 479001600.0,
                                        1.0 / 3628800.0,
                                        -1.0 / 40320.0,
                                        1.0 / 720.0,
                                        -1.0 / 24.0,
                                        0.5};
    double p = 0.0;
    for (double c : inverseFactorials)
        p = p * r2 + c;
    return 1.0 - r2 * p;
}

// x = quadrant * pi/2 + r, |r| <= about pi/4.
double reduceQuadrant(double x, long& quadrant)
{
    const double k = std::nearbyint(x * kInverseHalfPi);
    quadrant = static_cast<long>(k);
    return (x - k * kHalfPiHigh) - k * kHalfPiLow;
}

// sin x when shift is 0, cos x (sin of a quarter turn on) when it is 1.
double quarterTurns(double x, long shift)
{
    long quadrant = 0;
    const double r = reduceQuadrant(x, quadrant);
    switch ((quadrant + shift) & 3) {
    case 0:
        return sinSeries(r);
    case 1:
        return cosSeries(r);
    case 2:
        return -sinSeries(r);
    default:
        return -cosSeries(r);
    }
}

} // namespace

double portableExp(double x)
{
    if (x > 709.0)
        return HUGE_VAL;
    if (x < -745.0)
        return 0.0;
    const double k = std::nearbyint(x * kInverseLn2);
    const double r = (x - k * kLn2High) - k * kLn2Low;
    // Taylor to r^13 / 13!, ample for |r| <= ln2 / 2.
    double p = 1.0 / 6227020800.0;
    const double factorials[] = {479001600.0, 39916800.0, 3628800.0, 362880.0, 40320.0, 5040.0, 720.0,
                                 120.0,       24.0,       6.0,       2.0,      1.0,     1.0};
    for (double f : factorials)
        p = p * r + 1.0 / f;
    return std::ldexp(p, static_cast<int>(k));
}

double portableLog(double x)
{
    if (!(x > 0.0))
        return x == 0.0 ? -HUGE_VAL : NAN;
    if (x == HUGE_VAL)
        return x;
    int exponent = 0;
    double m = std::frexp(x, &exponent); // [0.5, 1)
    if (m < 0.70710678118654752440) {
        m *= 2.0;
        --exponent;
    }
    // log m = 2 atanh s, s = (m - 1) / (m + 1), |s| < 0.172.
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double p = 1.0 / 25.0;
    for (int n = 23; n >= 3; n -= 2)
        p = p * s2 + 1.0 / n;
    const double logM = 2.0 * s + (2.0 * s) * (s2 * p);
    const double k = exponent;
    return (k * kLn2High + logM) + k * kLn2Low;
}

double portableLog10(double x)
{
    return portableLog(x) * kInverseLn10;
}

double portableSin(double x)
{
    return quarterTurns(x, 0);
}

double portableCos(double x)
{
    return quarterTurns(x, 1);
}

} // namespace ostrelline
