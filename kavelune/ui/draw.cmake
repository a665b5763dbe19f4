# The drawing layer: canvas over AGG, box layout, the text engine and the image cache.
list(APPEND ui_sources
  draw/canvas.cpp draw/fake_text.cpp draw/frame_background.cpp draw/image_cache.cpp draw/image_decode.cpp draw/layout.cpp
  draw/path.cpp draw/shadow.cpp draw/svg_nanosvg.cpp draw/svg_render.cpp draw/text_engine.cpp draw/theme_paint.cpp)
list(APPEND ui_tests
  draw/canvas_test.cpp draw/frame_background_test.cpp draw/image_cache_test.cpp draw/layout_test.cpp draw/svg_render_test.cpp
  draw/text_engine_test.cpp)
list(APPEND ui_win32_sources draw/win32/dwrite_text.cpp)
list(APPEND ui_posix_sources draw/posix/freetype_text.cpp)
list(APPEND ui_deps kv::agg kv::stb kv::webp kv::nanosvg kv::zlib)
if(WIN32)
  list(APPEND ui_deps dwrite gdi32 ole32)
else()
  list(APPEND ui_deps kv::text)
endif()
# stb_image's JPEG decoder multiplies corrupt coefficients past the range of int; the result is
# only wrong pixels of a broken picture, so the sanitizer builds do not stop on that report in
# the one unit that compiles stb. Its memory accesses stay checked.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/draw/image_decode.cpp PROPERTIES
  COMPILE_OPTIONS -fno-sanitize=signed-integer-overflow)
# nanosvg casts an arc's angle to int unchecked, and the angle of an arc with radii that are not
# numbers is NaN (svg_nanosvg.cpp says what follows); the unit that compiles it is built without
# that one check.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/draw/svg_nanosvg.cpp PROPERTIES
  COMPILE_OPTIONS -fno-sanitize=float-cast-overflow)
