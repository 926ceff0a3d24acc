# 32-bit ARM, little-endian, code for ARMv4T (the instruction set of the
# device's ARMv4I processors), run on a model of the XScale PXA270 that many
# Windows Mobile 6 handhelds have.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(LINUX_TRIPLET arm-linux-gnueabi)
set(DEBIAN_ARCH armel)
set(QEMU_COMMAND qemu-arm -cpu pxa270)
set(CMAKE_C_FLAGS_INIT "-march=armv4t -marm")
set(CMAKE_CXX_FLAGS_INIT "-march=armv4t -marm")
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
