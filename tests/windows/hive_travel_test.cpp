// The hive file between the host layer and the platform's own registry tools:
// a hive the host layer writes imports with `reg import`, and a file that
// `reg export` writes is read by the host layer value for value.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "hive_file.h"
#include "winapi.h"
#include "wine.h"

namespace {

using testing_support::Bytes;
using testing_support::HiveValue;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::Utf16Bytes;

// Each byte becomes one code unit, which is right for ASCII only; UTF-8 text would not be decoded.
std::u16string Widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

class HiveTravelTest : public ::testing::Test {
  protected:
    // A skip here keeps the test body from running, but GoogleTest still calls TearDown.
    void SetUp() override {
        if (const auto why = testing_wine::Unavailable()) GTEST_SKIP() << *why;
    }

    void TearDown() override {
        // Repeats the check from SetUp, because a skipped test gets here too and has no Wine to
        // delete with.
        if (testing_wine::Unavailable()) return;
        // DeleteKey also accepts a key that is not there, so a test that stopped before its import
        // does not fail a second time here.
        EXPECT_TRUE(testing_wine::DeleteKey(travelKey, work.path()));
    }

    // Opens or creates the key in the host layer's registry, so the caller must have set
    // LUMIVARDEN_REGISTRY_DIR first and must close the key afterwards. A failure is recorded
    // without stopping the test, and the handle starts out null.
    HKEY OpenHostKey(const std::string& path) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Widen(path).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }

    TempDir work;
    // The process id keeps runs apart that share the Wine prefix. The final backslash lets each
    // test append its own key name.
    const std::string travelKey = "Software\\Lumivarden Travel\\" + std::to_string(getpid()) + "\\";
};

// Shapes that Wine's reg tool itself cannot carry through an import and an
// export: it adds a NUL to string-typed data that lacks one (and its export then
// drops the last character), writes a REG_SZ only up to its first NUL, and
// writes any REG_DWORD as four bytes. For these only the host's own file can be
// checked.
bool WineKeepsExactly(const HiveValue& value) {
    const Bytes& d = value.data;
    const std::size_t size = d.size();
    // The two-byte Short number fails here, as it would come back with four bytes.
    if (value.type == REG_DWORD) return size == 4;
    // Other types pass at any length, the empty binary and the unnamed type 0x1234 included.
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ && value.type != REG_MULTI_SZ) {
        return true;
    }
    // The size is tested first so that the last two bytes exist when they are read. The three
    // bytes of Odd fail on their odd length, and 12 without a NUL fails because it ends in 32 00.
    if (size < 2 || size % 2 != 0 || d[size - 1] != 0 || d[size - 2] != 0) return false;
    // Looks for a NUL before the final one, in REG_SZ only. After NUL is ten bytes long with a
    // zero unit at offset 2, so it fails; an empty text is just its two-byte NUL, so the loop
    // never runs and it passes.
    for (std::size_t i = 0; value.type == REG_SZ && i + 2 < size; i += 2) {
        if (d[i] == 0 && d[i + 1] == 0) return false;
    }
    return true;
}

