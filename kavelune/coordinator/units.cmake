# The coordinator's self-contained units: each takes the configuration, the compiled bundle, key
# events and texts as parameters, so that the core calls them and the tests run them alone.
list(APPEND coordinator_sources config_bundle.cpp punct_rules.cpp key_classify.cpp preedit_cursor.cpp mode_presentation.cpp)
list(APPEND coordinator_tests config_bundle_test.cpp punct_rules_test.cpp key_classify_test.cpp preedit_cursor_test.cpp mode_presentation_test.cpp)
list(APPEND coordinator_deps engine_pinyin engine_mixed)
