// The same hive means the same on a host of either byte order: a file that a
// little-endian host wrote toggles here byte for byte as it did there, and a
// value of another type is read as text with its type's meaning on this host.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <ostream>

#include "hive_file.h"
#include "lamp_driver.h"
#include "test_support.h"

namespace {

using testing_support::HiveFileBytes;
using testing_support::LampDriver;
using testing_support::ReadFile;
using testing_support::RunToEnd;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr bool LittleEndianHost = std::endian::native == std::endian::little;

class ByteOrderTest : public ::testing::Test {
  protected:
    ByteOrderTest() { std::filesystem::create_directories(Registry()); }

    std::string Registry() const { return temp / "registry"; }
    std::string HivePath() const { return Registry() + "/HKEY_CURRENT_USER.reg"; }

    // One launch; the lamp line the driver printed for it.
    std::string Launch() {
        const auto launch =
            RunToEnd({LUMIVARDEN_PROGRAM},
                     {"LUMIVARDEN_REGISTRY_DIR=" + Registry(), "LUMIVARDEN_DEVICE_DIR=" + devices},
                     temp.path());
        EXPECT_EQ(launch.exitStatus, 0) << launch.err;
        const auto lines = driver.LampLines();
        return lines.size() > launches ? lines[launches++] : "(no lamp line)";
    }

    TempDir temp;
    std::string devices = temp / "devices";
    LampDriver driver{LUMIVARDEN_LAMPD, devices, temp.path()};
    std::size_t launches = 0;
};

// Written by the x86-64 program: its "Enabled"="1" among other programs'
// texts and numbers.
TEST_F(ByteOrderTest, AHiveALittleEndianHostWroteTogglesByteForByteAsThere) {
    const std::string written =
        ReadFile(std::string(LUMIVARDEN_SOURCE_DIR) + "/tests/e2e/written-on-x86-64.reg");
    const std::string enabledOne = HiveFileBytes("\"Enabled\"=\"1\"", false).substr(2);
    const std::size_t at = written.find(enabledOne);
    ASSERT_NE(at, std::string::npos);
    std::string toggled = written;
    toggled[at + enabledOne.size() - 4] = '2';

    WriteFile(HivePath(), written);
    EXPECT_EQ(Launch(), "lamp off");
    EXPECT_EQ(ReadFile(HivePath()), toggled);
    EXPECT_EQ(Launch(), "lamp on");
    EXPECT_EQ(ReadFile(HivePath()), written);
}

struct RememberedCase {
    const char* name;
    const char* enabledLine;  // as the file holds it
    bool readsAsOne;          // on this host
};

void PrintTo(const RememberedCase& c, std::ostream* out) {
    *out << c.name;
}

class RememberedValueTest : public ByteOrderTest,
                            public ::testing::WithParamInterface<RememberedCase> {};

TEST_P(RememberedValueTest, IsReadAsTextWithItsTypesMeaningOnThisHost) {
    const RememberedCase& c = GetParam();
    const std::string file =
        HiveFileBytes(std::string("Windows Registry Editor Version 5.00\n\n"
                                  "[HKEY_CURRENT_USER\\Software\\Lumivarden]\n") +
                      c.enabledLine + "\n\n");
    WriteFile(HivePath(), file);
    EXPECT_EQ(Launch(), c.readsAsOne ? "lamp off" : "lamp on");
    EXPECT_EQ(testing_support::EnabledText(*testing_support::ReadHiveFile(HivePath())),
              c.readsAsOne ? "2" : "1");
}

// A number is the host's own integer, so its bytes read as text differ with
// the byte order; big-endian numbers and binary data are the bytes the file
// holds, which a big-endian host's WCHARs read the other way round.
INSTANTIATE_TEST_SUITE_P(
    Types, RememberedValueTest,
    ::testing::Values(RememberedCase{"Text", "\"Enabled\"=\"1\"", true},
                      RememberedCase{"TextWithoutNul", "\"Enabled\"=hex(1):31,00", true},
                      RememberedCase{"ExpandText", "\"Enabled\"=hex(2):31,00,00,00", true},
                      RememberedCase{"DwordOne", "\"Enabled\"=dword:00000001", false},
                      RememberedCase{"Dword31", "\"Enabled\"=dword:00000031", LittleEndianHost},
                      RememberedCase{"Qword31", "\"Enabled\"=hex(b):31,00,00,00,00,00,00,00",
                                     LittleEndianHost},
                      RememberedCase{"BigEndianDword31", "\"Enabled\"=hex(5):00,00,00,31", false},
                      RememberedCase{"Binary", "\"Enabled\"=hex:31,00", LittleEndianHost}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
