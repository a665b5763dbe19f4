# Third-party libraries as imported targets kv::<name>. Natively they come from Debian's -dev
# packages; for Windows from the prefix that scripts/mingw-deps builds (found through the
# toolchain file's root path), with the header-only ones linked in from the native packages.

function(kv_import name header)
  cmake_parse_arguments(ARG "" "" "LIBS;DEFINES;LINK" ${ARGN})
  string(MAKE_C_IDENTIFIER ${name} id)
  find_path(KV_${id}_INCLUDE ${header} REQUIRED)
  add_library(kv::${name} INTERFACE IMPORTED GLOBAL)
  target_include_directories(kv::${name} SYSTEM INTERFACE ${KV_${id}_INCLUDE})
  foreach(lib IN LISTS ARG_LIBS)
    find_library(KV_${id}_${lib}_LIB NAMES ${lib} REQUIRED)
    target_link_libraries(kv::${name} INTERFACE ${KV_${id}_${lib}_LIB})
  endforeach()
  if(ARG_DEFINES)
    target_compile_definitions(kv::${name} INTERFACE ${ARG_DEFINES})
  endif()
  if(ARG_LINK)
    target_link_libraries(kv::${name} INTERFACE ${ARG_LINK})
  endif()
endfunction()

find_package(Threads REQUIRED)

kv_import(fmt fmt/format.h LIBS fmt)
# spdlog in its header-only form over the compiled fmt, the same on both builds.
kv_import(spdlog spdlog/spdlog.h DEFINES SPDLOG_FMT_EXTERNAL LINK kv::fmt Threads::Threads)
kv_import(toml toml++/toml.h)
kv_import(json nlohmann/json.hpp)
kv_import(stb stb/stb_image.h)
kv_import(yaml yaml-cpp/yaml.h LIBS yaml-cpp)
kv_import(lmdb lmdb.h LIBS lmdb)
kv_import(re2 re2/re2.h LIBS re2 LINK Threads::Threads)
kv_import(zstd zstd.h LIBS zstd)
kv_import(lzma lzma.h LIBS lzma)
kv_import(bz2 bzlib.h LIBS bz2)
if(WIN32)
  # By its file name: the mingw folder also holds the import library of zlib1.dll, which the
  # platform's library suffixes would find first, and the programs must run alone.
  kv_import(zlib zlib.h LIBS libz.a)
else()
  kv_import(zlib zlib.h LIBS z)
endif()
# libzip for the zip container of backups and scheme packages; its codecs come after it (the
# Windows build links it statically).
# The archive is a target of its own whose codecs depend on it: as mere neighbours in kv::zip
# CMake may put zlib, which the UI links too, before the archive on the link line.
kv_import(zip zip.h DEFINES $<$<BOOL:${WIN32}>:ZIP_STATIC>)
find_library(KV_zip_zip_LIB NAMES zip REQUIRED)
add_library(kv::zip_archive UNKNOWN IMPORTED GLOBAL)
set_target_properties(kv::zip_archive PROPERTIES IMPORTED_LOCATION ${KV_zip_zip_LIB}
                                                 INTERFACE_LINK_LIBRARIES "kv::bz2;kv::lzma;kv::zlib")
target_link_libraries(kv::zip INTERFACE kv::zip_archive)
kv_import(utf8proc utf8proc.h LIBS utf8proc DEFINES $<$<BOOL:${WIN32}>:UTF8PROC_STATIC>)

if(WIN32)
  # Debian ships GoogleTest as sources; build them with the cross compiler.
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
endif()

# Drawing: AGG (natively Debian's libagg.a; for Windows the same headers over the AGG sources
# that scripts/mingw-deps builds), libwebp, and nanosvg's parser, a header that scripts/nanosvg
# puts into the cache for both builds.
find_path(KV_agg_INCLUDE agg_basics.h PATH_SUFFIXES agg2 REQUIRED)
# A shared library of ours can only take in the archive's position-independent build.
if(KV_SHARED)
  find_library(KV_agg_pic_LIB NAMES agg_pic REQUIRED)
  set(KV_agg_LIB ${KV_agg_pic_LIB})
else()
  find_library(KV_agg_LIB NAMES agg REQUIRED)
endif()
add_library(kv::agg INTERFACE IMPORTED GLOBAL)
target_include_directories(kv::agg SYSTEM INTERFACE ${KV_agg_INCLUDE})
target_link_libraries(kv::agg INTERFACE ${KV_agg_LIB})
kv_import(webp webp/decode.h LIBS webp)
if(DEFINED ENV{KV_CACHE})
  set(kv_nanosvg_dir $ENV{KV_CACHE}/nanosvg/current)
else()
  set(kv_nanosvg_dir $ENV{HOME}/.cache/kavelune/nanosvg/current)
endif()
find_path(KV_nanosvg_INCLUDE nanosvg.h PATHS ${kv_nanosvg_dir} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT KV_nanosvg_INCLUDE)
  message(FATAL_ERROR "nanosvg.h is not in ${kv_nanosvg_dir}: run scripts/setup")
endif()
add_library(kv::nanosvg INTERFACE IMPORTED GLOBAL)
target_include_directories(kv::nanosvg SYSTEM INTERFACE ${KV_nanosvg_INCLUDE})
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(KV_TEXT REQUIRED IMPORTED_TARGET GLOBAL freetype2 harfbuzz fontconfig)
  add_library(kv::text ALIAS PkgConfig::KV_TEXT)
endif()
