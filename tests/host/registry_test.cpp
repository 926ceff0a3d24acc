// The registry functions of the host layer, over a hive file in a temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "hive_file.h"
#include "hive_import.h"
#include "locations.h"
#include "test_support.h"
#include "winapi.h"

namespace {

using namespace std::literals;
using testing_support::Bytes;
using testing_support::Hive;
using testing_support::HiveFileBytes;
using testing_support::HiveFileText;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFile;

// A character "1" as this host holds it, then a stray byte "2".
Bytes Utf16OddTail() {
    const char16_t one = u'1';
    Bytes bytes(sizeof one + 1, 0x32);
    std::memcpy(bytes.data(), &one, sizeof one);
    return bytes;
}

class RegistryTest : public ::testing::Test {
  protected:
    std::string Folder() const { return temp / "registry"; }
    std::string HivePath() const { return Folder() + "/HKEY_CURRENT_USER.reg"; }

    HKEY Open(const char16_t* path, DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, disposition),
                  ERROR_SUCCESS);
        return key;
    }

    // Data is given and shown in the file's order, as the file holds it.
    LONG Set(HKEY key, const char16_t* name, DWORD type, const Bytes& data) {
        const Bytes host = testing_support::TurnedForHost(type, data);
        return RegSetValueExW(key, name, 0, type, host.data(), static_cast<DWORD>(host.size()));
    }

    // The value's type and bytes, read with a buffer of exactly the reported size.
    std::pair<DWORD, Bytes> Get(HKEY key, const char16_t* name) {
        DWORD size = 0;
        DWORD type = 0;
        EXPECT_EQ(RegQueryValueExW(key, name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        Bytes data(size);
        EXPECT_EQ(RegQueryValueExW(key, name, nullptr, &type, data.data(), &size), ERROR_SUCCESS);
        return {type, testing_support::TurnedForHost(type, data)};
    }

    Hive ParsedFile() const {
        const auto hive = testing_support::ReadHiveFile(HivePath());
        EXPECT_TRUE(hive.has_value());
        return hive.value_or(Hive{});
    }

    TempDir temp;
    ScopedEnv registry{"LUMIVARDEN_REGISTRY_DIR", temp / "registry"};
};

TEST_F(RegistryTest, CreatesEveryMissingKeyOnThePathOnceAndOpensItAfterwards) {
    DWORD disposition = 0;
    HKEY key = Open(u"Software\\Lumivarden", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(HiveFileText(ReadFile(HivePath())),
              "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Lumivarden]\n\n");

    key = Open(u"SOFTWARE\\lumivarden", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
}

TEST_F(RegistryTest, FolderAndHiveArePrivateAndNoTemporaryFileStays) {
    RegCloseKey(Open(u"A"));
    struct stat info {};
    ASSERT_EQ(stat(Folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(HivePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
        const std::string name = entry.path().filename();
        EXPECT_TRUE(name == "HKEY_CURRENT_USER.reg" || name == "HKEY_CURRENT_USER.reg.lock")
            << name;
    }
}

TEST_F(RegistryTest, QueryFollowsThePlatformsBufferRules) {
    HKEY key = Open(u"A");
    const Bytes data = {'a', 0, 'b', 0, 0, 0};
    ASSERT_EQ(Set(key, u"Value", REG_SZ, data), ERROR_SUCCESS);

    DWORD type = 0;
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"Value", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 6u);

    Bytes small(5, 0xEE);
    size = 5;
    EXPECT_EQ(RegQueryValueExW(key, u"Value", nullptr, &type, small.data(), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);

    Bytes large(10, 0xEE);
    size = 10;
    EXPECT_EQ(RegQueryValueExW(key, u"Value", nullptr, nullptr, large.data(), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(testing_support::TurnedForHost(REG_SZ, Bytes(large.begin(), large.begin() + 6)),
              data);

    EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, &type, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExW(key, u"Value", nullptr, &type, large.data(), nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

// A program gives and takes texts as its host's WCHARs and numbers as its
// host's integers; the file holds them little-endian whatever the host, and
// big-endian numbers and binary data as the bytes given.
TEST_F(RegistryTest, TextsAndNumbersAreTheHostsOwnAndLittleEndianInTheFile) {
    const auto bytesOf = [](const auto& object) {
        Bytes bytes(sizeof object);
        std::memcpy(bytes.data(), &object, sizeof object);
        return bytes;
    };
    const char16_t text[] = u"1\u00e9";
    const char16_t list[] = u"a\0b\0";
    struct Case {
        const char16_t* name;
        DWORD type;
        Bytes hostData;
        const char* line;
    };
    const std::vector<Case> cases = {
        {u"Text", REG_SZ, bytesOf(text), R"("Text"="1é")"},
        {u"Expand", REG_EXPAND_SZ, bytesOf(text), R"("Expand"=hex(2):31,00,e9,00,00,00)"},
        {u"Multi", REG_MULTI_SZ, bytesOf(list), R"("Multi"=hex(7):61,00,00,00,62,00,00,00,00,00)"},
        {u"Number", REG_DWORD, bytesOf(std::uint32_t{0x01020304}), R"("Number"=dword:01020304)"},
        {u"Quad", REG_QWORD, bytesOf(std::uint64_t{0x0102030405060708}),
         R"("Quad"=hex(b):08,07,06,05,04,03,02,01)"},
        {u"Big", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1}, R"("Big"=hex(5):00,00,00,01)"},
        {u"Binary", REG_BINARY, {0x31, 0x00, 0x32}, R"("Binary"=hex:31,00,32)"},
        {u"OddText", REG_SZ, Utf16OddTail(), R"("OddText"=hex(1):31,00,32)"},
    };
    HKEY key = Open(u"Order");
    for (const Case& c : cases) {
        ASSERT_EQ(RegSetValueExW(key, c.name, 0, c.type, c.hostData.data(),
                                 static_cast<DWORD>(c.hostData.size())),
                  ERROR_SUCCESS);
    }
    const std::string file = HiveFileText(ReadFile(HivePath()));
    for (const Case& c : cases) {
        EXPECT_NE(file.find(std::string(c.line) + "\n"), std::string::npos) << c.line << "\n"
                                                                            << file;
        DWORD type = 0;
        DWORD size = static_cast<DWORD>(c.hostData.size());
        Bytes read(size);
        ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, read.data(), &size), ERROR_SUCCESS);
        EXPECT_EQ(read, c.hostData) << c.line;
    }
    RegCloseKey(key);
}

TEST_F(RegistryTest, StoresExactlyTheGivenTypeAndBytes) {
    const std::vector<std::pair<DWORD, Bytes>> shapes = {
        {REG_SZ, {'1', 0, 0, 0}},
        {REG_SZ, {'1', 0}},
        {REG_SZ, {'1', 0, 0, 0, '2', 0}},
        {REG_SZ, {}},
        {REG_SZ, {'1', 0, 0}},
        {REG_DWORD, {1, 0, 0, 0}},
        {REG_DWORD, {1, 0}},
        {REG_BINARY, {}},
        {REG_BINARY, Bytes(200, 0x5a)},
        {REG_MULTI_SZ, {'a', 0, 0, 0, 0, 0}},
        {REG_QWORD, Bytes(8, 1)},
        {0x7fffffff, {9}},
    };
    HKEY key = Open(u"Shapes");
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const std::u16string name = u"v" + std::u16string(1, static_cast<char16_t>(u'a' + i));
        ASSERT_EQ(Set(key, name.c_str(), shapes[i].first, shapes[i].second), ERROR_SUCCESS);
    }
    RegCloseKey(key);

    key = Open(u"Shapes");  // a new handle reads the file afresh
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const std::u16string name = u"V" + std::u16string(1, static_cast<char16_t>(u'A' + i));
        EXPECT_EQ(Get(key, name.c_str()), shapes[i]) << "value " << i;
    }
    RegCloseKey(key);
}

TEST_F(RegistryTest, NamesMatchWhateverTheCaseAndKeepTheirFirstSpelling) {
    HKEY key = Open(u"Software\\MixedCase");
    ASSERT_EQ(Set(key, u"Enabled", REG_SZ, {'1', 0, 0, 0}), ERROR_SUCCESS);
    ASSERT_EQ(Set(key, u"ENABLED", REG_SZ, {'2', 0, 0, 0}), ERROR_SUCCESS);
    RegCloseKey(key);
    key = Open(u"software\\mixedcase");
    EXPECT_EQ(Get(key, u"enabled").second, (Bytes{'2', 0, 0, 0}));
    RegCloseKey(key);
    EXPECT_EQ(HiveFileText(ReadFile(HivePath())),
              "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n\n"
              "[HKEY_CURRENT_USER\\Software\\MixedCase]\n\"Enabled\"=\"2\"\n\n");
}

TEST_F(RegistryTest, KeepsOtherProgramsKeysAndValues) {
    std::filesystem::create_directories(Folder());
    WriteFile(HivePath(),
              HiveFileBytes("Windows Registry Editor Version 5.00\n\n"
                            "[HKEY_CURRENT_USER]\n@=\"root\"\n\n"
                            "[HKEY_CURRENT_USER\\Other\\App]\n"
                            "\"Text\"=\"x\"\n\"Odd\"=hex(1):31,00,00\n"
                            "\"Num\"=dword:00000007\n\"Big\"=hex(b):01,02,03,04,05,06,07,08\n"
                            "\"Empty\"=hex(0):\n\n"
                            "[HKEY_CURRENT_USER\\Software\\Lumivarden]\n\"Other\"=hex:ff\n\n"));
    const Hive before = ParsedFile();

    HKEY key = Open(u"Software\\Lumivarden");
    ASSERT_EQ(Set(key, u"Enabled", REG_SZ, {'1', 0, 0, 0}), ERROR_SUCCESS);
    RegCloseKey(key);

    Hive expected = before;
    testing_support::SetValue(*testing_support::FindKey(expected, u"Software\\Lumivarden"),
                              u"Enabled", REG_SZ, {'1', 0, 0, 0});
    EXPECT_EQ(ParsedFile(), expected);
}

// A file past the store's bound (8 GiB on a 64-bit host, 1 GiB on a 32-bit
// one, where a larger size would not fit its sizes) is refused before a byte
// of it is read. Sparse, so it costs no disk.
TEST_F(RegistryTest, HiveLargerThanTheStoreTakesIsRefusedUnread) {
    std::filesystem::create_directories(Folder());
    WriteFile(HivePath(), HiveFileBytes("Windows Registry Editor Version 5.00\n\n"));
    const auto size = static_cast<std::uintmax_t>(lumivarden::host::MaxHiveBytes + 2);
    std::filesystem::resize_file(HivePath(), size);

    HKEY key = nullptr;
    const ScopedEnv debug("LUMIVARDEN_DEBUG", "1");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_REGISTRY_CORRUPT);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                  std::to_string(size) + " bytes, without reading it whole: " +
                  lumivarden::host::RefusalText(lumivarden::host::RefusalReason::TooLarge)),
              std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(HivePath()), size);
}

// A large file that does not start as a registry file is refused on its
// first bytes, not read whole first: the process's count of bytes read
// grows by far less than the file. Sparse, so it costs no disk.
TEST_F(RegistryTest, LargeFileWithoutAByteOrderMarkIsRefusedOnItsFirstBytes) {
    std::filesystem::create_directories(Folder());
    WriteFile(HivePath(), "Windows Registry Editor Version 5.00\r\n\r\n");  // 8-bit text
    const std::uintmax_t size = std::uintmax_t{512} << 20;
    std::filesystem::resize_file(HivePath(), size);
    const auto bytesRead = [] {
        const std::string io = ReadFile("/proc/self/io");
        return std::stoull(io.substr(io.find("rchar: ") + 7));
    };

    HKEY key = nullptr;
    const ScopedEnv debug("LUMIVARDEN_DEBUG", "1");
    const auto before = bytesRead();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_REGISTRY_CORRUPT);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                  std::to_string(size) + " bytes, without reading it whole: " +
                  lumivarden::host::RefusalText(lumivarden::host::RefusalReason::NoByteOrderMark)),
              std::string::npos);
    EXPECT_LT(bytesRead() - before, size / 1000);
}

