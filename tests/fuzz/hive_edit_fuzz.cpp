// Any file the reader accepts, then one change through the registry's edits,
// which and how chosen from the input: setting a value changes only the line
// that counts for it, or adds lines and removes none; deleting one removes
// only its own lines; a new key's sections go after the file's last byte.
// What reads back is the model of the file with that one change, so every
// other key and value is unchanged. Seeded from the file-format table.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hive_document.h"
#include "hive_edit.h"
#include "hive_import.h"
#include "hive_text.h"
#include "value_data.h"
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
void Difference(const Text& before, const Text& after, std::size_t* begin, std::size_t* tail) {
    const std::size_t shorter = std::min(before.size(), after.size());
    *begin = 0;
    while (*begin < shorter && before[*begin] == after[*begin]) ++*begin;
    *tail = 0;
    while (*tail < shorter &&
           before[before.size() - 1 - *tail] == after[after.size() - 1 - *tail]) {
        ++*tail;
    }
}

void CheckNewKey(const HiveDocument& before, HiveDocument& after, Hive& expected,
                 const testing_support::Bytes& value) {
    const Text path = u"Fuzz\\New";
    if (FindKey(before, path) != NoEntry) return;
    bool created = false;
    HiveKey& model = testing_support::CreateKey(expected, path, &created);
    Check(AddKeySections(after, path) && IndexHive(after));
    const std::uint32_t key = FindKey(after, path);
    Check(key != NoEntry && SetValue(after, key, u"v", REG_BINARY, value.data(), value.size()));
    testing_support::SetValue(model, u"v", REG_BINARY, value);
    Check(IndexHive(after));
    // Every byte of the file stays where it was: the sections come after it.
    Check(std::equal(before.text.begin(), before.text.end(), after.text.begin()));
}

// `expected` is the file's model, to which the edit is made as well.
void CheckOneEdit(const std::uint8_t* data, std::size_t size, Hive expected) {
    HiveDocument before;
    before.text = *testing_support::FileText(data, size);
    Check(IndexHive(before));
    HiveDocument after = before;

    const std::uint8_t choice = data[size - 1];
    const auto key = static_cast<std::uint32_t>(size % before.keys.size());
    std::vector<Line> lines;
    ForEachValueLine(before, key, [&](const Line& line) { lines.push_back(line); });
    HiveKey& model = expected.keys[key];
    const testing_support::Bytes value(data, data + std::min<std::size_t>(size, 7));
    if (choice % 5 == 4) {
        CheckNewKey(before, after, expected, value);
        Check(testing_support::HiveOf(after) == expected);
        return;
    }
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
        Line first;
        Line last;
        for (const Line& line : lines) {
            if (!NameIs(before, line, name)) continue;
            if (first.text.end == 0) first = line;
            last = line;
        }
        Check(begin >= first.text.begin);
        Check(before.text.size() - tail <= last.text.end);
    } else {
        const DWORD type = choice % 2 == 0 ? REG_SZ : REG_BINARY;
        const Line* const counted = FindValue(before, key, name);  // `before` is not edited
        Check(SetValue(after, key, name, type, value.data(), value.size()));
        testing_support::SetValue(model, name, type, value);
        Check(IndexHive(after));
        Difference(before.text, after.text, &begin, &tail);
        if (counted != nullptr) {  // within the line that counted
            Check(begin >= counted->text.begin);
            Check(before.text.size() - tail <= counted->text.end);
        } else {  // nothing of the file is lost: the new lines are only added
            Check(begin + tail >= before.text.size());
        }
    }
    Check(testing_support::HiveOf(after) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<Hive> hive = testing_support::ParseHive(data, size);
    if (hive) CheckOneEdit(data, size, std::move(*hive));
    return 0;
}
