// Any bytes as a hive file: never a crash. A hive that is accepted writes back
// out and reads back in to the same content, as a fixed point, and each of its
// sections is indexed under the key its line names. Edits have their own
// target, hive_edit.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hive_import.h"
#include "hive_text.h"

namespace {

using namespace lumivarden::host;

void Check(bool holds) {
    if (!holds) std::abort();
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

void CheckIndex(const std::uint8_t* data, std::size_t size) {
    HiveDocument document;
    document.text = *testing_support::FileText(data, size);
    Check(IndexHive(document));
    CheckSectionsNameTheirKeys(document);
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
    CheckIndex(data, size);
    return 0;
}
