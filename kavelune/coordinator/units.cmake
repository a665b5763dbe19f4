# The coordinator's self-contained units: each takes the configuration, the compiled bundle, key
# events and texts as parameters, so that the core calls them and the tests run them alone. The
# program table of phrases and quick input is here too: the resources, the modes and the command
# bar evaluate through it.
list(APPEND coordinator_sources config_bundle.cpp punct_rules.cpp key_classify.cpp preedit_cursor.cpp mode_presentation.cpp common_chars.cpp command_candidates.cpp
  program_ops.cpp comment_template.cpp)
list(APPEND coordinator_tests config_bundle_test.cpp push_config_test.cpp punct_rules_test.cpp key_classify_test.cpp preedit_cursor_test.cpp mode_presentation_test.cpp common_chars_test.cpp command_candidates_test.cpp)
list(APPEND coordinator_deps engine_pinyin engine_mixed cmdbar quick)

# The common-characters list ships beside the scheme files.
set(common_chars_out ${CMAKE_BINARY_DIR}/data/schemas/common_chars.txt)
add_custom_command(OUTPUT ${common_chars_out}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/data/schemas
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/data/schemas/common_chars.txt ${common_chars_out}
  DEPENDS ${PROJECT_SOURCE_DIR}/data/schemas/common_chars.txt)
add_custom_target(common_chars_data ALL DEPENDS ${common_chars_out})
