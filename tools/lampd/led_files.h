// An LED's files (brightness, max_brightness): opened without following a
// link and without waiting, since a FIFO in a file's place must not hold the
// driver up, and used only when they are regular files, as sysfs's are.
#ifndef LUMIVARDEN_LAMPD_LED_FILES_H
#define LUMIVARDEN_LAMPD_LED_FILES_H

#include <optional>
#include <string>
#include <string_view>

namespace lumivarden::lampd {

// A number as an LED's file holds it: digits only, at most one newline after
// them, within 32 bits; nothing for anything else.
std::optional<unsigned> ParseLedNumber(std::string_view text);

// What a name in a folder is, when it is not a regular file: "a folder", "a
// link", "a FIFO"...; nothing for a regular file. Links are not followed.
std::optional<std::string> NotARegularFile(int folder, const char* name);

// Reads the file of the folder whole as a number; false, saying why.
bool ReadLedNumber(int folder, const std::string& folderPath, const char* file, unsigned* number,
                   std::string* error);

// Writes the number into the file; false, saying why, with the errno of the
// failure in *cause.
bool WriteLedNumber(const std::string& path, unsigned number, int* cause, std::string* error);

}  // namespace lumivarden::lampd

#endif
