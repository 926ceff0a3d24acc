// A caller's function passed for the length of one call: the one way this
// project hands a callable across a function boundary.
#ifndef LUMIVARDEN_POSIX_CALL_OF_H
#define LUMIVARDEN_POSIX_CALL_OF_H

#include <type_traits>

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

}  // namespace lumivarden::host

#endif
