// Writes each file of the file-format table into a folder, as seeds for the
// edit fuzz target: lumivarden-format-case-files DIR
#include <cstdio>
#include <string>

#include "file_format_cases.h"
#include "test_support.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumivarden-format-case-files DIR\n");
        return 2;
    }
    for (const testing_support::FileFormatCase& c : testing_support::FileFormatCases()) {
        const std::string path = testing_support::CasePath(c);
        testing_support::WriteFile(std::string(argv[1]) + "/" + c.name + ".reg",
                                   testing_support::FileFormatBytes(c, path));
    }
    return 0;
}
