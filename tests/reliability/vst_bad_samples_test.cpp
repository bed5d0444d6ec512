// The bad-sample scenario (bad_samples.h) through the VST 2.4 front end, in
// both sample formats.
#include "bad_samples.h"
#include "vst_host.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace reliability {
namespace {

using namespace vsttest;

class VstBadSamples : public ::testing::TestWithParam<BadSampleCase> {
protected:
    void SetUp() override { ASSERT_TRUE(vstLibrary().loaded()) << vstLibrary().error(); }
};

template <typename Sample>
void runCase(const BadSampleCase& c)
{
    std::srand(2024);
    VstInstance reference(vstLibrary());
    std::srand(2024);
    VstInstance subject(vstLibrary());
    ASSERT_TRUE(reference && subject);
    for (VstInstance* instance : {&reference, &subject}) {
        instance->configure(44100.0f, kBadBlock);
        instance->setParameters(kBadSampleSettings);
    }
    expectDamageStaysInItsChannelAndBlock<Sample>(
        c, [&](bool isSubject, Sample* left, Sample* right, Sample* outLeft, Sample* outRight) {
            (isSubject ? subject : reference).process(left, right, outLeft, outRight, kBadBlock);
        });
}

TEST_P(VstBadSamples, DamageStaysInItsChannelFromItsFrameAndTheNextBlockIsClean)
{
    if (GetParam().doubles)
        runCase<double>(GetParam());
    else
        runCase<float>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, VstBadSamples, ::testing::ValuesIn(allBadSampleCases()), badSampleCaseName);

} // namespace
} // namespace reliability
