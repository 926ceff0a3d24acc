// The hive file as a whole, for tests: read into data through the host
// layer's own reader, and written from data as the platform's registry editor
// exports a branch (version 5, UTF-16LE with a byte-order mark, CRLF line ends).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "hive_document.h"
#include "hive_import.h"
#include "hive_model.h"

namespace testing_support {

// A file's UTF-16LE bytes as code units; nothing for an odd number of bytes.
std::optional<lumivarden::host::Text> FileText(const std::uint8_t* data, std::size_t size);

// Nothing when the bytes are not a well-formed export of HKEY_CURRENT_USER.
// Keys come in the order they first appear, each value in the place and
// spelling of its first line with the type and data of its last, as an import
// of the file would leave it.
std::optional<Hive> ParseHive(const std::uint8_t* data, std::size_t size);

// The hive an indexed document holds, as ParseHive reads it from its bytes.
Hive HiveOf(const lumivarden::host::HiveDocument& document);

// The file's bytes; ParseHive reads them back to an equal hive.
std::string WriteHive(const Hive& hive);

}  // namespace testing_support
