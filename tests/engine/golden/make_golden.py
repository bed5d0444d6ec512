#!/usr/bin/env python3
"""Writes golden_vectors.inc: reference results of the equaliser, computed by
a plain, independent transcription of its arithmetic in Python (whose floats
are IEEE doubles with round-to-nearest), using only the standard library.

Run it from anywhere; it rewrites the file beside itself. The C++ tests
compare the engine with these numbers bit for bit (the split coefficients,
which come from the C library's pow, within one ulp).
"""
import math
import os
import struct
from fractions import Fraction

INV_44100 = struct.unpack("<d", struct.pack("<Q", 0x3EF7C6F8C751F177))[0]
MASK32 = 0xFFFFFFFF


def bits64(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def to_f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def bits32(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def coefficients(rate, high, hmid, lmid, bass):
    overall = rate * INV_44100
    gains = [math.sqrt(p + 0.5) for p in (high, hmid, lmid, bass)]
    base = math.sqrt(overall) + overall * 0.5
    ks = [math.pow(0.564, base + 0.85), math.pow(0.564, base + 4.1), math.pow(0.564, base + 7.1)]
    return overall, base, gains, ks


class Channel:
    def __init__(self):
        # [level, slew] of the upper, middle and lower section of each stage
        self.mem = [[[0.0, 0.0] for _ in range(3)] for _ in range(8)]


def section(m, k, x):
    a, b = m
    m[1] = (((x - a) + b) * k) * 0.5
    m[0] = ((b + a) * (1.0 - k)) + (k * x)
    return m[0]


def cascade(ch, gains, ks, x):
    gh, ghm, glm, gb = gains
    for s in range(8):
        l1 = section(ch.mem[s][0], ks[0], x)
        hi = x - l1
        l2 = section(ch.mem[s][1], ks[1], l1)
        m1 = l1 - l2
        l3 = section(ch.mem[s][2], ks[2], l2)
        m2 = l2 - l3
        x = (((hi * gh) + (ghm * m1)) + (glm * m2)) + (gb * l3)
    return x


def step(w):
    w ^= (w << 13) & MASK32
    w ^= w >> 17
    w ^= (w << 5) & MASK32
    return w


def guard(x, w):
    return w * 1.18e-17 if abs(x) < 1.18e-23 else x


def separate(left, right):
    if ((left - right) & MASK32) < (1 << 30) or ((right - left) & MASK32) < (1 << 30):
        right = step(right)
    return right


def exponent_of_float(y):
    return math.frexp(to_f32(y))[1]


def dither(w, e):
    return math.ldexp(1.0, e + 62) * ((w - 2147483647.0) * 3.553e-44)


def stereo_frames(gains, ks, wl, wr, inl, inr, single):
    left, right = Channel(), Channel()
    outl, outr = [], []
    for xl, xr in zip(inl, inr):
        l = cascade(left, gains, ks, guard(xl, wl))
        r = cascade(right, gains, ks, guard(xr, wr))
        if single:
            el = exponent_of_float(l)
            wl = step(wl)
            l = l + dither(wl, el)
            er = exponent_of_float(r)
            wr = step(wr)
            wr = separate(wl, wr)
            r = r + dither(wr, er)
            l, r = to_f32(l), to_f32(r)
        else:
            wl = step(wl)
            wr = step(wr)
            wr = separate(wl, wr)
        outl.append(l)
        outr.append(r)
    return outl, outr, wl, wr


def round_to_bits(q, p):
    """q rounded to nearest-even with a p-bit significand (no exponent limits:
    every value here is far inside both formats' normal range)."""
    if q == 0:
        return Fraction(0)
    sign = -1 if q < 0 else 1
    q = abs(q)
    e = q.numerator.bit_length() - q.denominator.bit_length()
    if Fraction(2) ** e > q:
        e -= 1
    scale = Fraction(2) ** (p - 1 - e)
    m = q * scale
    n = m.numerator // m.denominator
    rest = m - n
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and n % 2 == 1):
        n += 1
    return sign * Fraction(n) / scale


EXTENDED_DITHER_SCALE = round_to_bits(Fraction("3.553e-44"), 64)


def dither_extended_to_float(x, w, e):
    """The kernel's dither: product and sum in x87 extended precision (64-bit
    significand), the sum rounded to double, then to float."""
    d = w - 2147483647.0
    t = round_to_bits(Fraction(d) * EXTENDED_DITHER_SCALE, 64)
    t = t * Fraction(2) ** (e + 62)
    y = round_to_bits(Fraction(x) + t, 64)
    return to_f32(float(y))


def mono_frames(gains, ks, w, xs):
    ch = Channel()
    out = []
    for x in xs:
        y = cascade(ch, gains, ks, guard(x, w))
        e = exponent_of_float(y)
        w = step(w)
        out.append(dither_extended_to_float(y, w, e))
    return out, w


class Lcg:
    def __init__(self, seed):
        self.state = seed

    def unit(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) & ((1 << 64) - 1)
        return ((self.state >> 11) / float(1 << 53)) * 2.0 - 1.0


def signal(seed, n, single):
    """Music-like noise with the awkward cases mixed in: silence, values
    around the guard threshold, full scale and near-full-scale."""
    rng = Lcg(seed)
    out = []
    for i in range(n):
        v = rng.unit() * (0.9 if i % 7 else 0.05)
        if i % 23 == 5:
            v = 0.0
        elif i % 29 == 11:
            v = -1e-30
        elif i % 31 == 17:
            v = 1.0 if i % 2 else -1.0
        elif i % 37 == 3:
            v = 3e-24
        out.append(to_f32(v) if single else v)
    return out


def emit_array(f, ctype, name, values, fmt):
    f.write("inline const %s %s[] = {\n" % (ctype, name))
    for i in range(0, len(values), 4):
        f.write("    " + ", ".join(fmt % v for v in values[i:i + 4]) + ",\n")
    f.write("};\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(here, "golden_vectors.inc")
    with open(path, "w") as f:
        f.write("// Written by make_golden.py beside this file; do not edit by hand.\n\n")

        # Coefficients: rate, four controls (exact floats), then overallScale,
        # splitBase, four gains and three split coefficients as bit patterns.
        cases = [
            (44100.0, 0.5, 0.5, 0.5, 0.5),
            (48000.0, 1.0, 0.0, 0.25, 0.75),
            (96000.0, to_f32(0.9), to_f32(0.3), to_f32(0.7), 0.0),
            (22050.0, 0.0, 1.0, 0.0, 1.0),
            (192000.0, to_f32(0.1), to_f32(0.6), to_f32(0.45), to_f32(0.33)),
            (8000.0, 1.5, -0.25, 0.5, 0.5),
            (384000.0, 0.5, 0.5, 0.5, 1.0),
            (88200.0, to_f32(0.123), to_f32(0.987), 0.5, to_f32(0.001)),
        ]
        f.write("struct GoldenCoefficients { double rate; float high, hmid, lmid, bass; "
                "std::uint64_t overallScale, splitBase, gainHigh, gainHMid, gainLMid, gainBass, "
                "coeffUpper, coeffMiddle, coeffLower; };\n")
        f.write("inline const GoldenCoefficients kGoldenCoefficients[] = {\n")
        for rate, *params in cases:
            overall, base, gains, ks = coefficients(rate, *params)
            vals = [overall, base] + gains + ks
            f.write("    {%r, %sf, %sf, %sf, %sf, %s},\n" % (
                rate, *(repr(p) for p in params), ", ".join("0x%016XULL" % bits64(v) for v in vals)))
        f.write("};\n\n")

        # The cascade alone from zero state, with fixed coefficients.
        _, _, gains, ks = coefficients(48000.0, 0.8, 0.3, 0.6, 0.2)
        f.write("inline const std::uint64_t kCascadeCoefficients[] = {%s};\n" % ", ".join(
            "0x%016XULL" % bits64(v) for v in gains + ks))
        xs = signal(1, 256, False)
        ch = Channel()
        ys = [cascade(ch, gains, ks, x) for x in xs]
        emit_array(f, "std::uint64_t", "kCascadeInput", [bits64(v) for v in xs], "0x%016XULL")
        emit_array(f, "std::uint64_t", "kCascadeOutput", [bits64(v) for v in ys], "0x%016XULL")
        f.write("\n")

        # The whole stereo frame path, both sample formats. Chosen words: the
        # right one starts close to the left so the separation rule fires.
        _, _, gains, ks = coefficients(44100.0, to_f32(0.7), to_f32(0.2), to_f32(0.9), to_f32(0.4))
        wl, wr = 0xFFFFFFD7, 0xFFFFB7DD  # 2^32 - 41, 2^32 - 18467
        f.write("inline const std::uint64_t kStereoCoefficients[] = {%s};\n" % ", ".join(
            "0x%016XULL" % bits64(v) for v in gains + ks))
        f.write("inline const std::uint32_t kStereoWords[] = {0x%08XU, 0x%08XU};\n" % (wl, wr))
        n = 512
        inl, inr = signal(2, n, True), signal(3, n, True)
        outl, outr, fl, fr = stereo_frames(gains, ks, wl, wr, inl, inr, True)
        emit_array(f, "std::uint32_t", "kFloatInLeft", [bits32(v) for v in inl], "0x%08XU")
        emit_array(f, "std::uint32_t", "kFloatInRight", [bits32(v) for v in inr], "0x%08XU")
        emit_array(f, "std::uint32_t", "kFloatOutLeft", [bits32(v) for v in outl], "0x%08XU")
        emit_array(f, "std::uint32_t", "kFloatOutRight", [bits32(v) for v in outr], "0x%08XU")
        f.write("inline const std::uint32_t kFloatFinalWords[] = {0x%08XU, 0x%08XU};\n\n" % (fl, fr))

        dinl, dinr = signal(4, n, False), signal(5, n, False)
        outl, outr, fl, fr = stereo_frames(gains, ks, wl, wr, dinl, dinr, False)
        emit_array(f, "std::uint64_t", "kDoubleInLeft", [bits64(v) for v in dinl], "0x%016XULL")
        emit_array(f, "std::uint64_t", "kDoubleInRight", [bits64(v) for v in dinr], "0x%016XULL")
        emit_array(f, "std::uint64_t", "kDoubleOutLeft", [bits64(v) for v in outl], "0x%016XULL")
        emit_array(f, "std::uint64_t", "kDoubleOutRight", [bits64(v) for v in outr], "0x%016XULL")
        f.write("inline const std::uint32_t kDoubleFinalWords[] = {0x%08XU, 0x%08XU};\n\n" % (fl, fr))

        # One channel of the Audio Unit kernel, with its extended-precision dither.
        _, _, gains, ks = coefficients(96000.0, to_f32(0.15), to_f32(0.85), to_f32(0.35), to_f32(0.65))
        word = 0xFFFF8001  # 2^32 - 32767
        f.write("inline const std::uint64_t kMonoCoefficients[] = {%s};\n" % ", ".join(
            "0x%016XULL" % bits64(v) for v in gains + ks))
        f.write("inline const std::uint32_t kMonoWord = 0x%08XU;\n" % word)
        xs = signal(6, n, True)
        ys, final = mono_frames(gains, ks, word, xs)
        emit_array(f, "std::uint32_t", "kMonoIn", [bits32(v) for v in xs], "0x%08XU")
        emit_array(f, "std::uint32_t", "kMonoOut", [bits32(v) for v in ys], "0x%08XU")
        f.write("inline const std::uint32_t kMonoFinalWord = 0x%08XU;\n\n" % final)

        # Outputs at a float midpoint whose dither lands the sum on a double
        # midpoint: the extended sum rounds to a tie and then to even, the
        # double sum does not, so the two dithers give different floats.
        mid = 1.0 + 2.0 ** -24
        f.write("struct DitherCase { std::uint64_t x; std::uint32_t word; int exponent; "
                "std::uint32_t extended, plain; };\n")
        f.write("inline const DitherCase kDitherCases[] = {\n")
        for x, w in [(mid, 0x94317653), (mid, 0x94317654), (-mid, 0x6BCE89AB), (-mid, 0x6BCE89AA),
                     (0.3, 0x12345678), (-0.0, 0xFFFFFFFF)]:
            e = exponent_of_float(x)
            f.write("    {0x%016XULL, 0x%08XU, %d, 0x%08XU, 0x%08XU},\n" % (
                bits64(x), w, e, bits32(dither_extended_to_float(x, w, e)), bits32(to_f32(x + dither(w, e)))))
        f.write("};\n")

    # The Audio Unit as a host meets it, for the render through the built
    # bundle: two channels, one kernel each, words drawn from the C runtime's
    # rand() in channel order when the unit is initialised. Right after
    # srand(1) glibc's rand() gives 1804289383, then 846930886.
    path = os.path.join(here, "golden_au_render.inc")
    with open(path, "w") as f:
        f.write("// Written by make_golden.py beside this file; do not edit by hand.\n\n")
        rate, params = 44100.0, (to_f32(0.8), to_f32(0.25), to_f32(0.6), to_f32(0.9))
        draws = (1804289383, 846930886)
        _, _, gains, ks = coefficients(rate, *params)
        f.write("inline const double kAuRenderRate = %r;\n" % rate)
        f.write("inline const std::uint32_t kAuRenderParameters[] = {%s};\n" % ", ".join(
            "0x%08XU" % bits32(p) for p in params))
        f.write("inline const int kAuRenderDraws[] = {%d, %d};\n" % draws)
        n = 700
        for channel, draw in enumerate(draws):
            xs = signal(11 + channel, n, True)
            ys, _ = mono_frames(gains, ks, (1 << 32) - draw, xs)
            emit_array(f, "std::uint32_t", "kAuRenderIn%d" % channel, [bits32(v) for v in xs], "0x%08XU")
            emit_array(f, "std::uint32_t", "kAuRenderOut%d" % channel, [bits32(v) for v in ys], "0x%08XU")


if __name__ == "__main__":
    main()
