// The mode each device's lamp was last asked for, kept in the driver's own
// state file, so that a driver started again after a reboot or a restart can
// put the lamp back as the tool last left it: the tool remembers what it did
// and toggles from that, and a lamp dark after a reboot would otherwise make
// the next press look as if it did nothing.
#ifndef LUMIVARDEN_LAMPD_LAMP_STATE_H
#define LUMIVARDEN_LAMPD_LAMP_STATE_H

#include <optional>
#include <string>

#include "lamp.h"

namespace lumivarden::lampd {

// The file for a device: $XDG_STATE_HOME/lumivarden/lampd/DEVICE, else in
// ~/.local/state. Empty when no home can be found.
std::string LampStatePath(const std::string& deviceName);

// What the lamp was last asked to be; nothing when nothing was kept,
// or, saying why, when the folder is not one the driver would write to:
// another user could have put any state there.
std::optional<Lamp> ReadLampState(const std::string& path, std::string* refused);

// Keeps the mode, replacing the file whole; false, saying why, on failure.
bool WriteLampState(const std::string& path, Lamp lamp, std::string* error);

}  // namespace lumivarden::lampd

#endif
