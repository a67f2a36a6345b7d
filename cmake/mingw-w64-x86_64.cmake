# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (posix threads).
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# ZOLT_WIN_DEPS is the prefix of the static codecs (scripts/build-win-codecs.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_zolt_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${_zolt_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_zolt_triple}-g++-posix)
set(CMAKE_RC_COMPILER  ${_zolt_triple}-windres)

if(NOT ZOLT_WIN_DEPS)
  get_filename_component(ZOLT_WIN_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build-deps/win/prefix" ABSOLUTE)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZOLT_WIN_DEPS)

# Libraries and packages come from the MinGW sysroot and the static codec prefix only; JUCE's
# CMake package and its prebuilt juceaide (a build tool) still come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${_zolt_triple} ${ZOLT_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(NOT JUCE_DIR)
  file(GLOB _zolt_juce_dirs /usr/lib/*/cmake/JUCE-*)
  if(_zolt_juce_dirs)
    list(GET _zolt_juce_dirs 0 _zolt_juce_dir)
    set(JUCE_DIR "${_zolt_juce_dir}" CACHE PATH "JUCE's CMake package (the host's)")
  endif()
endif()

# Test programs run under Wine.
find_program(ZOLT_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(ZOLT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZOLT_WINE})
endif()

# Static runtime (libstdc++, libgcc, winpthread) and static zlib: the module then needs only
# Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