TEST_F(RegistryTest, HiveThatCannotBeParsedIsNeverWritten) {
    std::filesystem::create_directories(Folder());
    const std::string garbage =
        HiveFileBytes("Windows Registry Editor Version 5.00\n\n[HKCU\\A]\n\"a\"=\"1\"\n\"a\"=-\n");
    WriteFile(HivePath(), garbage);

    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(ReadFile(HivePath()), garbage);
}

TEST_F(RegistryTest, HiveCorruptedWhileAKeyIsOpenIsNotOverwritten) {
    HKEY key = Open(u"A");
    const std::string garbage =
        "\xFF\xFE"
        "broken";
    WriteFile(HivePath(), garbage);
    EXPECT_EQ(Set(key, u"v", REG_SZ, {'1', 0, 0, 0}), ERROR_REGISTRY_CORRUPT);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, nullptr, &size),
              ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(ReadFile(HivePath()), garbage);
    RegCloseKey(key);
}

TEST_F(RegistryTest, KeyRemovedByAnotherProgramIsReportedAsDeleted) {
    HKEY key = Open(u"Gone");
    WriteFile(HivePath(), HiveFileBytes("Windows Registry Editor Version 5.00\n\n"));
    EXPECT_EQ(Set(key, u"v", REG_SZ, {'1', 0, 0, 0}), ERROR_KEY_DELETED);
    RegCloseKey(key);
}

