// lumivarden-switch-lamp MODE: switches the lamp as the tool does, as
// whichever user runs it (a test runs it as the driver's user, whose device
// folder only that user trusts); exits 0 when the request succeeded.
#include <cstdlib>

#include "lamp_client.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    return testing_support::SwitchLamp(static_cast<std::uint8_t>(std::atoi(argv[1]))) ? 0 : 1;
}
