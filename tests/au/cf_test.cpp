// The Core Foundation stand-in: counted objects, constant strings and the XML
// property lists that saved states travel in.
#include "CFPropertyList.h"

#include <gtest/gtest.h>

#include <string>

namespace {

CFDataRef Text(const std::string& text)
{
    return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(text.data()), static_cast<CFIndex>(text.size()));
}

TEST(AuCoreFoundation, ConstantStringsNeedNoCounting)
{
    CFStringRef name = CFSTR("High");
    EXPECT_EQ(name, CFRetain(name));
    CFRelease(name);
    CFRelease(name);
    EXPECT_EQ(kCFConstantRetainCount, CFGetRetainCount(name));
    EXPECT_EQ(CFStringGetTypeID(), CFGetTypeID(name));
    EXPECT_EQ("High", CFStringGetText(name));
}

TEST(AuCoreFoundation, ObjectsLiveUntilTheirLastRelease)
{
    CFStringRef text = CFStringCreateWithCString(nullptr, "Bass", kCFStringEncodingUTF8);
    EXPECT_EQ(1, CFGetRetainCount(text));
    CFRetain(text);
    EXPECT_EQ(2, CFGetRetainCount(text));
    CFRelease(text);
    EXPECT_EQ("Bass", CFStringGetText(text));
    CFRelease(text);
}

TEST(AuCoreFoundation, AStringIsCopiedOutOnlyWhenItFits)
{
    CFStringRef text = CFStringCreateWithCString(nullptr, "LMid", kCFStringEncodingUTF8);
    char buffer[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_TRUE(CFStringGetCString(text, buffer, 5, kCFStringEncodingUTF8));
    EXPECT_STREQ("LMid", buffer);
    EXPECT_FALSE(CFStringGetCString(text, buffer, 4, kCFStringEncodingUTF8));
    EXPECT_STREQ("", buffer);
    CFRelease(text);
}

TEST(AuCoreFoundation, PropertyListsTravelAsXml)
{
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                            "<key>version</key><integer>0</integer><key>data</key><data>AAECAw==</data>"
                            "<key>name</key><string>Air</string></dict></plist>";
    CFDataRef data = Text(xml);
    CFPropertyListRef list = CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, nullptr);
    CFRelease(data);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(CFDictionaryGetTypeID(), CFGetTypeID(list));

    CFDataRef written = CFPropertyListCreateXMLData(nullptr, list);
    CFRelease(list);
    CFPropertyListRef again = CFPropertyListCreateFromXMLData(nullptr, written, kCFPropertyListImmutable, nullptr);
    CFRelease(written);
    ASSERT_NE(nullptr, again);
    plist_t bytes = plist_dict_get_item(CFPropertyListGetPlist(again), "data");
    ASSERT_NE(nullptr, bytes);
    char* value = nullptr;
    uint64_t length = 0;
    plist_get_data_val(bytes, &value, &length);
    EXPECT_EQ(4u, length);
    EXPECT_EQ(0, value[0]);
    EXPECT_EQ(3, value[3]);
    std::free(value);
    CFRelease(again);
}

TEST(AuCoreFoundation, TextThatIsNoPropertyListGivesNullAndAReason)
{
    for (const char* text : {"", "not xml at all", "<plist version=\"1.0\"><dict><key>a</key>"}) {
        SCOPED_TRACE(text);
        CFDataRef data = Text(text);
        CFStringRef reason = nullptr;
        EXPECT_EQ(nullptr, CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, &reason));
        EXPECT_NE(nullptr, reason);
        CFRelease(reason);
        CFRelease(data);
    }
}

TEST(AuCoreFoundation, ByteStringsLendTheirBytes)
{
    const UInt8 bytes[] = {9, 8, 7};
    CFDataRef data = CFDataCreate(nullptr, bytes, 3);
    ASSERT_EQ(3, CFDataGetLength(data));
    EXPECT_EQ(8, CFDataGetBytePtr(data)[1]);
    EXPECT_EQ(CFDataGetTypeID(), CFGetTypeID(data));
    CFRelease(data);
    CFDataRef empty = CFDataCreate(nullptr, nullptr, 0);
    EXPECT_EQ(0, CFDataGetLength(empty));
    CFRelease(empty);
}

} // namespace
