/*
 * Lists an LED class folder and judges each name in it. ReadLedClass passes every entry that is
 * not hidden to WhyNotAnLed, keeps the verdicts sorted by name, and offers only the real LEDs to
 * BestTorch. WhyNotAnLed also serves for a single path, and an empty answer from it means an LED.
 */
#include "led_class.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "led_files.h"
#include "torch_rank.h"

namespace lumivarden::lampd {

std::string WhyNotAnLed(int classFolder, const std::string& name) {
    struct stat info {};
    if (fstatat(classFolder, name.c_str(), &info, 0) != 0) {
        if (errno == ELOOP) return "a looping link";
        // The first call follows links, so ENOENT may mean a missing name or a link whose target
        // is gone; asking about the name itself tells them apart.
        if (errno == ENOENT) {
            const bool link = fstatat(classFolder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
            return link ? "a link to nothing" : "missing";
        }
        return std::string("unreadable: ") + std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return S_ISREG(info.st_mode) ? "a regular file"
                                     : *NotARegularFile(classFolder, name.c_str());
    }
    for (const char* file : {"brightness", "max_brightness"}) {
        const std::string path = name + "/" + file;
        // Links are followed for the LED's folder but not for its files, which OpenRegular would
        // refuse to open through a link.
        if (fstatat(classFolder, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return std::string("a folder without ") + file;
        }
        if (const auto kind = NotARegularFile(classFolder, path.c_str())) {
            return std::string("a folder whose ") + file + " is " + *kind;
        }
    }
    return "";
}

bool ReadLedClass(const std::string& folder, LedClass* leds, std::string* error) {
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
        // Kept aside because building the message may change errno, by which TakeTorch tells a
        // missing folder from other failures.
        const int cause = errno;
        *error = folder + ": cannot list LEDs: " + std::strerror(cause);
        errno = cause;
        return false;
    }
    leds->entries.clear();
    while (const dirent* entry = readdir(listing)) {
        if (entry->d_name[0] == '.') continue;
        // The names are judged relative to the open listing, so this has to come before closedir.
        leds->entries.push_back({entry->d_name, WhyNotAnLed(dirfd(listing), entry->d_name)});
    }
    closedir(listing);
    std::sort(leds->entries.begin(), leds->entries.end(),
              [](const LedClassEntry& a, const LedClassEntry& b) { return a.name < b.name; });
    std::vector<std::string> names;
    for (const LedClassEntry& entry : leds->entries) {
        if (entry.notAnLed.empty()) names.push_back(entry.name);
    }
    leds->torch = BestTorch(names);
    return true;
}

}  // namespace lumivarden::lampd
