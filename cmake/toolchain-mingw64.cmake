# Cross build for Windows x64 with mingw-w64 (posix threads), linked statically so the programs
# run alone on a clean Windows or Wine. Libraries come from the prefix of scripts/mingw-deps.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(DEFINED ENV{KV_CACHE})
  set(kv_cache $ENV{KV_CACHE})
else()
  set(kv_cache $ENV{HOME}/.cache/kavelune)
endif()
set(CMAKE_FIND_ROOT_PATH ${kv_cache}/mingw-deps/current /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# libstdc++ 12 in C++23 mode defines type_info::operator== twice when linked statically.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--allow-multiple-definition")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
