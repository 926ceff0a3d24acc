#include "hive_import.h"

#include <deque>
#include <vector>

#include "value_data.h"

namespace lumivarden::host {
namespace {

// The program's own key. Its lines must say one thing to every reader: a
// line the import skips, or a deletion, there or of it is refused.
constexpr char16_t OwnKeyPath[] = u"Software\\Lumivarden";

// The import's reading of one file: each line to its kind's handler, which
// indexes it and applies the rules. Lines the import passes over (skipped
// lines and deletions) are kept, unless they touch the program's own key or
// what lines above them give; the second is checked once the file is read.
class HiveImport {
  public:
    explicit HiveImport(HiveDocument& document) : doc_(document) {}

    // The file of `bytes` bytes, its units in the document's text.
    bool Read(std::uint64_t bytes, Refusal* refusal) {
        const Text& text = doc_.text;
        if (!MayReadHiveFile(bytes, text.empty() ? nullptr : text.data(), refusal)) return false;
        TextReader in(text, 1, static_cast<std::uint32_t>(text.size()));
        TextView lineBreak;
        if (!ReadHeader(in, &lineBreak)) return Refuse(1, RefusalReason::NoHeader, refusal);
        IndexBuilder index(doc_, lineBreak);
        LineReader lines(text, in.Pos(), in.End());
        Line line;
        while (lines.Next(&line)) {
            if (!Take(index, line, refusal)) return false;
        }
        if (!CheckPassedLines(refusal)) return false;
        index.Finish();
        return true;
    }

  private:
    bool Take(IndexBuilder& index, const Line& line, Refusal* refusal) {
        if (line.nul != NoEntry) return Refuse(line.nul, RefusalReason::Nul, refusal);
        switch (line.kind) {
            case LineKind::Comment:
                return true;  // sets nothing
            case LineKind::Section:
                return TakeSection(index, line, refusal);
            case LineKind::KeyDeletion:
                return TakeKeyDeletion(index, line, refusal);
            case LineKind::Value:
                TakeValue(index, line);
                return true;
            case LineKind::ValueDeletion:
            case LineKind::SkippedValue:
                TakePassedValue(index, line);
                return true;
            case LineKind::CutOff:
                return Refuse(line.text.begin, RefusalReason::CutOff, refusal);
        }
        return true;
    }

    // The key the lines below it set values in; none where the path is one
    // the import sets nothing under.
    static bool TakeSection(IndexBuilder& index, const Line& line, Refusal* refusal) {
        std::uint32_t nul = NoEntry;
        if (index.OpenSection(line, &nul) == SectionPath::Nul) {
            return Refuse(nul, RefusalReason::Nul, refusal);
        }
        return true;
    }

    static void TakeValue(IndexBuilder& index, const Line& line) {
        if (index.CurrentKey() != NoEntry) index.Extend(line);
    }

    // A value deletion or a skipped line: kept with the key's lines, and
    // passed, to be checked against what the lines above it give.
    void TakePassedValue(IndexBuilder& index, const Line& line) {
        if (index.CurrentKey() == NoEntry) return;
        index.Extend(line);
        Pass(index.CurrentKey(), line);
    }

    bool TakeKeyDeletion(IndexBuilder& index, const Line& line, Refusal* refusal) {
        index.LeaveSection();
        return CheckKeyDeletion(line, refusal);
    }

    // "[-HKEY_CURRENT_USER\a\b]": the import deletes the key and all below
    // it. Kept when it deletes nothing that lines above it give.
    bool CheckKeyDeletion(const Line& line, Refusal* refusal) {
        TextReader root(doc_.text, line.name.begin, line.name.end);
        if (!TakeSectionRoot(root)) return true;
        TextView own[2];  // the own path's steps
        std::size_t ownSteps = 0;
        ForEachKeyStep(Word(OwnKeyPath), [&](TextView step) {
            own[ownSteps++] = step;
            return true;
        });
        std::uint32_t key = 0;
        std::size_t depth = 0;
        bool onOwnPath = true;  // while its steps are the own path's first ones
        std::uint32_t nul = NoEntry;
        const SectionPath path = ReadSectionSteps(
            doc_.text, root.Pos(), line.name.end, 0,
            [&](Span step, std::uint64_t) {
                const TextView name(doc_.text.data() + step.begin, step.end - step.begin);
                onOwnPath = onOwnPath && depth < ownSteps && NamesEqual(name, own[depth]);
                ++depth;
                if (key != NoEntry) key = FindChild(doc_, key, name);
            },
            &nul);
        // The root alone, or a path the platform refuses, deletes nothing.
        if (path != SectionPath::Key || depth == 0) return true;
        if (onOwnPath) return Refuse(line.text.begin, RefusalReason::OwnKeyDeleted, refusal);
        if (key != NoEntry)
            return Refuse(line.text.begin, RefusalReason::KeyDeletedAfterGiven, refusal);
        return true;
    }

    std::uint32_t PassedNameHash(std::uint32_t key, Span name) const {
        return static_cast<std::uint32_t>(MixHash(ValueNameHash(doc_.text, name) ^ key));
    }

    auto IsPassedName(std::uint32_t key, Span name) const {
        return [this, key, name](std::uint32_t number) {
            const PassedName& other = passedNameList_[number];
            return other.key == key && SameValueName(doc_.text, other.name, name);
        };
    }

