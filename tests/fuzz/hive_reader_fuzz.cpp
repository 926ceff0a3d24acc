// Any bytes as a hive file: never a crash. A hive that is accepted writes back
// out and reads back in to the same content, as a fixed point; and setting or
// deleting one value (which, and how, chosen from the input) changes only
// that value's lines and leaves every other value as it was.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hive_document.h"
#include "hive_edit.h"
#include "hive_reader.h"
#include "hive_text.h"
#include "utf16le.h"
#include "winapi.h"

namespace {

using namespace lumivarden::host;
using testing_support::Hive;
using testing_support::HiveKey;

void Check(bool holds) {
    if (!holds) std::abort();
}

// How many bytes the two texts share at their start and at their end, each
// measured on its own: a change within [first, last) of `before` leaves
// *begin >= first and *tail >= size - last.
void Difference(const Units& before, const Units& after, std::size_t* begin, std::size_t* tail) {
    const std::size_t shorter = std::min(before.size(), after.size());
    *begin = 0;
    while (*begin < shorter && before[*begin] == after[*begin]) ++*begin;
    *tail = 0;
    while (*tail < shorter &&
           before[before.size() - 1 - *tail] == after[after.size() - 1 - *tail]) {
        ++*tail;
    }
}

// The key that a section's own line names, looked up afresh: each section is
// indexed under the key its text names, however the indexer got there.
void CheckSectionsNameTheirKeys(const HiveDocument& document) {
    const auto unit = [&](std::uint32_t at) { return document.text[at]; };
    for (std::uint32_t key = 0; key < document.keys.size(); ++key) {
        for (std::uint32_t each = document.keys[key].firstSection; each != NoEntry;
             each = document.sections[each].next) {
            std::uint32_t end = document.sections[each].lines.begin;  // past the section's line
            while (end > 0 && (unit(end - 1) == u'\n' || unit(end - 1) == u'\r')) --end;
            std::uint32_t start = end;
            while (start > 0 && unit(start - 1) != u'\n' && unit(start - 1) != u'\r') --start;
            Text line;
            for (std::uint32_t at = start; at < end; ++at) line.push_back(unit(at));
            const std::size_t open = line.find(u'[');
            const std::size_t close = line.rfind(u']');
            Check(open != Text::npos && close != Text::npos && close > open);
            const Text name = line.substr(open + 1, close - open - 1);
            const std::size_t slash = name.find(u'\\');
            Text path;
            if (slash != Text::npos) {
                for (std::size_t from = slash + 1; from <= name.size();) {
                    std::size_t to = name.find(u'\\', from);
                    if (to == Text::npos) to = name.size();
                    if (to > from)
                        path +=
                            (path.empty() ? Text() : Text(u"\\")) + name.substr(from, to - from);
                    from = to + 1;
                }
            }
            Check(FindKey(document, path) == key);
        }
    }
}

void CheckOneEdit(const std::uint8_t* data, std::size_t size) {
    HiveDocument before;
    HiveDocument after;
    before.text = *testing_support::FileUnits(data, size);
    after.text = before.text;
    Check(IndexHive(before) && IndexHive(after));
    CheckSectionsNameTheirKeys(before);
    Hive expected = *testing_support::ParseHive(data, size);

    const std::uint8_t choice = data[size - 1];
    const auto key = static_cast<std::uint32_t>(size % before.keys.size());
    std::vector<ValueLine> lines;
    ForEachValueLine(before, key, [&](const ValueLine& line) { lines.push_back(line); });
    HiveKey& model = expected.keys[key];
    const bool existing = !lines.empty() && choice % 3 != 0;
    const Text name =
        existing ? UnescapedName(before.text, lines[choice % lines.size()].name) : u"fuzz";

    std::size_t begin = 0;
    std::size_t tail = 0;
    if (existing && choice % 3 == 2) {
        Check(DeleteValue(after, key, name));
        Check(testing_support::DeleteValue(model, name));
        Check(IndexHive(after));
        Difference(before.text, after.text, &begin, &tail);
        // Only whole lines of that name went, from its first line to its last.
        ValueLine first;
        ValueLine last;
        for (const ValueLine& line : lines) {
            if (!NameIs(before, line, name)) continue;
            if (first.line.end == 0) first = line;
            last = line;
        }
        Check(begin >= first.line.begin);
        Check(before.text.size() - tail <= last.line.end);
    } else {
        const Bytes value(data, data + std::min<std::size_t>(size, 7));
        const DWORD type = choice % 2 == 0 ? REG_SZ : REG_BINARY;
        ValueLine counted;
        const bool replaced = FindValue(before, key, name, &counted);
        Check(SetValue(after, key, name, type, value.data(), value.size()));
        testing_support::SetValue(model, name, type, value);
        Check(IndexHive(after));
        Difference(before.text, after.text, &begin, &tail);
        if (replaced) {  // within the line that counted
            Check(begin >= counted.line.begin);
            Check(before.text.size() - tail <= counted.line.end);
        } else {  // nothing of the file is lost: the new lines are only added
            Check(begin + tail >= before.text.size());
        }
    }
    std::string bytes;
    testing_support::AppendUtf16(bytes, TextView(after.text.data(), after.text.size()));
    Check(testing_support::ParseHive(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                     bytes.size()) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto hive = testing_support::ParseHive(data, size);
    if (!hive) return 0;
    const std::string written = testing_support::WriteHive(*hive);
    const auto back = testing_support::ParseHive(
        reinterpret_cast<const std::uint8_t*>(written.data()), written.size());
    if (!back || *back != *hive) std::abort();
    if (testing_support::WriteHive(*back) != written) std::abort();
    CheckOneEdit(data, size);
    return 0;
}
