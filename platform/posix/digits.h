// Numbers as text, for the host layer's messages and names: smaller than
// std::to_string, which the lean program would link for it, and octal too.
#ifndef LUMIVARDEN_POSIX_DIGITS_H
#define LUMIVARDEN_POSIX_DIGITS_H

#include <string>

namespace lumivarden::host {

// A number's digits in the base, at least `width` of them.
std::string DigitsOf(unsigned long number, unsigned base = 10, int width = 1);

}  // namespace lumivarden::host

#endif
