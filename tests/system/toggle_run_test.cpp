/*
 * Runs ToggleLamp against a fake platform and checks what it stores in the registry, what it sends
 * to the device and in which order. A test sets up the shared fake state, calls ToggleLamp, then
 * reads the recorded calls back from that state. The table covers how a remembered value is
 * judged; the single tests cover call order, failures, arguments and repeated launches.
 */
#include "toggle_run.h"

#include <gtest/gtest.h>

#include <optional>

#include "lamp_mode.h"
#include "recording_platform.h"

namespace {

using fake::Bytes;
using fake::Utf16;

class ToggleRunTest : public ::testing::Test {
  protected:
    // The fixture's reference is bound before this runs, so Reset has to clear the state in place.
    void SetUp() override { fake::Reset(); }
    fake::Platform& platform = fake::State();
};

struct DecisionCase {
    const char* name;
    std::optional<fake::Value> remembered;
    std::u16string stored;
    DWORD mode;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const DecisionCase& c, std::ostream* out) {
    *out << c.name;
}

class DecisionTest : public ToggleRunTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(DecisionTest, StoresAndSendsTheOppositeOfWhatWasRemembered) {
    platform.enabled = GetParam().remembered;
    ASSERT_EQ(ToggleLamp(0, nullptr), 0);

    // Asserted, not expected: indexing [0] below needs an element.
    ASSERT_EQ(platform.setValueCalls.size(), 1u);
    EXPECT_EQ(platform.setValueCalls[0].type, REG_SZ);
    EXPECT_EQ(platform.setValueCalls[0].data, Utf16(GetParam().stored));
    ASSERT_EQ(platform.ioControlCalls.size(), 1u);
    // The mode travels as four little-endian bytes. Only the low byte is taken from it, so a mode
    // above 255 would need more here.
    const Bytes mode = {static_cast<BYTE>(GetParam().mode), 0, 0, 0};
    EXPECT_EQ(platform.ioControlCalls[0].input, mode);
}

// Only the exact text 1 counts as on, whatever its type and with or without a NUL. DwordOne holds
// the bytes 01 00 00 00, not the character's 31 00, so it counts as off.
INSTANTIATE_TEST_SUITE_P(
    Table, DecisionTest,
    ::testing::Values(
        DecisionCase{"Absent", std::nullopt, u"1", LampModeOn},
        DecisionCase{"Empty", fake::Value{REG_SZ, Utf16(u"")}, u"1", LampModeOn},
        DecisionCase{"One", fake::Value{REG_SZ, Utf16(u"1")}, u"2", LampModeOff},
        DecisionCase{"OneWithoutNul", fake::Value{REG_BINARY, Utf16(u"1", false)}, u"2",
                     LampModeOff},
        DecisionCase{"Two", fake::Value{REG_SZ, Utf16(u"2")}, u"1", LampModeOn},
        DecisionCase{"Zero", fake::Value{REG_SZ, Utf16(u"0")}, u"1", LampModeOn},
        DecisionCase{"LeadingZero", fake::Value{REG_SZ, Utf16(u"01")}, u"1", LampModeOn},
        DecisionCase{"TrailingSpace", fake::Value{REG_SZ, Utf16(u"1 ")}, u"1", LampModeOn},
        DecisionCase{"On", fake::Value{REG_SZ, Utf16(u"on")}, u"1", LampModeOn},
        DecisionCase{"True", fake::Value{REG_SZ, Utf16(u"true")}, u"1", LampModeOn},
        DecisionCase{"DwordOne", fake::Value{REG_DWORD, fake::Dword(1)}, u"1", LampModeOn}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToggleRunTest, StoresBeforeCommandingAndKeepsTheKeyOpenUntilTheCommandReturns) {
    platform.enabled = fake::Value{REG_SZ, Utf16(u"2")};
    ASSERT_EQ(ToggleLamp(0, nullptr), 0);

    EXPECT_EQ(platform.CallNames(),
              (std::vector<std::string>{"RegCreateKeyExW", "RegQueryValueExW", "RegQueryValueExW",
                                        "RegSetValueExW", "CreateFileW", "DeviceIoControl",
                                        "CloseHandle", "RegCloseKey"}));
    // The creating call is left out because no key is open before it. RegCloseKey must still see
    // the key open.
    for (const fake::Call& call : platform.calls) {
        if (call.function != "RegCreateKeyExW") {
            EXPECT_TRUE(call.keyOpen) << call.function;
        }
    }
    EXPECT_EQ(platform.openKeys, 0);
}

TEST_F(ToggleRunTest, KeyThatCannotBeOpenedEndsTheRunWithMinusOne) {
    platform.createKeyStatus = ERROR_ACCESS_DENIED;
    EXPECT_EQ(ToggleLamp(0, nullptr), -1);
    EXPECT_EQ(platform.CallNames(), std::vector<std::string>{"RegCreateKeyExW"});
}

TEST_F(ToggleRunTest, MissingDeviceStillStoresTheStateAndReturnsZero) {
    platform.devicePresent = false;
    ASSERT_EQ(ToggleLamp(0, nullptr), 0);
    // An absent value takes one query, where a present one takes two. Without a device there is no
    // handle to command or close.
    EXPECT_EQ(platform.CallNames(),
              (std::vector<std::string>{"RegCreateKeyExW", "RegQueryValueExW", "RegSetValueExW",
                                        "CreateFileW", "RegCloseKey"}));
    ASSERT_TRUE(platform.enabled.has_value());
    EXPECT_EQ(platform.enabled->data, Utf16(u"1"));
}

TEST_F(ToggleRunTest, ArgumentsChangeNothing) {
    WCHAR first[] = u"lumivarden";
    WCHAR second[] = u"--off";
    WCHAR* arguments[] = {first, second, nullptr};
    platform.enabled = fake::Value{REG_SZ, Utf16(u"1")};
    ASSERT_EQ(ToggleLamp(2, arguments), 0);
    EXPECT_EQ(platform.enabled->data, Utf16(u"2"));
}

TEST_F(ToggleRunTest, LaunchesAlternateOnOffOn) {
    std::vector<Bytes> sent;
    // Nothing is remembered at first, so launch one stores 1; each later launch reads what the one
    // before stored.
    for (int launch = 0; launch < 3; ++launch) {
        ASSERT_EQ(ToggleLamp(0, nullptr), 0);
        sent.push_back(platform.ioControlCalls.back().input);
    }
    EXPECT_EQ(sent, (std::vector<Bytes>{{1, 0, 0, 0}, {2, 0, 0, 0}, {1, 0, 0, 0}}));
}

}  // namespace
