/*
 * Checks how the lamp's stored state is opened, read and written through the registry calls,
 * against a fake that records them. The reading tests plant raw bytes in the fake and compare the
 * text that ReadEnabled returns; the writing and opening tests inspect the recorded arguments.
 * Each test starts from a reset fake, so a value exists only where the test plants one.
 */
#include "state_store.h"

#include <gtest/gtest.h>

#include <bit>

#include "recording_platform.h"

namespace {

using fake::Bytes;
using fake::Utf16;

class StateStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { fake::Reset(); }
    fake::Platform& platform = fake::State();
};

// A whole character "1" and a stray last byte.
Bytes OneAndAnOddByte() {
    // Three bytes in all. A reader that rounded the size up would take in the "2" as part of a
    // second character.
    Bytes bytes = Utf16(u"1", false);
    bytes.push_back('2');
    return bytes;
}

// One stored value and the text it should read as. The name becomes the test's suffix, so it must
// be unique and made of characters that GoogleTest accepts.
struct ReadCase {
    const char* name;
    DWORD type;
    Bytes data;
    std::u16string expected;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

// Deriving from StateStoreTest brings its reset along, so each case runs on a fresh fake.
class ReadEnabledTest : public StateStoreTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadEnabledTest, TakesTheDataAsTextUpToItsFirstNul) {
    platform.enabled = fake::Value{GetParam().type, GetParam().data};
    EXPECT_EQ(ReadEnabled(fake::StateKeyHandle()), GetParam().expected);
}

// The types vary, but the expected text follows from the bytes alone. In DataAfterTheNul the
// explicit length 3 keeps what follows the NUL, and the split literal stops "\0" and "2" from
// merging into one octal escape. SingleByte holds only half a code unit, so nothing remains.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ReadEnabledTest,
    ::testing::Values(ReadCase{"TextWithNul", REG_SZ, Utf16(u"1"), u"1"},
                      ReadCase{"TextWithoutNul", REG_SZ, Utf16(u"1", false), u"1"},
                      ReadCase{"LongerTextWithoutNul", REG_BINARY, Utf16(u"12", false), u"12"},
                      ReadCase{"ZeroBytes", REG_SZ, {}, u""},
                      ReadCase{"DataAfterTheNul", REG_SZ,
                               Utf16(std::u16string(u"1\0"
                                                    u"2",
                                                    3)),
                               u"1"},
                      // The number's bytes as the host holds them: U+0001 where the low byte
                      // comes first, as on the device; an empty text on a big-endian host.
                      ReadCase{"DwordOne", REG_DWORD, fake::Dword(1),
                               std::endian::native == std::endian::little ? u"\u0001" : u""},
                      ReadCase{"OddByteDropped", REG_BINARY, OneAndAnOddByte(), u"1"},
                      ReadCase{"SingleByte", REG_BINARY, {'1'}, u""},
                      ReadCase{"NonAsciiText", REG_SZ, Utf16(u"\u00e9\u4e2d"), u"\u00e9\u4e2d"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StateStoreTest, AbsentValueReadsAsEmptyAfterOneQuery) {
    EXPECT_EQ(ReadEnabled(fake::StateKeyHandle()), u"");
    // The first query already reports the value as missing, so there must be no second one.
    EXPECT_EQ(platform.CallNames(), std::vector<std::string>{"RegQueryValueExW"});
}

TEST_F(StateStoreTest, ValueThatGrowsBetweenTheTwoReadsReadsAsEmpty) {
    // The sizing query sees "2"; before the read, another program stores a longer
    // value, so the read fails and leaves the buffer undefined (the fake fills it with "1"s).
    platform.enabled = fake::Value{REG_SZ, Utf16(u"2")};
    // With their NULs, "2" takes 4 bytes and "1111" takes 10, so a buffer sized for the first
    // cannot hold the second. A reader that ignored the failure would return the filler.
    platform.enabledAfterSizing = fake::Value{REG_SZ, Utf16(u"1111")};
    EXPECT_EQ(ReadEnabled(fake::StateKeyHandle()), u"");
}

TEST_F(StateStoreTest, TextNeverRunsPastTheBytesTheReadReports) {
    platform.enabled = fake::Value{REG_BINARY, Utf16(u"1", false)};
    // The read reports one character while "23" lies behind it in the buffer; going by the buffer
    // instead of the reported size would give "123".
    platform.trailingGarbage = Utf16(u"23", false);
    EXPECT_EQ(ReadEnabled(fake::StateKeyHandle()), u"1");
}

TEST_F(StateStoreTest, WritesTheTextAsSzWithItsNul) {
    EXPECT_EQ(WriteEnabled(fake::StateKeyHandle(), StateText(u"2")), ERROR_SUCCESS);
    // Makes sure there is exactly one write before its arguments are examined.
    ASSERT_EQ(platform.setValueCalls.size(), 1u);
    const fake::SetValueArguments& call = platform.setValueCalls[0];
    EXPECT_EQ(call.name, u"Enabled");
    EXPECT_EQ(call.reserved, 0u);
    EXPECT_EQ(call.type, REG_SZ);
    // The host's own WCHARs: 32 00 00 00 on the device, which the registry keeps.
    EXPECT_EQ(call.data, Utf16(u"2"));
}

TEST_F(StateStoreTest, OpensTheKeyUnderTheCurrentUserWithFullAccess) {
    HKEY key = nullptr;
    ASSERT_EQ(OpenStateKey(&key), ERROR_SUCCESS);
    EXPECT_EQ(key, fake::StateKeyHandle());
    ASSERT_EQ(platform.createKeyCalls.size(), 1u);
    const fake::CreateKeyArguments& call = platform.createKeyCalls[0];
    EXPECT_EQ(call.root, HKEY_CURRENT_USER);
    EXPECT_EQ(call.subKey, u"Software\\Lumivarden");
    EXPECT_EQ(call.reserved, 0u);
    EXPECT_FALSE(call.classGiven);
    EXPECT_EQ(call.options, 0u);
    // 0xF003F is the value of KEY_ALL_ACCESS.
    EXPECT_EQ(call.access, 0xF003Fu);
    EXPECT_FALSE(call.securityGiven);
    EXPECT_TRUE(call.dispositionGiven);
    CloseStateKey(key);
    // The count returns to zero only if CloseStateKey really releases the key opened above.
    EXPECT_EQ(platform.openKeys, 0);
}

TEST_F(StateStoreTest, OpenFailureIsReported) {
    // The status must come back unchanged, so the caller can tell why the key did not open.
    platform.createKeyStatus = ERROR_ACCESS_DENIED;
    HKEY key = nullptr;
    EXPECT_EQ(OpenStateKey(&key), ERROR_ACCESS_DENIED);
}

}  // namespace
