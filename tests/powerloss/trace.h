// The file-system operations of a launch, as strace recorded them: what a
// power loss can keep or drop, with the bytes each write wrote.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace power_loss {

struct Operation {
    enum Kind { Mkdir, Create, Write, Truncate, Sync, Rename, Unlink, Link, Close };
    explicit Operation(Kind what, std::string on = {}, std::string to = {}, std::string bytes = {},
                       long long at = 0)
        : kind(what),
          path(std::move(on)),
          target(std::move(to)),
          data(std::move(bytes)),
          offset(at) {}

    Kind kind;
    std::string path;      // the file or folder; for Rename and Link, the old name
    std::string target;    // for Rename and Link, the new name
    std::string data;      // for Write, the bytes; written at `offset`
    long long offset = 0;  // for Write; for Truncate, the new size
};

std::string Describe(const Operation& operation);

// The operations below `root` in an strace log written with
// "strace -f -y -xx -s <large> -e trace=<see TraceCommand> -o LOG". Creating
// opens are told from opens of existing files by `exists`, the names there
// before the launch, which is brought up to date as operations are read.
std::vector<Operation> ReadTrace(const std::string& log, const std::string& root,
                                 std::vector<std::string> exists);

// The strace command line that records a launch in that form.
std::vector<std::string> TraceCommand(const std::string& log);

}  // namespace power_loss
