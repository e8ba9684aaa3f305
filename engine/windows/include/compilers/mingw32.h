// POV-Ray's compiler settings for MinGW-w64's GCC, the counterpart of
// vfe/win/compilers/msvc.h: vfe/win/syspovconfig.h includes this file when
// __MINGW32__ is defined. Part of Torvek's build of POV-Ray for Windows.
#ifndef TORVEK_POVRAY_MINGW32_H
#define TORVEK_POVRAY_MINGW32_H

#include <stdio.h>
#include <stdlib.h>
#include <intrin.h>

#define COMPILER_VER ".mingw"
#define COMPILER_NAME "MinGW-w64 GCC"
#define COMPILER_VERSION (__GNUC__ * 100 + __GNUC_MINOR__)
#define METADATA_COMPILER_STRING "mingw-w64 gcc " __VERSION__
#define METADATA_PLATFORM_STRING "x86_64-pc-win"

#define QSORT(a, b, c, d) qsort(reinterpret_cast<void*>(a), (size_t)(b), (size_t)(c), d)
#define POV_LONG long long
#define FORCEINLINE inline __attribute__((always_inline))
#define ALIGN16 __attribute__((aligned(16)))

#undef ReturnAddress
#define ReturnAddress() __builtin_return_address(0)

#define DECLARE_THREAD_LOCAL_PTR(ptrType, ptrName) __thread ptrType* ptrName
#define IMPLEMENT_THREAD_LOCAL_PTR(ptrType, ptrName, ignore) __thread ptrType* ptrName
#define GET_THREAD_LOCAL_PTR(ptrName) (ptrName)
#define SET_THREAD_LOCAL_PTR(ptrName, ptrValue) (ptrName = ptrValue)

#endif
