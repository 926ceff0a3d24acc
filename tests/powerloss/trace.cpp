/*
 * Turns a strace log into the ordered list of file operations a launch made below one root.
 * TraceCommand sets the options that ReadTrace depends on: hex strings let it split lines by plain
 * search, and descriptors are printed with their paths. Between lines it keeps the names that
 * exist, which tell a creation from a truncation, and each descriptor's offset, which places plain
 * writes. A string or descriptor it cannot read throws, so that the trace does not silently lose
 * an operation.
 */
#include "trace.h"

#include <fcntl.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace power_loss {
namespace {

// A string strace printed with -xx: every byte as \xHH.
std::string Unhex(const std::string& text) {
    std::string bytes;
    // Each byte takes four characters, so \x2f\x72 gives /r. A piece cut short or not in hex
    // throws, and empty text gives an empty string.
    for (std::size_t at = 0; at < text.size(); at += 4) {
        if (at + 4 > text.size() || text.compare(at, 2, "\\x") != 0) {
            throw std::runtime_error("not hex: " + text.substr(0, 80));
        }
        bytes.push_back(static_cast<char>(std::stoi(text.substr(at + 2, 2), nullptr, 16)));
    }
    return bytes;
}

// "\"\x2f...\"" as bytes.
std::string QuotedString(const std::string& argument) {
    // strace puts dots after the closing quote of a string it cut short, so such an argument no
    // longer ends in a quote and throws here instead of passing as whole data.
    if (argument.size() < 2 || argument.front() != '"' || argument.back() != '"') {
        throw std::runtime_error("not a string (is -s large enough?): " + argument.substr(0, 80));
    }
    return Unhex(argument.substr(1, argument.size() - 2));
}

// "3<\x2f...>" or "AT_FDCWD<\x2f...>": the descriptor's path.
std::string DescriptorPath(const std::string& argument) {
    const std::size_t open = argument.find('<');
    if (open == std::string::npos || argument.back() != '>') {
        throw std::runtime_error("not a descriptor with its path: " + argument);
    }
    return Unhex(argument.substr(open + 1, argument.size() - open - 2));
}

// "5<\x2f...>(deleted)": strace's mark of a descriptor whose file was unlinked.
bool Deleted(const std::string& argument) {
    const std::string mark = ">(deleted)";
    return argument.size() >= mark.size() &&
           argument.compare(argument.size() - mark.size(), mark.size(), mark) == 0;
}

int DescriptorNumber(const std::string& argument) {
    return std::stoi(argument.substr(0, argument.find('<')));
}

std::string Join(const std::string& folder, const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    return folder + "/" + name;
}

// Plain splitting works only because -xx leaves no comma or space of a string's own in the text.
// The step of 2 past the last argument puts `start` beyond the end and closes the loop.
std::vector<std::string> Arguments(const std::string& text) {
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(", ", start);
        if (end == std::string::npos) end = text.size();
        arguments.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return arguments;
}

// The slash keeps siblings out: /t/root.devices starts with /t/root but is not below it.
bool Under(const std::string& path, const std::string& root) {
    return path == root || path.rfind(root + "/", 0) == 0;
}

}  // namespace

std::string Describe(const Operation& operation) {
    // Indexed by `kind`, so the order here must follow the enumerators'.
    static const char* const Names[] = {"mkdir",  "create", "write", "truncate", "fsync",
                                        "rename", "unlink", "link",  "close"};
    std::string text = std::string(Names[operation.kind]) + " " + operation.path;
    if (operation.kind == Operation::Rename || operation.kind == Operation::Link) {
        text += " -> " + operation.target;
    }
    if (operation.kind == Operation::Write) {
        text += " " + std::to_string(operation.data.size()) + " bytes at " +
                std::to_string(operation.offset);
    }
    return text;
}

// ReadTrace sees only the calls named here, so a call it is to handle needs its name in both
// places.
constexpr const char* TracedCalls =
    "trace=open,openat,creat,write,pwrite64,fsync,fdatasync,rename,renameat,renameat2,"
    "unlink,unlinkat,mkdir,mkdirat,link,linkat,close,truncate,ftruncate";

// The caller appends the program after the closing --. The readers above expect the forms -y and
// -xx give, and -s is 64 MiB so that data written in one call is logged whole up to that size.
std::vector<std::string> TraceCommand(const std::string& log) {
    return {"/usr/bin/strace", "-f", "-qq", "-y", "-xx",       "-s",
            "67108864",        "-o", log,   "-e", TracedCalls, "--"};
}

