// The program's start-up on a POSIX host: answers --help and --version, runs
// the toggle and exits with its result (-1 becomes exit status 255).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "posix_io.h"
#include "toggle_run.h"

namespace {

// A run out of memory stops with exit status 3, as the release program's
// lean runtime does, and never with a signal: nothing stored, no lamp command.
[[noreturn]] void OutOfMemory() {
    std::_Exit(3);
}

const char Help[] =
    "Usage: lumivarden [-h | --help | -V | --version]\n"
    "Switches the lamp: on, then off at the next launch, and so on. Silent.\n"
    "State: HKEY_CURRENT_USER.reg in $LUMIVARDEN_REGISTRY_DIR, else in\n"
    "$XDG_STATE_HOME/lumivarden/registry (~/.local/state/lumivarden/registry).\n"
    "Lamp: the driver lumivarden-lampd, at CIF1: in $LUMIVARDEN_DEVICE_DIR,\n"
    "else in $XDG_RUNTIME_DIR/lumivarden/devices.\n"
    "Nothing happens? LUMIVARDEN_DEBUG=1 lumivarden says why.\n"
    "See lumivarden(1) and lumivarden-lampd(1).\n";

// --help or --version, as the one argument, answered on standard output and
// nothing else done; the run itself takes any arguments and ignores them.
void AnswerIfAsked(int argc, char** argv) {
    if (argc != 2) return;
    const char* word = argv[1];
    const char* answer = nullptr;
    if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0) answer = Help;
    if (std::strcmp(word, "--version") == 0 || std::strcmp(word, "-V") == 0) {
        answer = "lumivarden " LUMIVARDEN_VERSION "\n";
    }
    if (answer == nullptr) return;
    std::fputs(answer, stdout);
    std::exit(std::fflush(stdout) == 0 ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
    std::set_new_handler(OutOfMemory);
    // Streams the caller closed are /dev/null, so that neither the hive nor the
    // device's socket takes their number and receives a diagnostic; without
    // /dev/null the run goes on as it would anyway.
    lumivarden::host::OpenStandardStreams();
    AnswerIfAsked(argc, argv);
    // A write past the file-size limit fails like any other write instead of
    // ending the launch.
    signal(SIGXFSZ, SIG_IGN);
    // The run takes no arguments: it is handed none.
    WCHAR* none[] = {nullptr};
    return ToggleLamp(0, none);
}
