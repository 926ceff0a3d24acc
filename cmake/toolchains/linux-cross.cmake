# Cross-compiles for Linux on another CPU with Debian's cross compilers and
# runs what it builds under qemu-user. LINUX_TRIPLET names the target, and
# QEMU_COMMAND the emulator with its options; the per-target files set them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${LINUX_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${LINUX_TRIPLET}-g++)

# The target's C library lives in /usr/<triplet> (the cross toolchain's) and
# its multiarch packages, libsystemd-dev:<arch> say, in /usr/lib/<triplet>:
# never the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${LINUX_TRIPLET})
set(CMAKE_LIBRARY_ARCHITECTURE ${LINUX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${LINUX_TRIPLET}/pkgconfig:/usr/share/pkgconfig")

# A Debian system of the target's own, which the phone's day keeps in the
# cache ($LUMIVARDEN_CACHE_DIR, else $XDG_CACHE_HOME/lumivarden or
# ~/.cache/lumivarden, then debian-SUITE-ARCH/root), lends the driver the
# target's libsystemd, and the emulator every library the programs load, where
# there is one: no host package is changed. LUMIVARDEN_TARGET_ROOT names another.
set(target_root "$ENV{LUMIVARDEN_TARGET_ROOT}")
if(NOT target_root AND DEBIAN_ARCH)
  set(cache "$ENV{LUMIVARDEN_CACHE_DIR}")
  if(NOT cache AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(cache "$ENV{XDG_CACHE_HOME}/lumivarden")
  elseif(NOT cache)
    set(cache "$ENV{HOME}/.cache/lumivarden")
  endif()
  file(STRINGS /etc/os-release codename REGEX "^VERSION_CODENAME=")
  string(REPLACE "VERSION_CODENAME=" "" codename "${codename}")
  set(target_root "${cache}/debian-${codename}-${DEBIAN_ARCH}/root")
endif()
if(target_root AND EXISTS "${target_root}/usr/lib/${LINUX_TRIPLET}/pkgconfig/libsystemd.pc")
  set(ENV{PKG_CONFIG_LIBDIR}
      "${target_root}/usr/lib/${LINUX_TRIPLET}/pkgconfig:${target_root}/usr/share/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "${target_root}")
  # The libraries libsystemd itself loads, found where the linker checks them.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${target_root}/usr/lib/${LINUX_TRIPLET}")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_COMMAND} -L ${target_root})
else()
  # -L: where the emulator finds the target's dynamic loader and C library.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_COMMAND} -L /usr/${LINUX_TRIPLET})
endif()
