// The only two ways to touch the hive file: a read, and an update that is
// atomic and durable. The file is indexed once and used again by later calls
// for as long as it holds the same bytes.
#ifndef LUMIVARDEN_POSIX_REGISTRY_HIVE_STORE_H
#define LUMIVARDEN_POSIX_REGISTRY_HIVE_STORE_H

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "hive_document.h"
#include "winapi.h"

namespace lumivarden::host {

// A caller's function, called during one call it is passed to: neither
// copied nor kept, so it needs no allocation and no manager, as a
// std::function builds for each lambda.
template <class Signature>
class CallOf;
template <class Result, class... Arguments>
class CallOf<Result(Arguments...)> {
  public:
    template <class Function,
              class = std::enable_if_t<!std::is_same_v<std::decay_t<Function>, CallOf>>>
    CallOf(Function&& function)  // NOLINT(google-explicit-constructor): a lambda is passed as it is
        : function_(&function), call_([](void* function, Arguments... arguments) -> Result {
              return (*static_cast<std::remove_reference_t<Function>*>(function))(arguments...);
          }) {}
    Result operator()(Arguments... arguments) const { return call_(function_, arguments...); }

  private:
    void* function_;
    Result (*call_)(void*, Arguments...);
};

// The largest hive file the store takes: what the index can address (4 Gi
// code units), and on a 32-bit host a quarter of its address space, so that
// no size taken from the file overflows there. A larger file is refused
// unread.
constexpr std::uint64_t MaxHiveBytes =
    std::min<std::uint64_t>(2 * std::uint64_t{NoEntry - 1}, SIZE_MAX / 4);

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
