# Optimised builds hardened as Debian hardens its packages: buffer calls
# checked where their sizes are known, relocations read-only and bound at
# start, and the programs users install carry no compiler notes (.comment).
#
#   lumivarden_shipped_program(PROGRAM)
if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(lumivarden_optimised "$<CONFIG:Release,MinSizeRel,RelWithDebInfo>")
  add_compile_definitions("$<${lumivarden_optimised}:_FORTIFY_SOURCE=2>")
  add_link_options("$<${lumivarden_optimised}:LINKER:-z,relro,-z,now>")
  # Bound at start, a call needs no lazy stub: it goes through the table.
  add_compile_options("$<${lumivarden_optimised}:-fno-plt>")
endif()

function(lumivarden_shipped_program program)
  if(WIN32 OR NOT CMAKE_OBJCOPY)
    return()
  endif()
  add_custom_command(TARGET ${program} POST_BUILD
    COMMAND "$<${lumivarden_optimised}:${CMAKE_OBJCOPY};--remove-section=.comment;$<TARGET_FILE:${program}>>"
    COMMAND_EXPAND_LISTS VERBATIM)
endfunction()
