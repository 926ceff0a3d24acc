/*
 * Writes digits backwards from the buffer's end, padding with zeros to the width: 8 in base 8,
 * width 3, gives "010".
 */
#include "digits.h"

namespace lumivarden::host {

std::string DigitsOf(unsigned long number, unsigned base, int width) {
    char digits[sizeof number * 3];
    char* at = digits + sizeof digits;
    do {
        *--at = static_cast<char>('0' + number % base);
        number /= base;
    } while (number != 0 || digits + sizeof digits - at < width);
    return std::string(at, digits + sizeof digits);
}

}  // namespace lumivarden::host
