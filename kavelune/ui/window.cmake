# The UI thread, its windows and the candidate window (the drawing layer is in draw.cmake).
list(APPEND ui_sources
  ui_command.cpp candidate_placement.cpp candidate_input.cpp candidate_tree.cpp candidate_window.cpp
  layered_window.cpp host_render_handoff.cpp ui_manager.cpp)
list(APPEND ui_tests
  candidate_placement_test.cpp candidate_input_test.cpp candidate_window_test.cpp ui_manager_test.cpp
  shipped_themes_test.cpp candidate_fit_test.cpp)
list(APPEND ui_deps bridge)
# The candidate window's golden pictures hold FreeType's glyphs, so they are checked natively.
list(APPEND ui_test_posix_sources candidate_golden_test.cpp)
