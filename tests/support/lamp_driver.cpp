/*
 * Runs the driver as a child process and lets a test read what it printed and logged. The
 * constructor assembles the command line and environment, spawns the child and returns once the
 * socket exists. After that the readers fetch the output files afresh on each call, and Stop sends
 * a signal and collects the result.
 */
#include "lamp_driver.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace testing_support {

LampDriver::LampDriver(const std::string& program, const std::string& deviceFolder,
                       const std::string& outputFolder, std::vector<std::string> extraArguments,
                       const std::string& setup, bool log, const std::vector<std::string>& runner)
    : folder_(deviceFolder) {
    std::vector<std::string> argv = {program, "--device-dir", deviceFolder};
    if (log) argv.insert(argv.end(), {"--log", LogPath()});
    argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
    // The runner goes before the program, and the shell then wraps both, so setup runs first, then
    // the runner, then the driver.
    argv.insert(argv.begin(), runner.begin(), runner.end());
    if (!setup.empty()) argv = UnderShell(setup, argv);
    // The driver's own state and locks stay in the test's folder.
    std::vector<std::string> env;
    // An entry passed to Child replaces an inherited one, so the default is added only when the
    // variable is unset.
    if (std::getenv("XDG_STATE_HOME") == nullptr)
        env.push_back("XDG_STATE_HOME=" + outputFolder + "/state");
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr)
        env.push_back("XDG_RUNTIME_DIR=" + outputFolder + "/run");
    child_ = std::make_unique<Child>(argv, env, outputFolder);
    // A missing path or a file that is not a socket keeps the poll going, up to WaitFor's default
    // of ten seconds before scaling.
    const bool ready = WaitFor([&] {
        struct stat info {};
        return stat(SocketPath().c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
    });
    // Throwing destroys child_, whose destructor kills the process group that was started.
    if (!ready) throw std::runtime_error("lumivarden-lampd did not start: " + child_->Err());
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty line: "a\nb\n" gives two lines, and empty text gives none.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> LampDriver::LampLines() const {
    return Lines(child_->Out());
}
std::vector<std::string> LampDriver::LogLines() const {
    return Lines(ReadFile(LogPath()));
}

std::string LampDriver::ErrOnceStarted() const {
    // The outcome of the wait is not used: after a timeout the caller gets whatever was written so
    // far.
    WaitFor([&] { return child_->Err().find("lumivarden-lampd: serving ") != std::string::npos; });
    return child_->Err();
}

Finished LampDriver::Stop(int signal) {
    child_->Signal(signal);
    return child_->Wait();
}

}  // namespace testing_support
