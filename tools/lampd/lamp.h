// The lamp's setting inside the driver: decoded from the tool's LampMode where
// a request is read, and spelt as text only where it is printed or kept.
#ifndef LUMIVARDEN_LAMPD_LAMP_H
#define LUMIVARDEN_LAMPD_LAMP_H

namespace lumivarden::lampd {

enum class Lamp { Off, On };

// "on" or "off": the lamp line's last word and the state file's text.
inline const char* LampWord(Lamp lamp) {
    return lamp == Lamp::On ? "on" : "off";
}

}  // namespace lumivarden::lampd

#endif
