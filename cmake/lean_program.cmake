# The lean program: in optimised builds (Release, MinSizeRel) the program and
# the libraries given are built for size without exceptions, RTTI or unwind
# tables, and the program is linked with the compiler's runtimes inside it and
# unused sections dropped. The lean runtime stands in for the C++ library's
# throwing parts, so none of its exception machinery is linked in and no shared
# C++ library is loaded at start-up. Debug builds keep the usual runtime.
#
#   lumivarden_lean_program(PROGRAM [LIBRARY...])
# Optimised across files, the program is some 4 KiB smaller. Asked only of
# GCC, whose fat objects the tests can link, and only where a build is
# optimised: the check compiles and links a test program.
set(LUMIVARDEN_LINK_TIME_OPTIMISATION OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL GNU AND NOT WIN32
   AND CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
  include(CheckIPOSupported)
  check_ipo_supported(RESULT LUMIVARDEN_LINK_TIME_OPTIMISATION LANGUAGES CXX)
endif()

function(lumivarden_lean_program program)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
  endif()
  set(optimised "$<CONFIG:Release,MinSizeRel>")
  set(compile -Os -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
      -ffunction-sections -fdata-sections)
  set(link -static-libstdc++ -static-libgcc -Wl,--gc-sections -Wl,-O1)
  if(NOT WIN32)
    list(APPEND link -Wl,-z,noseparate-code)  # one read-only segment fewer to map
  endif()
  foreach(target IN ITEMS ${program} ${ARGN})
    target_compile_options(${target} PRIVATE "$<${optimised}:${compile}>")
  endforeach()
  # The libraries keep their ordinary code beside it, for the tests that link them.
  if(LUMIVARDEN_LINK_TIME_OPTIMISATION)
    foreach(target IN ITEMS ${program} ${ARGN})
      set_target_properties(${target} PROPERTIES INTERPROCEDURAL_OPTIMIZATION_RELEASE ON
                                                 INTERPROCEDURAL_OPTIMIZATION_MINSIZEREL ON)
      target_compile_options(${target} PRIVATE "$<${optimised}:-ffat-lto-objects>")
    endforeach()
  endif()
  target_sources(${program} PRIVATE
    "$<${optimised}:${PROJECT_SOURCE_DIR}/platform/start/lean_runtime.cpp>")
  target_link_options(${program} PRIVATE "$<${optimised}:${link}>")
endfunction()
