# 64-bit ARM, as Linux phones run (the PinePhone, the Librem 5), run under
# qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(LINUX_TRIPLET aarch64-linux-gnu)
set(DEBIAN_ARCH arm64)
set(QEMU_COMMAND qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
