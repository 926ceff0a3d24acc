// The only two ways to touch the hive file: a read, and an update that is
// atomic and durable. The file is indexed once and used again by later calls
// for as long as it holds the same bytes.
#ifndef LUMIVARDEN_POSIX_REGISTRY_HIVE_STORE_H
#define LUMIVARDEN_POSIX_REGISTRY_HIVE_STORE_H

#include <cstdint>

#include "call_of.h"
#include "hive_document.h"
#include "winapi.h"

namespace lumivarden::host {

// Reads the hive as it is now and hands it to `use`, whose status is
// returned; a missing file is an empty hive. Fails with
// ERROR_REGISTRY_CORRUPT when the file cannot be parsed and with
// ERROR_REGISTRY_IO_FAILED when it cannot be read.
LONG ReadHive(CallOf<LONG(const HiveDocument& hive)> use);

// Edits the indexed document (hive_edit.h) and sets *changed when it must be
// written back; a status other than ERROR_SUCCESS abandons the update.
using HiveChange = CallOf<LONG(HiveDocument& hive, bool* changed)>;

// Under the hive's lock: reads the hive afresh, applies the change and, when it
// changed anything, replaces the file atomically and durably. A hive that
// cannot be parsed is never written.
LONG UpdateHive(HiveChange change);

}  // namespace lumivarden::host

#endif
