// The four parameters as a host sees them: names, values, display texts and
// the indices outside them.
#include "vst_test_host.h"

#include <limits>

namespace vsttest {
namespace {

const char* const kNames[4] = {"High", "HMid", "LMid", "Bass"};

TEST_F(VstHost, ANewInstanceShowsFourNeutralParametersByName)
{
    Instance e;
    for (VstInt32 i = 0; i < 4; ++i) {
        EXPECT_EQ(e.getParameter(i), 0.5f);
        VstIntPtr answer = -7;
        expectBoundedText(e.text(effGetParamName, i, &answer), kNames[i], 8, "name");
        EXPECT_EQ(answer, 0);
        expectBoundedText(e.text(effGetParamLabel, i, &answer), "", 8, "label");
        EXPECT_EQ(answer, 0);
        expectBoundedText(e.text(effGetParamDisplay, i, &answer), "0.500000", 8, "display");
        EXPECT_EQ(answer, 0);
    }
}

TEST_F(VstHost, ValuesAreStoredBitForBitAndDisplayedTruncated)
{
    const struct {
        float value;
        const char* display;
    } cases[] = {
        {0.0f, "0.000000"},  {0.5f, "0.500000"},   {1.0f, "1.000000"},  {0.25f, "0.250000"},
        {0.9f, "0.899999"},  {0.7f, "0.699999"},   {0.3f, "0.300000"},  {1.5f, "1.500000"},
        {12.5f, "12.50000"}, {-0.25f, "-0.25000"}, {-0.0f, "0.000000"}, {1e-40f, "0.000000"},
    };
    Instance e;
    for (const auto& c : cases) {
        e.setParameter(2, c.value);
        EXPECT_EQ(toBits32(e.getParameter(2)), toBits32(c.value)) << c.value;
        expectBoundedText(e.text(effGetParamDisplay, 2), c.display, 8, c.display);
        for (VstInt32 other : {0, 1, 3})
            EXPECT_EQ(e.getParameter(other), 0.5f);
    }
    // A quiet NaN with a payload passes through unchanged too (a signalling
    // one could not: a 32-bit x86 float return goes through the x87 stack).
    const float nan = fromBits32(0x7FC12345u);
    e.setParameter(1, nan);
    EXPECT_EQ(toBits32(e.getParameter(1)), 0x7FC12345u);
}

TEST_F(VstHost, IndicesOutsideTheFourChangeAndWriteNothing)
{
    Instance e;
    for (VstInt32 index : {4, -1, 7, 100, std::numeric_limits<VstInt32>::min(), std::numeric_limits<VstInt32>::max()}) {
        e.setParameter(index, 0.125f);
        EXPECT_EQ(e.getParameter(index), 0.0f) << index;
        for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
            VstIntPtr answer = -7;
            EXPECT_TRUE(e.text(opcode, index, &answer).untouchedFrom(0)) << "opcode " << opcode << " index " << index;
            EXPECT_EQ(answer, 0);
        }
    }
    EXPECT_EQ(e.parameterBits(), (std::array<std::uint32_t, 4>{0x3F000000u, 0x3F000000u, 0x3F000000u, 0x3F000000u}));
}

TEST_F(VstHost, ParameterQueriesLeftToTheDefaults)
{
    Instance e;
    for (VstInt32 index : {0, 3})
        EXPECT_EQ(e.dispatch(effCanBeAutomated, index), 1) << index;
    for (VstInt32 index : {4, 99, -1})
        EXPECT_EQ(e.dispatch(effCanBeAutomated, index), 0) << "no parameter " << index << " to automate";
    char text[] = "0.75";
    EXPECT_EQ(e.dispatch(effString2Parameter, 1, 0, text), 0);
    EXPECT_EQ(e.getParameter(1), 0.5f);
    Bytes properties;
    EXPECT_EQ(e.dispatch(effGetParameterProperties, 0, 0, properties.text()), 0);
    EXPECT_TRUE(properties.untouchedFrom(0));
}

} // namespace
} // namespace vsttest
