# The drawing layer is a module of its own below the UI (draw/); the UI adds the theme's
# settings turned into its drawing parameters.
add_subdirectory(draw)
list(APPEND ui_sources theme_paint.cpp)
list(APPEND ui_tests theme_paint_test.cpp)
list(APPEND ui_deps ui_draw)
