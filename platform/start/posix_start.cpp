// The program's start-up on a POSIX host: hands the arguments, as UTF-16, to
// the run and exits with its result (-1 becomes exit status 255).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "posix_io.h"
#include "toggle_run.h"

namespace {

// UTF-8 to UTF-16; a malformed byte becomes U+FFFD.
void AppendUtf8AsUtf16(const char* text, std::vector<WCHAR>& out) {
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    while (*in != 0) {
        unsigned long code = *in;
        int extra = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
        if (code >= 0x80 && code < 0xC0) extra = -1;
        ++in;
        if (extra > 0) code &= 0x3Fu >> extra;
        for (int i = 0; i < extra; ++i, ++in) {
            if ((*in & 0xC0) != 0x80) {
                extra = -1;
                break;
            }
            code = (code << 6) | (*in & 0x3F);
        }
        if (extra < 0 || code > 0x10FFFF) code = 0xFFFD;
        if (code >= 0x10000) {
            out.push_back(static_cast<WCHAR>(0xD800 + ((code - 0x10000) >> 10)));
            out.push_back(static_cast<WCHAR>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<WCHAR>(code));
        }
    }
    out.push_back(0);
}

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
    std::vector<WCHAR> text;
    std::vector<std::size_t> starts;
    for (int i = 0; i < argc; ++i) {
        starts.push_back(text.size());
        AppendUtf8AsUtf16(argv[i], text);
    }
    std::vector<WCHAR*> arguments;
    arguments.reserve(starts.size() + 1);
    for (std::size_t start : starts) arguments.push_back(text.data() + start);
    arguments.push_back(nullptr);
    return ToggleLamp(argc, arguments.data());
}