    // A deletion or skipped line of the key: the first of each key is kept,
    // and each value name such lines give, once a key however many lines
    // name it, so that memory grows with the names, not with the lines.
    void Pass(std::uint32_t key, const Line& line) {
        if (firstPassed_.size() <= key) firstPassed_.resize(doc_.keys.size());
        if (firstPassed_[key].at == NoEntry) {
            firstPassed_[key] = PassedLine{line.text.begin, line.kind == LineKind::ValueDeletion};
        }
        if (!line.named) return;
        const std::uint32_t hash = PassedNameHash(key, line.name);
        const auto count = static_cast<std::uint32_t>(passedNameList_.size());
        passedNames_.MakeRoom(count, passedNameList_);
        if (passedNames_.FindOrAdd(hash, count, IsPassedName(key, line.name)) == count) {
            passedNameList_.push_back(PassedName{key, line.name, hash});
        }
    }

    // Whether a passed line is in the program's own key, or names a value
    // that a line above it gives. Each key with passed lines has its lines
    // read once more, in file order, so that time stays linear in the file.
    bool CheckPassedLines(Refusal* refusal) {
        const std::uint32_t own = FindKey(doc_, Word(OwnKeyPath));
        if (own < firstPassed_.size() && firstPassed_[own].at != NoEntry) {
            return Refuse(firstPassed_[own].at,
                          firstPassed_[own].deletion ? RefusalReason::ValueDeletionInOwnKey
                                                     : RefusalReason::SkippedInOwnKey,
                          refusal);
        }
        PassedLine first;  // the first that names a value given above it
        for (std::uint32_t key = 0; key < firstPassed_.size(); ++key) {
            if (firstPassed_[key].at == NoEntry) continue;
            ForEachLineStartingAValue(doc_, key, [&](const Line& line) {
                if (!line.named) return true;
                const std::uint32_t number =
                    passedNames_.Find(PassedNameHash(key, line.name), IsPassedName(key, line.name));
                if (number == NoEntry) return true;
                bool& given = passedNameList_[number].givenAbove;
                if (line.kind == LineKind::Value) {
                    given = true;
                    return true;
                }
                if (!given) return true;
                if (line.text.begin < first.at) {
                    first = PassedLine{line.text.begin, line.kind == LineKind::ValueDeletion};
                }
                return false;  // the key's first such line
            });
        }
        if (first.at == NoEntry) return true;
        return Refuse(first.at,
                      first.deletion ? RefusalReason::ValueDeletedAfterGiven
                                     : RefusalReason::SkippedAfterGiven,
                      refusal);
    }

    static bool Refuse(std::uint32_t at, RefusalReason reason, Refusal* refusal) {
        if (refusal != nullptr) *refusal = Refusal{at, reason};
        return false;
    }

    HiveDocument& doc_;
    // The first deletion or skipped line of each key (NoEntry for a key
    // with none), and each name such lines give, once a key.
    struct PassedLine {
        std::uint32_t at = NoEntry;
        bool deletion = false;
    };
    std::vector<PassedLine> firstPassed_;
    struct PassedName {
        std::uint32_t key;
        Span name;
        std::uint32_t hash;
        bool givenAbove = false;  // by a value line, as the key's lines are read again
    };
    std::deque<PassedName> passedNameList_;
    HashTable passedNames_;
};

}  // namespace

const char* RefusalText(RefusalReason reason) {
    switch (reason) {
        case RefusalReason::Empty:
            return "empty: no header, not a registry file";
        case RefusalReason::NoByteOrderMark:
            return "no UTF-16 byte-order mark: the file must be UTF-16LE, as the registry editor "
                   "writes it (is it UTF-8 or 8-bit text?)";
        case RefusalReason::OddSize:
            return "an odd number of bytes: not UTF-16 (is it UTF-8 or 8-bit text?)";
        case RefusalReason::TooLarge:
            return "larger than this store takes";
        case RefusalReason::NoHeader:
            return "the first line is not \"Windows Registry Editor Version 5.00\" (or "
                   "\"REGEDIT4\")";
        case RefusalReason::Nul:
            return "a NUL: the import drops what follows it, and what is added to the file";
        case RefusalReason::CutOff:
            return "a continuation cut off by the file's end: the import would read the next line "
                   "added, the program's own key among them, as more of it";
        case RefusalReason::SkippedInOwnKey:
            return "a line the import skips, in the program's own key";
        case RefusalReason::ValueDeletionInOwnKey:
            return "a value deletion in the program's own key";
        case RefusalReason::OwnKeyDeleted:
            return "a deletion of the program's own key, or of a key above it";
        case RefusalReason::KeyDeletedAfterGiven:
            return "a deletion of a key given above it";
        case RefusalReason::ValueDeletedAfterGiven:
            return "a deletion of a value given above it";
        case RefusalReason::SkippedAfterGiven:
            return "a line the import skips, naming a value given above it";
    }
    return "";
}

bool IndexHive(HiveDocument& document, Refusal* refusal) {
    return IndexHiveFile(document, 2 * document.text.size(), refusal);
}

bool MayReadHiveFile(std::uint64_t bytes, const char16_t* first, Refusal* refusal) {
    RefusalReason reason;
    if (bytes > MaxHiveBytes) {
        reason = RefusalReason::TooLarge;
    } else if (bytes % 2 != 0) {
        reason = RefusalReason::OddSize;  // no UTF-16
    } else if (bytes == 0) {
        reason = RefusalReason::Empty;
    } else if (first != nullptr && *first != 0xFEFF) {
        reason = RefusalReason::NoByteOrderMark;
    } else {
        return true;
    }
    if (refusal != nullptr) *refusal = Refusal{0, reason};
    return false;
}

bool IndexHiveFile(HiveDocument& document, std::size_t bytes, Refusal* refusal) {
    if (HiveImport(document).Read(bytes, refusal)) return true;
    ForgetIndex(document);
    return false;
}

}  // namespace lumivarden::host
