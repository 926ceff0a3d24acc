// Reading strace's log: each line as strace writes it, whatever the width of
// the process number, and only what happened below the root.
#include "trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// A string as "-xx" prints it.
std::string Hex(const std::string& text) {
    std::string out;
    char byte[5];
    // Each byte is taken as unsigned: where char is signed, one above 0x7f would reach snprintf as
    // a negative int and print as eight digits. The buffer fits a backslash, an x, two digits and
    // the ending NUL exactly.
    for (const unsigned char c : text) {
        std::snprintf(byte, sizeof byte, "\\x%02x", c);
        out += byte;
    }
    return out;
}

std::string Quoted(const std::string& text) {
    return "\"" + Hex(text) + "\"";
}

// A descriptor as strace's -y prints it, the path escaped but unquoted: Fd(4, "/r") gives
// 4<\x2f\x72>.
std::string Fd(int number, const std::string& path) {
    return std::to_string(number) + "<" + Hex(path) + ">";
}

// `log` goes into a file line by line, while `exists` decides what an O_CREAT open means: /r/old
// is listed, so opening it creates nothing, while /r/new is not and reads as a create.
struct Case {
    const char* name;
    std::vector<std::string> log;
    std::vector<std::string> exists;
    std::vector<std::string> read;  // as Describe tells them
};

// GoogleTest finds this through the argument's namespace and prints the case's name instead of its
// raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// Stands above Cases because both are built at start-up in the order of their definitions, and the
// log lines there take in this text.
const std::string Cwd = "AT_FDCWD<" + Hex("/home") + ">";

// The log line of a plain write names no offset, so the reader has to count: after "abc" at 0,
// "de" lands at 3, while pwrite64 names its own 100.
const Case Cases[] = {
    {"AnyWidthOfProcessNumber",
     {"7     mkdir(" + Quoted("/r/a") + ", 0700) = 0",
      "12345 mkdir(" + Quoted("/r/b") + ", 0700) = 0", "329   fsync(" + Fd(4, "/r") + ") = 0"},
     {},
     {"mkdir /r/a", "mkdir /r/b", "fsync /r"}},
    {"OnlyBelowTheRootAndOnlyWhatSucceeded",
     {"9 openat(" + Cwd + ", " + Quoted("/etc/ld.so.cache") +
          ", O_RDONLY|O_CLOEXEC) = " + Fd(3, "/etc/ld.so.cache"),
      "9 close(" + Fd(3, "/etc/ld.so.cache") + ") = 0",
      "9 mkdir(" + Quoted("/r/a") + ", 0700) = -1 EEXIST (File exists)",
      "9 mkdir(" + Quoted("/rx") + ", 0700) = 0"},
     {},
     {}},
    {"OpensThatCreateOrTruncate",
     {"9 openat(" + Fd(4, "/r") + ", " + Quoted("new") +
          ", O_RDWR|O_CREAT|O_CLOEXEC, 0600) = " + Fd(5, "/r/new"),
      "9 openat(" + Fd(4, "/r") + ", " + Quoted("old") +
          ", O_RDWR|O_CREAT|O_CLOEXEC, 0600) = " + Fd(6, "/r/old"),
      "9 openat(" + Fd(4, "/r") + ", " + Quoted("old") +
          ", O_WRONLY|O_CREAT|O_TRUNC, 0600) = " + Fd(7, "/r/old")},
     {"/r/old"},
     {"create /r/new", "truncate /r/old"}},
    {"WritesAtTheirOffsets",
     {"9 openat(" + Cwd + ", " + Quoted("/r/f") + ", O_WRONLY|O_CREAT, 0600) = " + Fd(5, "/r/f"),
      "9 write(" + Fd(5, "/r/f") + ", " + Quoted("abc") + ", 3) = 3",
      "9 write(" + Fd(5, "/r/f") + ", " + Quoted("de") + ", 2) = 2",
      "9 pwrite64(" + Fd(5, "/r/f") + ", " + Quoted("z") + ", 1, 100) = 1"},
     {},
     {"create /r/f", "write /r/f 3 bytes at 0", "write /r/f 2 bytes at 3",
      "write /r/f 1 bytes at 100"}},
    {"RenamesAndUnlinksThroughFolderDescriptors",
     {"9 renameat(" + Fd(4, "/r") + ", " + Quoted("f.tmp") + ", " + Fd(4, "/r") + ", " +
          Quoted("f") + ") = 0",
      "9 unlinkat(" + Fd(4, "/r") + ", " + Quoted("f.tmp") + ", 0) = 0"},
     {"/r/f.tmp"},
     {"rename /r/f.tmp -> /r/f", "unlink /r/f.tmp"}},
    // The file read before the rename, closed once the new one took its name.
    {"ClosingAFileNoNameLeadsToIsNothing",
     {"9 close(" + Fd(5, "/r/f") + ") = 0", "9 close(" + Fd(5, "/r/f") + "(deleted)) = 0"},
     {"/r/f"},
     {"close /r/f"}},
};

class TraceTest : public ::testing::TestWithParam<Case> {};

TEST_P(TraceTest, ReadsTheOperationsBelowTheRoot) {
    const testing_support::TempDir temp;
    std::string log;
    for (const std::string& line : GetParam().log) log += line + "\n";
    testing_support::WriteFile(temp / "log", log);
    std::vector<std::string> read;
    for (const auto& each : power_loss::ReadTrace(temp / "log", "/r", GetParam().exists)) {
        read.push_back(Describe(each));
    }
    // Whole lists are compared, so an operation too many, one missing or one out of order fails
    // the case.
    EXPECT_EQ(read, GetParam().read);
}

// GoogleTest takes only letters, digits and underscores here and wants each name once, which binds
// the names in Cases.
INSTANTIATE_TEST_SUITE_P(Lines, TraceTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
