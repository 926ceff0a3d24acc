/*
 * Builds synthetic registry exports for the benchmark and reports how large each one came out.
 * Each writer starts a UTF-16 text with the header from Start, grows it in memory through
 * AddSection and AddValue or with raw lines, and hands it to Finish. Finish alone touches the
 * disk: it completes the text, writes it and indexes it to get the key count. The caller's memory
 * bounds and instruction budgets rest on these figures, so they are measured from the finished
 * text, not estimated from the requested size.
 */
#include "bench_hives.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

#include "hive_format.h"
#include "hive_import.h"
#include "little_endian.h"
#include "utf16le.h"
#include "winapi.h"

namespace bench {
namespace {

using lumivarden::host::Text;
using Data = std::vector<std::uint8_t>;

// Turns each char into one UTF-16 unit without decoding anything, so it suits only ASCII, which is
// all that its callers here pass.
Text Widen(const std::string& text) {
    return Text(text.begin(), text.end());
}

void AddValue(Text& out, const Text& name, DWORD type, const Data& data) {
    lumivarden::host::AppendValueLine(out, name, type, data.data(), data.size(), u"\r\n");
}

Data TextData(const Text& text) {
    Data data;
    testing_support::AppendUtf16(data, text);
    // The two zero bytes are the UTF-16 terminator that registry text data carries, so u"2"
    // becomes four bytes: 32 00 00 00.
    data.insert(data.end(), {0, 0});
    return data;
}

void AddSection(Text& out, const Text& path) {
    out += u"\r\n";
    lumivarden::host::AppendSectionLine(out, path, u"\r\n");
}

Text Start() {
    // The hex escape for the byte order mark ends at the W, which is not a hex digit. A header
    // starting with a letter from A to F would be swallowed into the escape.
    return u"\xFEFFWindows Registry Editor Version 5.00\r\n";
}

// Writes the file, with the lamp's key and value unless the text has them,
// and counts its keys as the host layer's index does, and its lines.
HiveFile Finish(const std::string& folder, Text& text, bool withLampKey = true) {
    // Writers that have already made this section pass false, or the file would name the key and
    // its "Enabled" value twice.
    if (withLampKey) {
        AddSection(text, u"Software\\Lumivarden");
        AddValue(text, u"Enabled", REG_SZ, TextData(u"2"));
    }
    text += u"\r\n";
    std::string bytes;
    testing_support::AppendUtf16(bytes, text);
    std::filesystem::create_directories(folder);
    std::FILE* out = std::fopen((folder + "/HKEY_CURRENT_USER.reg").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    // The index is built from the text in memory, the same text the bytes above came from. A hive
    // that cannot be indexed ends the program, since timings against it would mean nothing.
    lumivarden::host::HiveDocument document;
    document.text.assign(text.begin(), text.end());
    if (!lumivarden::host::IndexHive(document)) {
        std::fprintf(stderr, "bench: the hive written to %s does not read back\n", folder.c_str());
        std::exit(2);
    }
    // Every line the writer makes ends in "\r\n".
    return HiveFile{bytes.size(), document.keys.size(),
                    static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\n'))};
}

HiveFile WriteExportLike(const std::string& folder, std::size_t bytes) {
    // The fixed seed makes one build write the same hive on each run, so figures from different
    // runs can be compared.
    std::mt19937 random(2026);
    // Gives 0 to n - 1, so n must be positive, and the calls below must keep pick(5) and pick(7)
    // in step with the lengths of roots and leaves.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto guid = [&] {
        // The formatted name takes 38 characters, 32 digits with four dashes and two braces, and
        // the terminator makes 39.
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%04X-%08X%04X}",
                      static_cast<unsigned>(random()), pick(0x10000), pick(0x10000), pick(0x10000),
                      static_cast<unsigned>(random()), pick(0x10000));
        return Widen(buffer);
    };
    const Text roots[] = {u"Software\\Classes\\CLSID", u"Software\\Classes\\Interface",
                          u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer",
                          u"Software\\Vendor Software\\Product Suite", u"Control Panel\\Desktop"};
    const Text leaves[] = {u"InprocServer32", u"ProgID",      u"TypeLib",
                           u"Settings",       u"DefaultIcon", u"shell\\open\\command",
                           u"Version"};
    Text text = Start();
    // The text counts UTF-16 units of two bytes, hence the doubling: for 5 MiB the loop stops once
    // there are 2,621,440 units. The test comes before each pass, so the file overshoots by part
    // of the last pass and by what Finish adds.
    while (2 * text.size() < bytes) {
        const Text parent = roots[pick(5)] + u"\\" + guid();
        AddSection(text, parent);
        if (pick(3) == 0) AddValue(text, u"", REG_SZ, TextData(u"Component " + guid()));
        // The number of children, 0 to 2, is drawn once when the loop starts; the same holds for
        // the 0 to 4 values below.
        for (int child = pick(3); child > 0; --child) {
            AddSection(text, parent + u"\\" + leaves[pick(7)]);
            for (int value = pick(5); value > 0; --value) {
                const Text n = Widen(std::to_string(value));  // no name twice in a key
                switch (pick(6)) {
                    case 0:
                        AddValue(text, u"Module" + n, REG_SZ,
                                 TextData(u"C:\\Program Files\\Vendor\\bin\\module" +
                                          Widen(std::to_string(pick(1000))) + u".dll"));
                        break;
                    case 1:
                        AddValue(text, u"ThreadingModel" + n, REG_SZ, TextData(u"Apartment"));
                        break;
                    case 2: {
                        Data number(4);
                        lumivarden::host::StoreLe32(number.data(), random());
                        AddValue(text, u"Flags" + n, REG_DWORD, number);
                        break;
                    }
                    case 3:
                        AddValue(text, u"Path" + n, REG_EXPAND_SZ,
                                 TextData(u"%SystemRoot%\\system32\\shell32.dll,-" +
                                          Widen(std::to_string(pick(500)))));
                        break;
                    case 4: {
                        Data blob(8 + pick(200));
                        for (auto& byte : blob) byte = static_cast<std::uint8_t>(random());
                        AddValue(text, u"Data" + n, REG_BINARY, blob);
                        break;
                    }
                    default:
                        // The explicit length of 13 keeps the embedded zeros, where a plain
                        // literal would stop after "first". TextData then adds the final zero that
                        // closes the list.
                        AddValue(text, u"Names" + n, REG_MULTI_SZ,
                                 TextData(Text(u"first\0second\0", 13)));
                        break;
                }
            }
        }
    }
    return Finish(folder, text);
}

HiveFile WriteKeysWithoutValues(const std::string& folder, std::size_t bytes) {
    Text text = Start();
    for (int key = 0; 2 * text.size() < bytes; ++key) {
        AddSection(text, Widen("Software\\Empty\\Key" + std::to_string(key)));
    }
    return Finish(folder, text);
}

HiveFile WriteDeepSections(const std::string& folder, std::size_t bytes) {
    Text letters;
    // Builds one tail of 500 levels, \a\b and so on, starting again at a after z. The numbered
    // prefix below makes every level under it new, so each section adds 501 keys: its N key and
    // the 500 letters.
    for (int level = 0; level < 500; ++level) {
        letters.push_back(u'\\');
        letters.push_back(static_cast<char16_t>(u'a' + level % 26));
    }
    Text text = Start();
    for (int section = 0; 2 * text.size() < bytes; ++section) {
        AddSection(text, Widen("Deep\\N" + std::to_string(section)) + letters);
    }
    return Finish(folder, text);
}

HiveFile WriteManyValuesInOwnKey(const std::string& folder, std::size_t bytes) {
    Text text = Start();
    AddSection(text, u"Software\\Lumivarden");
    for (int value = 0; 2 * text.size() < bytes; ++value) {
        AddValue(text, Widen("Value" + std::to_string(value)), REG_SZ, TextData(u"some text"));
    }
    // Added after the loop so that a reader going through the key in order passes all the other
    // values first.
    AddValue(text, u"Enabled", REG_SZ, TextData(u"2"));
    return Finish(folder, text, false);
}

HiveFile WriteBlankLinesInEnabled(const std::string& folder, std::size_t bytes) {
    Text text = Start();
    AddSection(text, u"Software\\Lumivarden");
    // Written by hand because the blank lines must fall inside one value. The two halves join to
    // 32 00 00 00, the bytes TextData gives for u"2", though a plain hex: list marks them as
    // binary.
    text += u"\"Enabled\"=hex:32,00,\\\r\n";
    while (2 * text.size() < bytes) text += u"\r\n";
    text += u"  00,00\r\n";
    return Finish(folder, text, false);
}

HiveFile WriteRepeatedSkippedLine(const std::string& folder, std::size_t bytes) {
    Text text = Start();
    AddSection(text, u"Software\\Other");
    while (2 * text.size() < bytes) text += u"@\r\n";
    return Finish(folder, text);
}

}  // namespace

