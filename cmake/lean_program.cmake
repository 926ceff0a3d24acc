# The lean program: in optimised builds (Release, MinSizeRel) the program and
# the libraries given are built for size without exceptions, RTTI or unwind
# tables, and the program is linked with the compiler's runtimes inside it and
# unused sections dropped. The lean runtime stands in for the C++ library's
# throwing parts, so none of its exception machinery is linked in and no shared
# C++ library is loaded at start-up. Debug builds keep the usual runtime.
#
#   lumivarden_lean_program(PROGRAM [LIBRARY...])
# Optimised across files, the program is some 4 KiB smaller. Asked only of
# GCC, and only where a build is optimised: the check compiles and links a
# test program.
set(LUMIVARDEN_LINK_TIME_OPTIMISATION OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL GNU AND NOT WIN32
   AND CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
  include(CheckIPOSupported)
  check_ipo_supported(RESULT LUMIVARDEN_LINK_TIME_OPTIMISATION LANGUAGES CXX)
endif()

# The library's twin for link-time optimisation, LIBRARY_lto: the same
# sources, settings and links (to the twins of those that have one), its
# objects holding the compiler's intermediate code. Only the lean programs
# link twins. The library itself holds ordinary code alone, because GCC
# optimises any intermediate code a program links again under that program's
# link options, and GCC 12 does so wrongly where they lack strict aliasing,
# as a plain -O0 link does (docs/platforms.md).
function(lumivarden_link_time_twin library)
  if(TARGET ${library}_lto)
    return()
  endif()
  get_target_property(sources ${library} SOURCES)
  get_target_property(folder ${library} SOURCE_DIR)
  list(TRANSFORM sources PREPEND "${folder}/" REGEX "^[^/$]")
  add_library(${library}_lto STATIC EXCLUDE_FROM_ALL ${sources})
  foreach(property IN ITEMS INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    set_property(TARGET ${library}_lto PROPERTY ${property}
                 "$<TARGET_PROPERTY:${library},${property}>")
    set_property(TARGET ${library}_lto PROPERTY INTERFACE_${property}
                 "$<TARGET_PROPERTY:${library},INTERFACE_${property}>")
  endforeach()
  get_target_property(links ${library} LINK_LIBRARIES)
  if(links)
    list(TRANSFORM links APPEND _lto REGEX "^lumivarden_")
    target_link_libraries(${library}_lto PUBLIC ${links})
  endif()
  set_target_properties(${library}_lto PROPERTIES INTERPROCEDURAL_OPTIMIZATION ON)
endfunction()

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
  if(LUMIVARDEN_LINK_TIME_OPTIMISATION)
    foreach(library IN LISTS ARGN)
      lumivarden_link_time_twin(${library})
    endforeach()
    # Every library of ours the program links, through its twin; a type
    # declared two ways across the program's files fails the link.
    get_target_property(links ${program} LINK_LIBRARIES)
    if(links)
      list(TRANSFORM links APPEND _lto REGEX "^lumivarden_")
      set_property(TARGET ${program} PROPERTY LINK_LIBRARIES ${links})
    endif()
    set_target_properties(${program} PROPERTIES INTERPROCEDURAL_OPTIMIZATION ON)
    target_link_options(${program} PRIVATE -Werror=odr -Werror=lto-type-mismatch)
  endif()
  target_sources(${program} PRIVATE
    "$<${optimised}:${PROJECT_SOURCE_DIR}/platform/start/lean_runtime.cpp>")
  target_link_options(${program} PRIVATE "$<${optimised}:${link}>")
endfunction()
