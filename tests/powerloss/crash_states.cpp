/*
 * Works out which file trees a crash could leave at any point of a recorded run of operations, and
 * which contents of one path count as committed. Concerns first replays the run with nothing lost,
 * tying each operation to a folder and a file number. From that, UnflushedAfter finds the entry
 * changes and data pieces that no sync yet covers, and Build replays the run once more, dropping
 * those beyond the prefixes in Kept. CrashStates tries many such prefixes at each crash point,
 * while Committed keeps everything. Operations, concerns and file numbers must stay in step
 * throughout.
 */
#include "crash_states.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace power_loss {
namespace {

namespace fs = std::filesystem;
// Pieces are cut at multiples of this offset within the file, not counted from where a write
// starts.
constexpr long long Block = 4096;
// With 16 pieces or fewer each prefix length is tried, so at most 17 choices for a file; beyond
// that KeptPieceCounts takes a sample.
constexpr std::size_t AllPrefixesUpTo = 16;

std::string Parent(const std::string& path) {
    // A path without a slash comes back whole, as rfind's npos makes substr take everything; "/a"
    // gives an empty string.
    return path.substr(0, path.rfind('/'));
}

// What each operation concerns, found by making them all with nothing lost.
struct Concern {
    Concern() = default;
    Concern(bool changesEntries, std::string of, bool flushes = false, int onFile = -1)
        : entries(changesEntries), folder(std::move(of)), flushesFolder(flushes), file(onFile) {}