HiveFile WriteSeededHive(const std::string& folder, int values, int perKey) {
    Text text = Start();
    for (int v = 0; v < values; ++v) {
        // perKey must not be zero. Value numbers run on across keys: with 10 to a key, Value25
        // lands in App2.
        if (v % perKey == 0)
            AddSection(text, Widen("Software\\Vendor\\App" + std::to_string(v / perKey)));
        const Text name = Widen("Value" + std::to_string(v));
        if (v % 2 == 0) {
            AddValue(text, name, REG_SZ, TextData(u"some"));
        } else {
            AddValue(text, name, REG_BINARY, Data(16, 0xab));
        }
    }
    return Finish(folder, text);
}

const char* ShapeName(Shape shape) {
    switch (shape) {
        case Shape::ExportLike:
            return "export-like";
        case Shape::KeysWithoutValues:
            return "keys without values";
        case Shape::DeepSections:
            return "deep sections";
        case Shape::ManyValuesInOwnKey:
            return "many values in own key";
        case Shape::BlankLinesInEnabled:
            return "blank lines in Enabled";
        case Shape::RepeatedSkippedLine:
            return "a skipped line repeated";
    }
    // Reached only by a number outside the enum. Having no default case lets compilers warn when a
    // new shape is not handled here.
    return "";
}

HiveFile WriteShapedHive(const std::string& folder, Shape shape, std::size_t bytes) {
    switch (shape) {
        case Shape::ExportLike:
            return WriteExportLike(folder, bytes);
        case Shape::KeysWithoutValues:
            return WriteKeysWithoutValues(folder, bytes);
        case Shape::DeepSections:
            return WriteDeepSections(folder, bytes);
        case Shape::ManyValuesInOwnKey:
            return WriteManyValuesInOwnKey(folder, bytes);
        case Shape::BlankLinesInEnabled:
            return WriteBlankLinesInEnabled(folder, bytes);
        case Shape::RepeatedSkippedLine:
            return WriteRepeatedSkippedLine(folder, bytes);
    }
    // For a number outside the enum no file is written and all the counts are zero.
    return {};
}

}  // namespace bench
