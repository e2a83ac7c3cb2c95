# Cross build for 64-bit ARM (what phones run) with Debian's aarch64 compiler and its
# multiarch libraries (package:arm64). tools/cross-arm64 uses it; the programs run under
# qemu-user on an x86 machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Libraries and their CMake files from the arm64 multiarch folders only; header-only
# packages (nlohmann-json, CLI11) come from /usr/share or /usr/include, shared by every
# architecture.
set(CMAKE_FIND_ROOT_PATH /usr/lib/aarch64-linux-gnu /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")

# Test programs run through qemu (CTest and gtest_discover_tests use this).
# The arm64 multiarch libraries (libc6:arm64 and the rest) are the ones found at run time;
# the cross compiler's own sysroot copy of the C library hangs at the first thread under qemu.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