TEST_F(HiveTravelTest, HostHiveImportsWithEveryValueIntact) {
    // Texts with a NUL inside are given an explicit length, since a plain literal would end at the
    // first NUL. Multi passes five units and gets one more NUL, which makes the two that close a
    // REG_MULTI_SZ.
    const std::vector<HiveValue> values{
        {u"Text", REG_SZ, Utf16Bytes(u"1", true)},
        {u"", REG_SZ, Utf16Bytes(u"the default value", true)},
        {u"Quoted", REG_SZ, Utf16Bytes(u"say \"hi\" \\ back", true)},
        {u"Long text", REG_SZ, Utf16Bytes(std::u16string(300, u'x'), true)},
        {u"Lines", REG_SZ, Utf16Bytes(u"a\r\nb", true)},
        {u"\u00c4rger", REG_SZ, Utf16Bytes(u"gr\u00f6\u00dfe \U0001F4A1", true)},
        {u"Empty text", REG_SZ, Utf16Bytes(u"", true)},
        {u"After NUL", REG_SZ, Utf16Bytes(std::u16string(u"1\0ab", 4), true)},
        {u"Expand", REG_EXPAND_SZ, Utf16Bytes(u"%PATH%;x", true)},
        {u"Multi", REG_MULTI_SZ, Utf16Bytes(std::u16string(u"a\0bc\0", 5), true)},
        {u"Number", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {u"Short number", REG_DWORD, {1, 0}},
        {u"Quad", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        {u"Binary", REG_BINARY, Bytes(200, 0xab)},
        {u"Empty binary", REG_BINARY, {}},
        {u"None", REG_NONE, {0x31, 0x00}},
        {u"Unnamed type", 0x1234, {9, 8, 7}},
        // String-typed data without its NUL.
        {u"No NUL", REG_SZ, Utf16Bytes(u"12", false)},
        {u"Odd", REG_SZ, {0x31, 0x00, 0x32}},
        {u"Zero bytes", REG_SZ, {}},
        {u"Multi without NUL", REG_MULTI_SZ, Utf16Bytes(u"a", false)},
    };
    const std::string keyPath = travelKey + "FromHost";
    {
        // Set before the key is opened, so that the values land in the hive file under this
        // folder, which is read and imported below.
        ScopedEnv registry{"LUMIVARDEN_REGISTRY_DIR", work / "registry"};
        HKEY key = OpenHostKey(keyPath);
        for (const HiveValue& v : values) {
            // Type and byte count are passed as they are, so odd, unterminated and empty data
            // reach the hive unaltered.
            ASSERT_EQ(RegSetValueExW(key, v.name.c_str(), 0, v.type, v.data.data(),
                                     static_cast<DWORD>(v.data.size())),
                      ERROR_SUCCESS);
        }
        RegCloseKey(key);
    }
    const std::string hostFile = work / "registry/HKEY_CURRENT_USER.reg";
    const auto written = testing_support::ReadHiveFile(hostFile);
    ASSERT_TRUE(written.has_value());
    const auto* writtenKey = testing_support::FindKey(*written, Widen(keyPath));
    ASSERT_NE(writtenKey, nullptr);

    const auto import =
        testing_wine::Run({"reg", "import", testing_wine::WindowsPath(hostFile)}, work.path());
    ASSERT_EQ(import.exitStatus, 0) << import.out << import.err;
    const auto exported = testing_wine::Export(keyPath, work.path());
    // Export writes to export.reg in the work folder, so the message can show the text of the file
    // that could not be read.
    ASSERT_TRUE(exported.has_value())
        << "reg export failed or wrote a file the host cannot read:\n"
        << testing_support::HiveFileText(testing_support::ReadFile(work / "export.reg"));
    const auto* exportedKey = testing_support::FindKey(*exported, Widen(keyPath));
    ASSERT_NE(exportedKey, nullptr);

    // Every value must stand exactly in the host's file and must at least exist after the import,
    // so a difference shows which side caused it.
    for (const HiveValue& v : values) {
        SCOPED_TRACE(testing::PrintToString(v.name));
        const HiveValue* inFile = testing_support::FindValue(*writtenKey, v.name);
        ASSERT_NE(inFile, nullptr);
        EXPECT_EQ(*inFile, v) << "the host's file";
        const HiveValue* inWine = testing_support::FindValue(*exportedKey, v.name);
        ASSERT_NE(inWine, nullptr) << "not imported";
        // Six of the 21 values are left out here: After NUL, Short number, No NUL, Odd, Zero bytes
        // and Multi without NUL.
        if (WineKeepsExactly(v)) {
            EXPECT_EQ(*inWine, v) << "after reg import and reg export";
        }
    }
    // Each name was found above, so an equal count means that the import added no others.
    EXPECT_EQ(exportedKey->values.size(), values.size());
}

TEST_F(HiveTravelTest, WineExportReadsInTheHostAsTheFileStates) {
    struct Added {
        std::vector<std::string> what;  // reg add's /v (or /ve), /t and /d
        HiveValue expected;
    };
    // The expected data is what the export must state: 0x1122334455 becomes 55 44 33 22 11 and
    // three zero bytes, and 400 hex digits become 200 bytes. In Multi, reg itself splits the text
    // at the backslash and zero. The last letter of the non-ASCII text is written as \x65 because
    // a plain e would be read as part of the hex escape before it.
    const std::vector<Added> added{
        {{"/v", "Text", "/t", "REG_SZ", "/d", "plain"},
         {u"Text", REG_SZ, Utf16Bytes(u"plain", true)}},
        {{"/ve", "/t", "REG_SZ", "/d", "default"}, {u"", REG_SZ, Utf16Bytes(u"default", true)}},
        {{"/v", "Quoted", "/t", "REG_SZ", "/d", "say \"hi\" \\ back"},
         {u"Quoted", REG_SZ, Utf16Bytes(u"say \"hi\" \\ back", true)}},
        {{"/v", "Empty", "/t", "REG_SZ", "/d", ""}, {u"Empty", REG_SZ, Utf16Bytes(u"", true)}},
        {{"/v", "\xc3\x84rger", "/t", "REG_SZ", "/d", "gr\xc3\xb6\xc3\x9f\x65"},
         {u"\u00c4rger", REG_SZ, Utf16Bytes(u"gr\u00f6\u00dfe", true)}},
        {{"/v", "Long", "/t", "REG_SZ", "/d", std::string(200, 'y')},
         {u"Long", REG_SZ, Utf16Bytes(std::u16string(200, u'y'), true)}},
        {{"/v", "Expand", "/t", "REG_EXPAND_SZ", "/d", "%PATH%;x"},
         {u"Expand", REG_EXPAND_SZ, Utf16Bytes(u"%PATH%;x", true)}},
        {{"/v", "Multi", "/t", "REG_MULTI_SZ", "/d", "a\\0bc"},
         {u"Multi", REG_MULTI_SZ, Utf16Bytes(std::u16string(u"a\0bc\0", 5), true)}},
        {{"/v", "Number", "/t", "REG_DWORD", "/d", "0x12345678"},
         {u"Number", REG_DWORD, {0x78, 0x56, 0x34, 0x12}}},
        {{"/v", "Quad", "/t", "REG_QWORD", "/d", "0x1122334455"},
         {u"Quad", REG_QWORD, {0x55, 0x44, 0x33, 0x22, 0x11, 0, 0, 0}}},
        {{"/v", "Binary", "/t", "REG_BINARY", "/d", std::string(400, 'c')},
         {u"Binary", REG_BINARY, Bytes(200, 0xcc)}},
        {{"/v", "None", "/t", "REG_NONE"}, {u"None", REG_NONE, {0, 0}}},
    };
    const std::string keyPath = travelKey + "FromWine";
    for (const Added& a : added) {
        std::vector<std::string> command{"reg", "add", "HKCU\\" + keyPath};
        command.insert(command.end(), a.what.begin(), a.what.end());
        // Keeps reg from asking before it overwrites a value.
        command.push_back("/f");
        const auto done = testing_wine::Run(command, work.path());
        ASSERT_EQ(done.exitStatus, 0) << a.what[1] << ": " << done.out << done.err;
    }
    const std::string exportFile = work / "export.reg";
    const auto exported = testing_wine::ExportFile(keyPath, exportFile, work.path());
    ASSERT_EQ(exported.exitStatus, 0) << exported.out << exported.err;

    // The export becomes the host's whole hive.
    std::filesystem::create_directories(work / "registry");
    // The folder must exist by now, and copy_file throws if the target already does; the fresh
    // work folder has none.
    std::filesystem::copy_file(exportFile, work / "registry/HKEY_CURRENT_USER.reg");
    ScopedEnv registry{"LUMIVARDEN_REGISTRY_DIR", work / "registry"};
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Widen(keyPath).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS)
        << testing_support::HiveFileText(testing_support::ReadFile(exportFile));
    // RegCreateKeyExW also succeeds by making a new key, so only the disposition shows that the
    // key came from the export.
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    for (const Added& a : added) {
        SCOPED_TRACE(testing::PrintToString(a.expected.name));
        DWORD type = 0;
        DWORD size = 0;
        // The first query passes no buffer and gets the size; the second fills a buffer of that
        // size.
        ASSERT_EQ(RegQueryValueExW(key, a.expected.name.c_str(), nullptr, &type, nullptr, &size),
                  ERROR_SUCCESS);
        Bytes data(size);
        ASSERT_EQ(
            RegQueryValueExW(key, a.expected.name.c_str(), nullptr, &type, data.data(), &size),
            ERROR_SUCCESS);
        // The name is copied from the expectation, so this compares type and data.
        EXPECT_EQ((HiveValue{a.expected.name, type, data}), a.expected);
    }
    RegCloseKey(key);
}

}  // namespace
