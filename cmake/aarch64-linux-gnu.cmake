# Cross-building for arm64 with Debian's g++-aarch64-linux-gnu against its
# multiarch :arm64 libraries; the tests run under qemu-aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
# -cpu max: NEON, SVE and SVE2, each chosen with GEN_SIMD.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;-cpu;max)