    bool entries = false;     // changes a folder's entries: `folder`'s
    std::string folder = {};  // also: the folder a folder fsync flushes
    bool flushesFolder = false;
    // The number stands for the data, not the name, so it survives renames; -1 means no known
    // file, and such writes are passed over later.
    int file = -1;  // the file whose data it changes or flushes
};

// A piece of a file's unflushed data, kept or lost as a whole: a block of a
// write, or a truncation.
struct Piece {
    // Index into the operations, by which Build tells where one write's pieces end and the next
    // one's begin.
    std::size_t operation;
    // For a truncation, the file's new length.
    long long offset;
    std::string data;
    bool truncation;
};

std::vector<Concern> Concerns(const Tree& before, const std::vector<Operation>& operations,
                              int* files) {
    // Files there at the start take the first numbers in map order, then each Create takes the
    // next: two files beforehand are 0 and 1, the first one created is 2. Build fills its contents
    // in the same order, so the two must change together.
    std::map<std::string, int> names;
    std::set<std::string> folders = before.folders;
    *files = 0;
    for (const auto& [path, content] : before.files) names[path] = (*files)++;
    std::vector<Concern> concerns;
    for (const Operation& operation : operations) {
        Concern concern;
        switch (operation.kind) {
            case Operation::Mkdir:
                concern = Concern{true, Parent(operation.path)};
                folders.insert(operation.path);
                break;
            case Operation::Create:
                // A new number even if the name is already taken, so the data of the old file and
                // the new are never mixed.
                concern = Concern{true, Parent(operation.path), false, *files};
                names[operation.path] = (*files)++;
                break;
            case Operation::Write:
            case Operation::Truncate:
                if (names.count(operation.path) != 0) concern.file = names[operation.path];
                break;
            case Operation::Sync:
                // A folder's sync flushes its entries and a file's sync its data alone: after
                // create, write and sync of the file, the data is on disk but the name may still
                // be lost.
                if (folders.count(operation.path) != 0) {
                    concern = Concern{false, operation.path, true};
                } else if (names.count(operation.path) != 0) {
                    concern.file = names[operation.path];
                }
                break;
            case Operation::Rename:
            case Operation::Link:
                // A rename counts as one change, of the target's folder, so the new name's arrival
                // and the old name's removal are kept or lost together.
                concern = Concern{true, Parent(operation.target)};
                // After a link both names carry one number, so a later write through either
                // reaches the same data.
                if (names.count(operation.path) != 0)
                    names[operation.target] = names[operation.path];
                if (operation.kind == Operation::Rename) names.erase(operation.path);
                break;
            case Operation::Unlink:
                concern = Concern{true, Parent(operation.path)};
                names.erase(operation.path);
                folders.erase(operation.path);
                break;
            case Operation::Close:
                break;
        }
        // Pushed for operations that concern nothing too, such as Close, since concerns[i] must
        // describe operations[i].
        concerns.push_back(concern);
    }
    return concerns;
}

std::vector<Piece> Pieces(std::size_t index, const Operation& operation) {
    // Even a truncation that changes nothing is a piece, and it takes its place in the order among
    // the writes' blocks.
    if (operation.kind == Operation::Truncate) return {Piece{index, operation.offset, "", true}};
    std::vector<Piece> pieces;
    const long long end = operation.offset + static_cast<long long>(operation.data.size());
    for (long long at = operation.offset; at < end;) {
        // The end of the block that holds `at`, or of the write if nearer. 5000 bytes at offset
        // 4000 give pieces of 96, 4096 and 808 bytes, starting at 4000, 4096 and 8192. An empty
        // write gives none.
        const long long next = std::min(end, (at / Block + 1) * Block);
        pieces.push_back(
            Piece{index, at,
                  operation.data.substr(static_cast<std::size_t>(at - operation.offset),
                                        static_cast<std::size_t>(next - at)),
                  false});
        at = next;
    }
    return pieces;
}

// How many of a file's unflushed pieces a crash may keep.
std::vector<std::size_t> KeptPieceCounts(const std::vector<Piece>& pieces) {
    const std::size_t n = pieces.size();
    std::set<std::size_t> counts;
    if (n <= AllPrefixesUpTo) {
        for (std::size_t each = 0; each <= n; ++each) counts.insert(each);
    } else {
        // More than 16 pieces here, so n - 2 cannot wrap around.
        for (std::size_t each :
             {std::size_t{0}, std::size_t{1}, std::size_t{2}, n / 2, n - 2, n - 1, n}) {
            counts.insert(each);
        }
        // Also the counts around each border between two operations, where one is whole and the
        // next barely begun. Two writes of 20 pieces each give 0, 1, 2, 19, 20, 21, 38, 39 and 40.
        for (std::size_t each = 1; each < n; ++each) {
            if (pieces[each].operation == pieces[each - 1].operation) continue;
            for (std::size_t near : {each - 1, each, each + 1}) counts.insert(std::min(near, n));
        }
    }
    return std::vector<std::size_t>(counts.begin(), counts.end());
}

void Apply(std::string& content, const Piece& piece) {
    if (piece.truncation) {
        // A truncation to beyond the end lengthens the file with zero bytes.
        content.resize(static_cast<std::size_t>(piece.offset));
        return;
    }
    const auto end = static_cast<std::size_t>(piece.offset) + piece.data.size();
    // A write past the end leaves zero bytes in the gap: two bytes at offset 5 of a 3-byte file
    // make it 7 long, with bytes 3 and 4 zero.
    if (content.size() < end) content.resize(end);
    content.replace(static_cast<std::size_t>(piece.offset), piece.data.size(), piece.data);
}

// What the first `after` operations leave unflushed, and so may lose.
struct Unflushed {
    // Indices of operations, ascending, so that a kept count picks out the earliest changes.
    std::map<std::string, std::vector<std::size_t>> entries;  // each folder's entry changes
    std::map<int, std::vector<Piece>> pieces;                 // each file's data
    // A count of operations, not an index: 2 means that a sync at index 1 covers operations 0 and
    // 1.
    std::map<int, std::size_t> fileFlushed;  // each file's data up to here is on disk
};

// How many of each folder's changes and each file's pieces a crash keeps:
// always the first ones.
struct Kept {
    std::map<std::string, std::size_t> entries;
    std::map<int, std::size_t> pieces;
};

// Two passes, because a sync covers what came before it: the first finds the last sync of each
// folder and file within the prefix, the second collects what comes after it.
Unflushed UnflushedAfter(const std::vector<Operation>& operations,
                         const std::vector<Concern>& concerns, std::size_t after) {
    Unflushed unflushed;
    std::map<std::string, std::size_t> folderFlushed;
    for (std::size_t each = 0; each < after; ++each) {
        if (operations[each].kind != Operation::Sync) continue;
        // Index plus one, which leaves 0, the map's default, to mean never flushed.
        if (concerns[each].flushesFolder) folderFlushed[concerns[each].folder] = each + 1;
        if (concerns[each].file >= 0) unflushed.fileFlushed[concerns[each].file] = each + 1;
    }
    for (std::size_t each = 0; each < after; ++each) {
        const Concern& concern = concerns[each];
        if (concern.entries && each + 1 > folderFlushed[concern.folder]) {
            unflushed.entries[concern.folder].push_back(each);
        }
        const Operation::Kind kind = operations[each].kind;
        // With a write at 0, a sync at 1 and a write at 2, the file is flushed up to 2: the first
        // write (1 > 2 fails) is on disk, the second (3 > 2) is pending.
        if ((kind == Operation::Write || kind == Operation::Truncate) && concern.file >= 0 &&
            each + 1 > unflushed.fileFlushed[concern.file]) {
            for (Piece& piece : Pieces(each, operations[each])) {
                unflushed.pieces[concern.file].push_back(std::move(piece));
            }
        }
    }
    return unflushed;
}

// The files and folders a crash after `after` operations leaves, keeping what
// `kept` says of what was unflushed.
Tree Build(const Tree& before, const std::vector<Operation>& operations,
           const std::vector<Concern>& concerns, int files, std::size_t after,
           const Unflushed& unflushed, const Kept& kept) {
    std::map<std::string, int> names;
    std::set<std::string> present = before.folders;
    std::vector<std::string> contents;
    for (const auto& [path, content] : before.files) {
        names[path] = static_cast<int>(contents.size());
        contents.push_back(content);
    }
    // Files created during the run start out empty.
    contents.resize(static_cast<std::size_t>(files));
    // A missing key reads as 0: nothing kept, or never flushed.
    const auto keptOf = [](const auto& map, const auto& key) {
        const auto found = map.find(key);
        return found == map.end() ? std::size_t{0} : found->second;
    };
    std::map<int, std::size_t> piecesApplied;
    for (std::size_t each = 0; each < after; ++each) {
        const Operation& operation = operations[each];
        const Concern& concern = concerns[each];
        if (concern.entries) {
            const auto list = unflushed.entries.find(concern.folder);
            if (list != unflushed.entries.end()) {
                // A change not in the pending list is already on disk and is applied. With 3, 5
                // and 8 pending and two kept, 3 and 5 are applied and 8 is skipped.
                const auto position = std::find(list->second.begin(), list->second.end(), each);
                if (position != list->second.end() &&
                    static_cast<std::size_t>(position - list->second.begin()) >=
                        keptOf(kept.entries, concern.folder)) {
                    continue;
                }
            }
            // The folder's own creation may have been lost, as that is an entry of its parent;
            // then nothing can appear inside it, even if its own entries were flushed.
            if (present.count(concern.folder) == 0) continue;
            switch (operation.kind) {
                case Operation::Mkdir:
                    present.insert(operation.path);
                    break;
                case Operation::Create:
                    names[operation.path] = concern.file;
                    break;
                case Operation::Rename:
                case Operation::Link:
                    // The source may be missing here though it was there in the full run, for
                    // example when its creation in another folder was lost. The target then stays
                    // as it was.
                    if (names.count(operation.path) == 0) break;
                    names[operation.target] = names[operation.path];
                    if (operation.kind == Operation::Rename) names.erase(operation.path);
                    break;
                case Operation::Unlink:
                    names.erase(operation.path);
                    present.erase(operation.path);
                    break;
                default:
                    break;
            }
        } else if ((operation.kind == Operation::Write || operation.kind == Operation::Truncate) &&
                   concern.file >= 0) {
            // Data goes to the file's number whether or not a name still leads to it, so it shows
            // up under whichever name survives.
            std::string& content = contents[static_cast<std::size_t>(concern.file)];
            if (each + 1 <= keptOf(unflushed.fileFlushed, concern.file)) {
                for (const Piece& piece : Pieces(each, operation)) Apply(content, piece);
                continue;
            }
            const std::vector<Piece>& list = unflushed.pieces.at(concern.file);
            // Carried from one operation to the next, so the kept count runs over all the file's
            // pending pieces: with 3 kept and two writes of 2 pieces, the first is whole and the
            // second keeps one.
            std::size_t& applied = piecesApplied[concern.file];
            while (applied < keptOf(kept.pieces, concern.file) && applied < list.size() &&
                   list[applied].operation == each) {
                Apply(content, list[applied++]);
            }
        }
    }
    Tree tree;
    tree.folders = present;
    for (const auto& [path, file] : names) {
        // A file whose folder is no longer present cannot be reached, so it is left out.
        if (present.count(Parent(path)) != 0) {
            tree.files[path] = contents[static_cast<std::size_t>(file)];
        }
    }
    return tree;
}

}  // namespace

