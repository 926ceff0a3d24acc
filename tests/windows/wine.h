// Runs Windows programs and the platform's own reg tool under Wine, in the
// prefix that the test run shares. Each test sets the keys it reads itself:
// the tests before it in the run leave theirs.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "hive_model.h"
#include "test_support.h"

namespace testing_wine {

// Where this build's Windows programs and Wine are; empty when missing.
std::string WindowsProgram();      // lumivarden.exe
std::string ConformanceProgram();  // lumivarden-registry-conformance.exe
std::string CaseProbeProgram();    // lumivarden-case-probe.exe

// Why the Wine tests cannot run here, or nothing when they can.
std::optional<std::string> Unavailable();

// A Unix path as Windows programs under Wine name it (drive Z:).
std::string WindowsPath(const std::string& unixPath);

// Runs a Windows program or a Wine built-in such as "reg" in the prefix,
// killing it past the limit (scaled as every wait is), with the server the
// prefix's creation started and keeps for the whole run.
testing_support::Finished Run(const std::vector<std::string>& arguments,
                              const std::string& outputFolder,
                              std::chrono::milliseconds limit = std::chrono::seconds(60));

// Deletes the key below HKEY_CURRENT_USER with all below it; whether it is
// gone, as a test that sets its keys anew must know: a deletion cut short
// would leave a value an earlier test stored.
bool DeleteKey(const std::string& keyPath, const std::string& outputFolder,
               std::chrono::milliseconds limit = std::chrono::seconds(60));

// Writes the key below HKEY_CURRENT_USER to the file with `reg export`;
// how it ended, and what it said.
testing_support::Finished ExportFile(const std::string& keyPath, const std::string& file,
                                     const std::string& outputFolder);

// The key as `reg export` writes it, parsed by the host layer; nothing when the
// export fails or does not parse.
std::optional<testing_support::Hive> Export(const std::string& keyPath,
                                            const std::string& workFolder);

}  // namespace testing_wine