// A file changed more than 2 s before it was read is trusted unread while
// its identity and times stay; one changed since, or read within 2 s of its
// last change, is compared byte for byte. Either way a change is seen.
TEST_F(RegistryTest, AnUnchangedHiveIsTrustedUnreadOnlyWhenItsLastChangeWasWellBeforeItsRead) {
    std::filesystem::create_directories(Folder());
    const auto hive = [](const char* text) {
        return HiveFileBytes(
            std::string("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\n"
                        "\"v\"=\"") +
            text + "\"\n\n");
    };
    const ScopedEnv debug("LUMIVARDEN_DEBUG", "1");
    const auto diagnosed = [&](auto call) {
        ::testing::internal::CaptureStderr();
        call();
        return ::testing::internal::GetCapturedStderr();
    };
    WriteFile(HivePath(), hive("1"));
    HKEY key = Open(u"A");
    // Read within 2 s of its writing: compared.
    EXPECT_NE(diagnosed([&] {
                  EXPECT_EQ(Get(key, u"v").second, (Bytes{'1', 0, 0, 0}));
              }).find("unchanged since it was read, by its bytes"),
              std::string::npos);
    // Compared more than 2 s after its last change: from then on trusted.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    Get(key, u"v");
    EXPECT_NE(diagnosed([&] {
                  EXPECT_EQ(Get(key, u"v").second, (Bytes{'1', 0, 0, 0}));
              }).find("unchanged since it was read, by its identity and times"),
              std::string::npos);
    // Rewritten in place with the same size and modification time: its change
    // time tells, and it is read again.
    struct stat old {};
    ASSERT_EQ(stat(HivePath().c_str(), &old), 0);
    WriteFile(HivePath(), hive("2"));
    const timespec times[2] = {old.st_atim, old.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, HivePath().c_str(), times, 0), 0);
    EXPECT_NE(diagnosed([&] {
                  EXPECT_EQ(Get(key, u"v").second, (Bytes{'2', 0, 0, 0}));
              }).find("registry: " + HivePath() + ": read, "),
              std::string::npos);
    RegCloseKey(key);
}