Tree ReadTree(const std::string& root) {
    Tree tree;
    // The walk does not yield the root itself, and without it Build would drop the files directly
    // inside. A root given with a trailing slash would not match what Parent returns for them.
    tree.folders.insert(root);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        if (entry.is_directory()) {
            tree.folders.insert(path);
        } else if (entry.is_regular_file()) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            tree.files[path] = bytes.str();
        }
    }
    return tree;
}

void WriteTree(const Tree& tree, const std::string& from, const std::string& to) {
    // Swaps the leading `from` for `to` by length alone, so each path in the tree must begin with
    // `from`: from /a to /b, /a/x/f becomes /b/x/f.
    const auto moved = [&](const std::string& path) { return to + path.substr(from.size()); };
    // Folders come first, as opening a stream for writing makes no missing folder.
    for (const std::string& folder : tree.folders) fs::create_directories(moved(folder));
    for (const auto& [path, content] : tree.files) {
        std::ofstream(moved(path), std::ios::binary) << content;
    }
}

std::vector<CrashState> CrashStates(const Tree& before, const std::vector<Operation>& operations) {
    int files = 0;
    const std::vector<Concern> concerns = Concerns(before, operations, &files);
    // Keyed by the tree itself, so that different losses with the same outcome give one state.
    std::map<Tree, CrashState> found;
    for (std::size_t after = 0; after <= operations.size(); ++after) {
        const Unflushed unflushed = UnflushedAfter(operations, concerns, after);
        // Every combination of how much each folder and file keeps.
        std::vector<std::vector<std::size_t>> options;
        for (const auto& [folder, list] : unflushed.entries) {
            std::vector<std::size_t> counts;
            // From none to all, so k pending changes give k + 1 choices. The choices multiply:
            // folders with 2 and 1 changes and a file with 3 pieces make 3 * 2 * 4 = 24 trees to
            // build at this crash point.
            for (std::size_t each = 0; each <= list.size(); ++each) counts.push_back(each);
            options.push_back(counts);
        }
        for (const auto& [file, list] : unflushed.pieces) options.push_back(KeptPieceCounts(list));
        std::vector<std::size_t> pick(options.size(), 0);
        // Runs once even if nothing is unflushed, as that crash point still has its one tree.
        for (bool more = true; more;) {
            Kept kept;
            std::ostringstream choices;
            std::size_t option = 0;
            // Folders, then files: the order in which the options were pushed, which is all that
            // ties an option to its owner.
            for (const auto& [folder, list] : unflushed.entries) {
                kept.entries[folder] = options[option][pick[option]];
                choices << folder << " keeps " << kept.entries[folder] << " of " << list.size()
                        << " changes; ";
                ++option;
            }
            for (const auto& [file, list] : unflushed.pieces) {
                kept.pieces[file] = options[option][pick[option]];
                choices << "a file keeps " << kept.pieces[file] << " of " << list.size()
                        << " unflushed blocks; ";
                ++option;
            }
            Tree tree = Build(before, operations, concerns, files, after, unflushed, kept);
            CrashState& state = found[tree];
            // Empty choices mark an entry just made by the lookup. Otherwise the latest crash
            // point that leaves this tree wins, and at the same point the first combination found
            // stays.
            if (state.choices.empty() || after > state.after) {
                state =
                    CrashState{after, std::move(tree),
                               "after " + std::to_string(after) + " operations: " + choices.str()};
            }
            more = false;
            // Counts up like an odometer, first place fastest: with 2 and 3 options, (0,0), (1,0),
            // (0,1), (1,1), (0,2), (1,2). When the last place wraps too, `more` stays false and
            // the loop ends.
            for (std::size_t each = 0; each < pick.size(); ++each) {
                if (++pick[each] < options[each].size()) {
                    more = true;
                    break;
                }
                pick[each] = 0;
            }
        }
    }
    std::vector<CrashState> states;
    states.reserve(found.size());
    for (auto& [tree, state] : found) states.push_back(std::move(state));
    return states;
}

