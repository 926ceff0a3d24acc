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

# -L: where the emulator finds the target's dynamic loader and C library.
set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_COMMAND} -L /usr/${LINUX_TRIPLET})