TEST_F(RegistryTest, QueriesSeeAnotherProgramsChangeOfTheSameSize) {
    // A small hive, and hives many times the comparison's buffer; the change
    // comes last in the file, past the first piece any comparison reads.
    for (const int fillerKeys : {0, 2000, 30000}) {
        SCOPED_TRACE(fillerKeys);
        std::filesystem::create_directories(Folder());
        std::string text = "Windows Registry Editor Version 5.00\n\n";
        for (int i = 0; i < fillerKeys; ++i) {
            text += "[HKEY_CURRENT_USER\\Filler\\Key" + std::to_string(i) +
                    "]\n\"Data\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f\n\n";
        }
        WriteFile(HivePath(), HiveFileBytes(text));
        HKEY key = Open(u"A");
        ASSERT_EQ(Set(key, u"v", REG_SZ, {'1', 0, 0, 0}), ERROR_SUCCESS);
        EXPECT_EQ(Get(key, u"v").second, (Bytes{'1', 0, 0, 0}));  // parsed once, now reused
        const std::string before = ReadFile(HivePath());
        std::string after = before;
        after[after.rfind(std::string("\"\0"
                                      "1\0\"\0",
                                      6)) +
              2] = '2';
        ASSERT_EQ(after.size(), before.size());
        // In place, and within the same clock tick as far as the file can tell:
        // same file, same size, same modification time.
        struct stat old {};
        ASSERT_EQ(stat(HivePath().c_str(), &old), 0);
        WriteFile(HivePath(), after);
        const timespec times[2] = {old.st_atim, old.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, HivePath().c_str(), times, 0), 0);
        EXPECT_EQ(Get(key, u"v").second, (Bytes{'2', 0, 0, 0}));
        RegCloseKey(key);
    }
}

