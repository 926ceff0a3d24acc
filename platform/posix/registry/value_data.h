// The forms of a value's name and data as the platform's import reads them:
// a quoted name and its escapes; "text", dword:, hex: and hex(type): data,
// a hex list's continuation lines included. The grammar (hive_grammar.h)
// reads a value line through these; the look-ups decode data with them.
#ifndef LUMIVARDEN_POSIX_REGISTRY_VALUE_DATA_H
#define LUMIVARDEN_POSIX_REGISTRY_VALUE_DATA_H

#include <cstddef>
#include <cstdint>

#include "text_reader.h"

namespace lumivarden::host {

// Where a value's data goes as it is read: counted, and written into a buffer
// while it has room, so that data is decoded once, straight into the buffer
// it is asked for, and a query of its size alone allocates nothing.
struct DataSink {
    std::uint8_t* out = nullptr;
    std::size_t room = 0;
    std::size_t size = 0;

    void Put(std::uint8_t byte) {
        if (size < room) out[size] = byte;
        ++size;
    }
};

// How a value's data ended.
enum class DataEnd : std::uint8_t {
    Read,  // data the import takes; the reader is past it, at the line's tail
    Bad,   // data the import gives up on, at the unit where it does
    // A continuation that the file's end cuts off: the import would read the
    // next line added to the file as more of it.
    CutOff,
};

// Reads the data of a value line after its '=' and blanks: "text", dword:,
// hex: or hex(type):, continuation lines included, as the import reads
// them. With data null it only checks.
DataEnd ReadValueData(TextReader& in, std::uint32_t* type, DataSink* data);

// A quoted value name, escapes as written, between the quotes. *tooLong
// when it holds more characters than the platform takes.
bool ReadQuotedName(TextReader& in, Span* name, bool* tooLong);

// A value name as the file spells it, escapes undone as the import undoes them.
Text UnescapedName(const Text& text, Span name);

// Whether the value's name, as the file spells it, is this name.
bool ValueNameIs(const Text& text, Span name, TextView other);

// Whether two names as the file spells them name one value.
bool SameValueName(const Text& text, Span a, Span b);

// NameHash of the name the file spells, escapes undone.
std::uint64_t ValueNameHash(const Text& text, Span name);

}  // namespace lumivarden::host

#endif
