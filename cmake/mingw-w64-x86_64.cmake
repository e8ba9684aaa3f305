# Cross-compiling for 64-bit Windows with MinGW-w64 (Debian's
# g++-mingw-w64-x86-64):
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DTORVEK_WINDOWS_QT=<the folder tools/windows-toolchain.sh prints>
#
# The posix thread variant of the compiler gives std::thread and std::mutex,
# which GoogleTest needs. Without a Qt (the plain parts alone, as their tests
# under Wine build them), programs link statically, so they run without the
# compiler's DLLs beside them. With the Qt for MinGW of TORVEK_WINDOWS_QT
# (Qt and QScintilla in one prefix), packages come from there, moc, rcc and
# uic from the build machine's Qt of the same version, and programs use the
# compiler's runtime DLLs, as Qt's DLLs do, so that all share one copy of
# libstdc++.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TORVEK_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${TORVEK_MINGW_TRIPLET}-gcc-posix ${TORVEK_MINGW_TRIPLET}-gcc
             REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TORVEK_MINGW_TRIPLET}-g++-posix ${TORVEK_MINGW_TRIPLET}-g++
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TORVEK_MINGW_TRIPLET}-windres windres)

# Libraries, headers and packages come from the MinGW tree, and from a Qt for
# MinGW given with -DCMAKE_FIND_ROOT_PATH=<its folder>; build tools from the
# build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TORVEK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(TORVEK_WINDOWS_QT)
    list(APPEND CMAKE_FIND_ROOT_PATH "${TORVEK_WINDOWS_QT}")
    list(APPEND CMAKE_PREFIX_PATH "${TORVEK_WINDOWS_QT}")
    if(NOT QT_HOST_PATH)
        set(QT_HOST_PATH /usr CACHE PATH "The build machine's Qt, for moc, rcc and uic")
        set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake
            CACHE PATH "The build machine's Qt's CMake packages")
    endif()
else()
    set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endif()