// A query after another, in the same or another key, of the same or another
// name, and after a change, finds its own value.
TEST_F(RegistryTest, EachQueryFindsItsOwnValueWhateverWasAskedBefore) {
    HKEY a = Open(u"A");
    HKEY b = Open(u"B");
    ASSERT_EQ(Set(a, u"v", REG_SZ, {'1', 0, 0, 0}), ERROR_SUCCESS);
    ASSERT_EQ(Set(a, u"w", REG_SZ, {'2', 0, 0, 0}), ERROR_SUCCESS);
    ASSERT_EQ(Set(b, u"v", REG_SZ, {'3', 0, 0, 0}), ERROR_SUCCESS);
    struct Query {
        HKEY key;
        const char16_t* name;
        std::uint8_t expected;  // 0 for none
    };
    const Query queries[] = {{a, u"v", '1'}, {a, u"V", '1'}, {a, u"w", '2'}, {b, u"v", '3'},
                             {a, u"v", '1'}, {b, u"w", 0},   {a, u"v", '1'}};
    for (const Query& query : queries) {
        DWORD size = 0;
        const LONG found =
            RegQueryValueExW(query.key, query.name, nullptr, nullptr, nullptr, &size);
        if (query.expected == 0) {
            EXPECT_EQ(found, ERROR_FILE_NOT_FOUND);
            continue;
        }
        EXPECT_EQ(Get(query.key, query.name).second, (Bytes{query.expected, 0, 0, 0}));
    }
    ASSERT_EQ(Set(a, u"v", REG_SZ, {'4', 0, 0, 0}), ERROR_SUCCESS);
    EXPECT_EQ(Get(a, u"v").second, (Bytes{'4', 0, 0, 0}));
    ASSERT_EQ(RegDeleteValueW(a, u"v"), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(a, u"v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Get(a, u"w").second, (Bytes{'2', 0, 0, 0}));
    RegCloseKey(a);
    RegCloseKey(b);

    // Another program gives the name again below where it was found.
    const std::string first = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\C]\n";
    WriteFile(HivePath(), HiveFileBytes(first + "\"v\"=\"1\"\n"));
    HKEY c = Open(u"C");
    EXPECT_EQ(Get(c, u"v").second, (Bytes{'1', 0, 0, 0}));
    WriteFile(HivePath(), HiveFileBytes(first + "\"v\"=\"1\"\n\"v\"=\"5\"\n"));
    EXPECT_EQ(Get(c, u"v").second, (Bytes{'5', 0, 0, 0}));
    RegCloseKey(c);
}

TEST_F(RegistryTest, DeletesOneValue) {
    HKEY key = Open(u"A");
    Set(key, u"keep", REG_DWORD, {1, 0, 0, 0});
    Set(key, u"drop", REG_DWORD, {2, 0, 0, 0});
    EXPECT_EQ(RegDeleteValueW(key, u"DROP"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, u"drop"), ERROR_FILE_NOT_FOUND);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"drop", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Get(key, u"keep").second, (Bytes{1, 0, 0, 0}));
    RegCloseKey(key);
}