std::vector<std::optional<std::string>> Committed(const Tree& before,
                                                  const std::vector<Operation>& operations,
                                                  const std::string& path) {
    int files = 0;
    const std::vector<Concern> concerns = Concerns(before, operations, &files);
    // What the path holds after that many operations with nothing lost; nullopt where there is no
    // such file.
    const auto holds = [&](std::size_t after) -> std::optional<std::string> {
        const Unflushed unflushed = UnflushedAfter(operations, concerns, after);
        Kept all;
        for (const auto& [folder, list] : unflushed.entries) all.entries[folder] = list.size();
        for (const auto& [file, list] : unflushed.pieces) all.pieces[file] = list.size();
        const Tree tree = Build(before, operations, concerns, files, after, unflushed, all);
        const auto found = tree.files.find(path);
        if (found == tree.files.end()) return std::nullopt;
        return found->second;
    };
    // The first version is the one from before the run, even if that is no file.
    std::vector<std::optional<std::string>> versions{holds(0)};
    for (std::size_t each = 0; each < operations.size(); ++each) {
        // A new version is looked for at a sync of the path's folder alone; syncing the file adds
        // none by itself.
        if (concerns[each].flushesFolder && concerns[each].folder == Parent(path)) {
            const std::optional<std::string> now = holds(each + 1);
            // Compared with the last version only, so contents that change and later change back
            // are listed again.
            if (now != versions.back()) versions.push_back(now);
        }
    }
    return versions;
}

}  // namespace power_loss
