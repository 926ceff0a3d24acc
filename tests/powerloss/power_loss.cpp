/*
 * Records what one launch does to a folder of files, then tries out the states a power loss could
 * have left behind. Record reads the tree, runs the program under strace, turns the log into
 * operations and reads the tree again; Check works from those two trees and the operations between
 * them. It judges each crash state first by the hive's bytes, then by a real launch on that state
 * written to disk. What is wrong with a state is gathered as text and does not stop the loop.
 */
#include "power_loss.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "hive_file.h"
#include "names.h"
#include "test_support.h"

namespace power_loss {
namespace {

namespace fs = std::filesystem;
using testing_support::Hive;

constexpr const char* HiveName = "/HKEY_CURRENT_USER.reg";
constexpr const char* TempName = "/HKEY_CURRENT_USER.reg.tmp";

std::optional<std::string> FileIn(const Tree& tree, const std::string& path) {
    const auto found = tree.files.find(path);
    if (found == tree.files.end()) return std::nullopt;
    return found->second;
}

// Every value but the tool's own, by key and name as they compare.
using OtherValueMap = std::map<std::pair<std::string, std::string>, testing_support::HiveValue>;

// Names are keyed by their folded bytes, so two that fold alike count as one and a later duplicate
// replaces the earlier. Each folded unit gives two bytes, high first: 0x0141 becomes 01 41, which
// keeps it apart from 0x0041, 00 41.
OtherValueMap OtherValues(const Hive& hive) {
    const auto folded = [](const std::u16string& text) {
        std::string out;
        for (char16_t c : text) {
            const char16_t f = lumivarden::host::FoldCase(c);
            out.push_back(static_cast<char>(f >> 8));
            out.push_back(static_cast<char>(f & 0xFF));
        }
        return out;
    };
    OtherValueMap values;
    for (const auto& key : hive.keys) {
        for (const auto& value : key.values) {
            // A launch changes this value itself, so Check compares it on its own and it must not
            // count as a difference here.
            if (lumivarden::host::NamesEqual(key.path, u"Software\\Lumivarden") &&
                lumivarden::host::NamesEqual(value.name, u"Enabled")) {
                continue;
            }
            values[{folded(key.path), folded(value.name)}] = value;
        }
    }
    return values;
}

std::string WrongToggle(const std::string& stored, const std::string& held) {
    return "the next launch stored '" + stored + "' after '" + held + "'";
}

std::vector<std::string> Paths(const Tree& tree) {
    std::vector<std::string> paths(tree.folders.begin(), tree.folders.end());
    for (const auto& [path, content] : tree.files) paths.push_back(path);
    return paths;
}

}  // namespace

// The log and the device folder lie beside the root, not below it, so neither shows up in the
// trees or among the operations. The log is removed only on success; `error` is written only on
// failure.
std::optional<Recording> Record(const std::string& program, const std::string& root,
                                const std::string& registry, std::string* error) {
    Recording recording;
    recording.before = ReadTree(root);
    const std::string log = root + ".trace";
    std::vector<std::string> argv = TraceCommand(log);
    argv.push_back(program);
    // The next launches make the leak check a sanitized build cannot make here.
    const auto launch = testing_support::RunToEnd(
        argv,
        {"LUMIVARDEN_REGISTRY_DIR=" + registry, "LUMIVARDEN_DEVICE_DIR=" + root + ".devices",
         testing_support::LeakCheckOffUnderPtrace()},
        fs::path(root).parent_path().string());
    if (launch.exitStatus != 0) {
        *error = "the launch under strace ended with " + std::to_string(launch.exitStatus) + ": " +
                 launch.err;
        return std::nullopt;
    }
    // The paths from before the launch tell ReadTrace which names exist already, so opening one of
    // them with O_CREAT is not taken for a creation.
    recording.operations = ReadTrace(log, root, Paths(recording.before));
    recording.after = ReadTree(root);
    // With no operations there is nothing for a crash to interrupt, so an empty trace is a
    // failure, not a pass.
    if (recording.operations.empty()) {
        const std::string logged = testing_support::ReadFile(log);
        *error = "strace recorded nothing below " + root + "; its log ends:\n" +
                 logged.substr(logged.size() - std::min<std::size_t>(logged.size(), 3000)) +
                 "\nstderr: " + launch.err;
        return std::nullopt;
    }
    fs::remove(log);
    return recording;
}

Verdict Check(const Recording& recording, const std::string& program, const std::string& root,
              const std::string& registry, const std::string& work) {
    const std::string hive = registry + HiveName;
    const std::optional<std::string> oldHive = FileIn(recording.before, hive);
    const std::optional<std::string> newHive = FileIn(recording.after, hive);
    // What a hive says, read once for each of the few hives the states hold.
    struct Reading {
        std::string enabled;
        std::optional<OtherValueMap> others;
    };
    // Keyed by the hive's bytes, with a missing hive as a key of its own. Inserting into a
    // std::map leaves references to its elements valid, so `before` can be held while later reads
    // add entries.
    std::map<std::optional<std::string>, Reading> readings;
    const auto read = [&](const std::optional<std::string>& bytes) -> const Reading& {
        const auto known = readings.find(bytes);
        if (known != readings.end()) return known->second;
        // A missing hive reads as an empty one. Bytes that do not parse give empty text and no
        // `others`, which turns off the comparison of other values for that state.
        const std::optional<Hive> parsed =
            bytes ? testing_support::ParseHiveBytes(*bytes) : std::optional<Hive>(Hive{});
        Reading reading;
        if (parsed) reading = Reading{testing_support::EnabledText(*parsed), OtherValues(*parsed)};
        return readings.emplace(bytes, std::move(reading)).first->second;
    };
    const Reading& before = read(oldHive);
    const std::string newText = read(newHive).enabled;
    // Each store write is whole: a first launch makes two, the key and then its value.
    const std::vector<std::optional<std::string>> committed =
        Committed(recording.before, recording.operations, hive);
    Verdict verdict;
    int number = 0;
    for (const CrashState& state : CrashStates(recording.before, recording.operations)) {
        ++verdict.states;
        std::vector<std::string> wrong;
        const std::optional<std::string> found = FileIn(state.tree, hive);
        // Both counts rise for one state when the launch left the hive as it was, and neither does
        // for a version in between.
        if (found == oldHive) ++verdict.withOld;
        if (found == newHive) ++verdict.withNew;
        if (std::find(committed.begin(), committed.end(), found) == committed.end()) {
            wrong.push_back(found ? "the hive is neither the old one nor one the launch wrote"
                                  : "the hive is gone");
        }
        if (state.after == recording.operations.size() && found != newHive) {
            wrong.push_back("the launch was over, and its hive did not last");
        }
        const Reading& reading = read(found);
        const std::string& text = reading.enabled;
        if (text != before.enabled && text != newText) {
            wrong.push_back("\"Enabled\" is '" + text + "'");
        }
        if (reading.others && before.others && *reading.others != *before.others) {
            wrong.push_back("another value changed");
        }
        // The next launch, on this state in a folder of its own.
        const std::string place = work + "/" + std::to_string(number++);
        WriteTree(state.tree, root, place);
        // The registry must lie below the root: with root /t/root, registry /t/root/registry and
        // place /t/work/0, the launch gets /t/work/0/registry.
        const std::string movedRegistry = place + registry.substr(root.size());
        const auto next = testing_support::RunToEnd({program},
                                                    {"LUMIVARDEN_REGISTRY_DIR=" + movedRegistry,
                                                     "LUMIVARDEN_DEVICE_DIR=" + place + ".devices"},
                                                    work);
        if (next.exitStatus != 0) {
            wrong.push_back("the next launch ended with " + std::to_string(next.exitStatus));
        }
        if (testing_support::FileExists(movedRegistry + TempName)) {
            wrong.push_back("the next launch left the temporary file");
        }
        const std::string toggled =
            testing_support::FileExists(movedRegistry + HiveName)
                ? read(testing_support::ReadFile(movedRegistry + HiveName)).enabled
                : "";
        // The text expected is 2 after 1, and 1 after anything else, an empty hive's text
        // included. A launch that failed is already reported above and is not held to this.
        if (next.exitStatus == 0 && toggled != (text == "1" ? "2" : "1")) {
            wrong.push_back(WrongToggle(toggled, text));
        }
        fs::remove_all(place);
        if (!wrong.empty()) {
            std::string description = state.choices + "=>";
            for (const std::string& each : wrong) description += " " + each + ";";
            verdict.bad.push_back(description);
        }
    }
    return verdict;
}

}  // namespace power_loss