// `exists` must start with the paths there before the launch; this copy is then updated as calls
// make, move and remove names.
std::vector<Operation> ReadTrace(const std::string& log, const std::string& root,
                                 std::vector<std::string> exists) {
    std::ifstream in(log);
    std::vector<Operation> operations;
    struct Open {
        std::string path;
        long long offset = 0;
    };
    std::map<int, Open> descriptors;
    const auto known = [&](const std::string& path) {
        return std::find(exists.begin(), exists.end(), path) != exists.end();
    };
    const auto forget = [&](const std::string& path) {
        exists.erase(std::remove_if(exists.begin(), exists.end(),
                                    [&](const std::string& each) { return Under(each, path); }),
                     exists.end());
    };
    for (std::string line; std::getline(in, line);) {
        // "PID name(arguments) = result...", the PID padded with spaces to five columns
        const std::size_t name = line.find_first_not_of(' ', line.find(' '));
        if (name == std::string::npos) continue;
        // Calls of two threads at once come split in two lines; a launch has one thread.
        if (line.find("<unfinished ...>") != std::string::npos) {
            throw std::runtime_error("a call split between threads, not read: " +
                                     line.substr(0, 80));
        }
        const std::size_t open = line.find('(', name);
        // Lines without both a call and a result, such as those for signals, are skipped below.
        const std::size_t equals = line.rfind(") = ");
        if (open == std::string::npos || equals == std::string::npos) continue;
        const std::string call = line.substr(name, open - name);
        const std::vector<std::string> args = Arguments(line.substr(open + 1, equals - open - 1));
        const std::string result = line.substr(equals + 4);
        if (result.rfind("-1", 0) == 0) continue;  // failed: nothing happened
        Operation operation{Operation::Close};
        if (call == "openat" || call == "open" || call == "creat") {
            const bool at = call == "openat";
            const std::string path =
                Join(at ? DescriptorPath(args[0]) : "", QuotedString(args[at]));
            const std::string flags = call == "creat" ? "O_CREAT|O_TRUNC" : args[at + 1];
            const int fd = std::stoi(result);
            // Set before the root test, so a number used again starts at offset 0 wherever its
            // file lies.
            descriptors[fd] = Open{path, 0};
            if (!Under(path, root)) continue;
            // A new file opened with both O_CREAT and O_TRUNC is a Create alone; a known one falls
            // through to Truncate, and an open that does neither is dropped.
            if (flags.find("O_CREAT") != std::string::npos && !known(path)) {
                exists.push_back(path);
                operation = Operation{Operation::Create, path};
            } else if (flags.find("O_TRUNC") != std::string::npos) {
                operation = Operation{Operation::Truncate, path};
            } else {
                continue;
            }
        } else if (call == "mkdir" || call == "mkdirat") {
            const bool at = call == "mkdirat";
            const std::string path =
                Join(at ? DescriptorPath(args[0]) : "", QuotedString(args[at]));
            if (!Under(path, root)) continue;
            exists.push_back(path);
            operation = Operation{Operation::Mkdir, path};
        } else if (call == "write" || call == "pwrite64") {
            Open& file = descriptors[DescriptorNumber(args[0])];
            // The result is what was really written: of 4096 bytes asked for with 1000 returned,
            // the first 1000 are kept.
            const std::string data = QuotedString(args[1]).substr(0, std::stoull(result));
            // pwrite64 brings its own offset and leaves the descriptor's alone: after a write of
            // 10 bytes and a pwrite64 at 100, the next write is recorded at 10.
            const long long offset = call == "pwrite64" ? std::stoll(args[3]) : file.offset;
            if (call == "write") file.offset += static_cast<long long>(data.size());
            // Taken from this line, not from the open, so a write after a rename carries the name
            // strace prints then.
            const std::string path = DescriptorPath(args[0]);
            if (!Under(path, root)) continue;
            operation = Operation{Operation::Write, path, "", data, offset};
        } else if (call == "ftruncate" || call == "truncate") {
            const std::string path =
                call == "ftruncate" ? DescriptorPath(args[0]) : QuotedString(args[0]);
            if (!Under(path, root)) continue;
            // The last field holds the new length here, not a place in the file.
            operation = Operation{Operation::Truncate, path, "", "", std::stoll(args[1])};
        } else if (call == "fsync" || call == "fdatasync" || call == "close") {
            // Erased ahead of the tests below, which may skip the line, because the number is free
            // again either way.
            if (call == "close") descriptors.erase(DescriptorNumber(args[0]));
            // A file no name leads to any more (a hive read before a rename
            // replaced it) leaves nothing on the disk to keep.
            if (Deleted(args[0])) continue;
            const std::string path = DescriptorPath(args[0]);
            if (!Under(path, root)) continue;
            operation = Operation{call == "close" ? Operation::Close : Operation::Sync, path};
        } else if (call == "rename" || call == "renameat" || call == "renameat2" ||
                   call == "link" || call == "linkat") {
            // The calls ending in at, and renameat2, put a folder's descriptor before each name,
            // so the names are at 1 and 3 instead of 0 and 1.
            const bool at = call != "rename" && call != "link";
            const std::string from =
                Join(at ? DescriptorPath(args[0]) : "", QuotedString(args[at ? 1 : 0]));
            const std::string to =
                Join(at ? DescriptorPath(args[2]) : "", QuotedString(args[at ? 3 : 1]));
            // One end below the root is enough, since a move in or out changes what is there.
            if (!Under(from, root) && !Under(to, root)) continue;
            const bool link = call == "link" || call == "linkat";
            if (!link) forget(from);
            exists.push_back(to);
            operation = Operation{link ? Operation::Link : Operation::Rename, from, to};
        } else if (call == "unlink" || call == "unlinkat") {
            const bool at = call == "unlinkat";
            const std::string path =
                Join(at ? DescriptorPath(args[0]) : "", QuotedString(args[at]));
            if (!Under(path, root)) continue;
            forget(path);
            operation = Operation{Operation::Unlink, path};
        } else {
            continue;
        }
        operations.push_back(operation);
    }
    return operations;
}

}  // namespace power_loss
