// Power loss during a launch, simulated: a launch is recorded under strace,
// every crash state the persistence model allows is built from it, and each
// is checked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "crash_states.h"
#include "trace.h"

namespace power_loss {

struct Recording {
    Tree before;
    std::vector<Operation> operations;
    Tree after;
};

// Runs the program once under strace with its registry folder below the root,
// and reads what it did to the files below the root. Nothing when the launch
// fails or strace cannot run.
std::optional<Recording> Record(const std::string& program, const std::string& root,
                                const std::string& registry, std::string* error);

struct Verdict {
    std::size_t states = 0;
    std::size_t withOld = 0;       // states that hold the old hive
    std::size_t withNew = 0;       // states that hold the new hive
    std::vector<std::string> bad;  // each bad state: what it kept and what is wrong
};

// Builds every crash state of the recording and checks each, in a fresh
// folder under `work`:
// - the hive is, byte for byte, the old one or one the launch made lasting
//   (the new one; on a first launch also the key's, before its value), and
//   the new one once every operation was made;
// - "Enabled" is the old text or the new one, and every other value is as it
//   was;
// - the next launch exits 0, leaves no temporary file, and toggles from what
//   the hive holds.
Verdict Check(const Recording& recording, const std::string& program, const std::string& root,
              const std::string& registry, const std::string& work);

}  // namespace power_loss
