// The two exported entries, the version handshake and the record an entry
// hands out.
#include "vst_test_host.h"

namespace vsttest {
namespace {

TEST_F(VstHost, BothExportedNamesAreTheOneEntry)
{
    EXPECT_NE(vstLibrary().legacyMain(), nullptr);
    EXPECT_EQ(vstLibrary().legacyMain(), vstLibrary().vstPluginMain());
    Instance viaMain(vstLibrary().legacyMain());
    ASSERT_NE(viaMain.get(), nullptr);
    EXPECT_EQ(viaMain->magic, kEffectMagic);
}

TEST_F(VstHost, TheVersionAnswerDecidesWhetherAnInstanceIsMade)
{
    const struct {
        VstIntPtr answer;
        bool instance;
    } cases[] = {{0, false}, {1, true}, {2, true}, {2100, true}, {2300, true}, {2400, true}, {-1, true}};
    for (const auto& c : cases) {
        hostVersion = c.answer;
        hostCalls.clear();
        for (PluginEntryProc entry : {vstLibrary().vstPluginMain(), vstLibrary().legacyMain()}) {
            Instance instance(entry);
            EXPECT_EQ(instance.get() != nullptr, c.instance) << "host version " << c.answer;
        }
        EXPECT_EQ(hostCalls.size(), 2u) << "one version query per entry call";
    }
}

TEST_F(VstHost, WithoutAHostCallbackThereIsNoInstance)
{
    EXPECT_EQ(vstLibrary().vstPluginMain()(nullptr), nullptr);
    EXPECT_EQ(vstLibrary().legacyMain()(nullptr), nullptr);
}

TEST_F(VstHost, TheRecordShowsTheDeclaredIdentityAndNothingElse)
{
    Instance e;
    ASSERT_NE(e.get(), nullptr);
    EXPECT_EQ(e->magic, fourCharCode('V', 's', 't', 'P'));
    EXPECT_EQ(e->numPrograms, 0);
    EXPECT_EQ(e->numParams, 4);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->flags, (1 << 4) | (1 << 5) | (1 << 12)); // replacing, chunks, double replacing
    EXPECT_EQ(e->resvd1, 0);
    EXPECT_EQ(e->resvd2, 0);
    EXPECT_EQ(e->initialDelay, 0);
    EXPECT_EQ(e->realQualities, 0);
    EXPECT_EQ(e->offQualities, 0);
    EXPECT_EQ(e->ioRatio, 1.0f);
    EXPECT_NE(e->object, nullptr);
    EXPECT_EQ(e->user, nullptr);
    EXPECT_EQ(e->uniqueID, 0x74727678); // 't' 'r' 'v' 'x'
    EXPECT_EQ(e->version, 1);
    EXPECT_NE(e->dispatcher, nullptr);
    EXPECT_NE(e->process, nullptr);
    EXPECT_NE(e->setParameter, nullptr);
    EXPECT_NE(e->getParameter, nullptr);
    EXPECT_NE(e->processReplacing, nullptr);
    EXPECT_NE(e->processDoubleReplacing, nullptr);
    EXPECT_TRUE(std::all_of(std::begin(e->future), std::end(e->future), [](char c) { return c == 0; }));
}

} // namespace
} // namespace vsttest