TEST_F(RegistryTest, KeyPathsAreReadAsThePlatformReadsThem) {
    struct PathCase {
        const char16_t* path;
        LONG status;
        const char16_t* sameKeyAs;  // the key opened, as a plain path from the root
    };
    for (const PathCase& c : std::initializer_list<PathCase>{
             {u"\\A", ERROR_BAD_PATHNAME, nullptr},
             {u"A\nB", ERROR_INVALID_PARAMETER, nullptr},
             {u"A\\", ERROR_SUCCESS, u"Software\\A"},
             {u"A\\\\B\\\\", ERROR_SUCCESS, u"Software\\A\\B"},
             {u"", ERROR_SUCCESS, u"Software"},
         }) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.path)));
        HKEY parent = Open(u"Software");
        HKEY key = nullptr;
        ASSERT_EQ(
            RegCreateKeyExW(parent, c.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            c.status);
        if (c.status == ERROR_SUCCESS) {
            ASSERT_EQ(Set(key, u"marker", REG_BINARY, {7}), ERROR_SUCCESS);
            HKEY same = Open(c.sameKeyAs);
            EXPECT_EQ(Get(same, u"marker").second, (Bytes{7}));
            RegDeleteValueW(key, u"marker");
            RegCloseKey(same);
            RegCloseKey(key);
        }
        RegCloseKey(parent);
    }
    ParsedFile();  // refuses a key path with an empty component
}

// No place for the key's handle: the platform's registry writes through the
// pointer and crashes (Wine); here the call is refused and nothing is made.
TEST_F(RegistryTest, CreateWithNoPlaceForTheHandleIsRefused) {
    RegCloseKey(Open(u"A"));  // a file to look into
    DWORD disposition = 0;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\NoHandle", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, nullptr, &disposition),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(testing_support::FindKey(ParsedFile(), u"Software\\NoHandle"), nullptr);
}

TEST_F(RegistryTest, RefusesWhatTheFileCannotHold) {
    HKEY key = Open(u"A");
    HKEY child = nullptr;
    // A section line holds a key's name with no escape; a value's line break
    // is written as the import reads it.
    EXPECT_EQ(RegCreateKeyExW(key, u"line\nbreak", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child,
                              nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Set(key, u"line\r\nbreak", REG_SZ, {0, 0}), ERROR_SUCCESS);
    const Hive parsed = ParsedFile();
    EXPECT_NE(testing_support::FindValue(*testing_support::FindKey(parsed, u"A"), u"line\r\nbreak"),
              nullptr);
    // The platform's limits, which a file must keep to be read back.
    EXPECT_EQ(Set(key, std::u16string(16383, u'v').c_str(), REG_SZ, {0, 0}), ERROR_SUCCESS);
    EXPECT_EQ(Set(key, std::u16string(16384, u'v').c_str(), REG_SZ, {0, 0}),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyExW(key, std::u16string(256, u'k').c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &child, nullptr),
              ERROR_INVALID_PARAMETER);
    std::u16string deep = u"d";
    for (int level = 3; level <= 513; ++level) deep += u"\\d";  // below A: levels 2 to 513
    EXPECT_EQ(
        RegCreateKeyExW(key, deep.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
        ERROR_INVALID_PARAMETER);
    deep.resize(deep.size() - 2);  // 512 levels
    ASSERT_EQ(
        RegCreateKeyExW(key, deep.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(child);
    ParsedFile();  // and the file reads back
    // Data that is not there, as the platform answers it.
    EXPECT_EQ(RegSetValueExW(key, u"v", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(&key)), ERROR_INVALID_HANDLE);
}

// A closed key is gone: using or closing it again is refused, never a read of
// the memory it had.
TEST_F(RegistryTest, ClosedKeyIsRefusedAfterwards) {
    HKEY key = Open(u"A");
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Set(key, u"v", REG_SZ, {0, 0}), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, FolderThatIsAFileFailsAndIsLeftAlone) {
    WriteFile(Folder(), "not a folder");
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_REGISTRY_IO_FAILED);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(ReadFile(Folder()), "not a folder");
}

TEST_F(RegistryTest, HiveThatIsASymbolicLinkIsNotFollowed) {
    std::filesystem::create_directories(Folder());
    const std::string elsewhere = temp / "elsewhere.reg";
    const std::string original = HiveFileBytes("Windows Registry Editor Version 5.00\n\n");
    WriteFile(elsewhere, original);
    std::filesystem::create_symlink(elsewhere, HivePath());
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_REGISTRY_IO_FAILED);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(ReadFile(elsewhere), original);
    EXPECT_TRUE(std::filesystem::is_symlink(HivePath()));
}

}  // namespace
