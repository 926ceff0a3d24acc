// The states a power loss can leave the files in, under a persistence model
// at least as weak as common Linux file systems promise (docs/power-loss.md):
//
// - a file's writes after its last fsync may be lost, or kept in part: any
//   prefix of them, in 4 KiB blocks;
// - a folder's operations (create, mkdir, rename, unlink, link) are kept in
//   their order, but those after the folder's last fsync may be lost: any
//   prefix of them is kept;
// - the two are independent: a file's new name may last while its data does
//   not, and the other way round.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "trace.h"

namespace power_loss {

// Folders and files below a root, by their full paths.
struct Tree {
    std::set<std::string> folders;
    std::map<std::string, std::string> files;

    bool operator==(const Tree&) const = default;
    auto operator<=>(const Tree&) const = default;
};

// What is below the root now, the root itself included.
Tree ReadTree(const std::string& root);

// Makes the tree below `to`, standing for the root `from` it was read under.
void WriteTree(const Tree& tree, const std::string& from, const std::string& to);

struct CrashState {
    std::size_t after;  // how many of the operations had been made
    Tree tree;
    std::string choices;  // which unflushed operations it kept, in words
};

// Every state the model allows after each prefix of the operations, from the
// tree before them, each told once. The unflushed blocks of a file that has
// more than 16 of them are kept in a bounded set of prefixes: none, one, two,
// half, all but two, all but one, all, and each write's end with a block
// either side of it.
std::vector<CrashState> CrashStates(const Tree& before, const std::vector<Operation>& operations);

// What the file at `path` held before the operations and at each flush of its
// folder, each told once in order, nothing when it was not there: the
// versions the program made lasting.
std::vector<std::optional<std::string>> Committed(const Tree& before,
                                                  const std::vector<Operation>& operations,
                                                  const std::string& path);

}  // namespace power_loss
