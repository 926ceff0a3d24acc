# A big-endian 64-bit host: IBM Z.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(LINUX_TRIPLET s390x-linux-gnu)
set(DEBIAN_ARCH s390x)
set(QEMU_COMMAND qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
