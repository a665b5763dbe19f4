# Key actions and the exclusive input modes (temporary pinyin and English, URL, special and mix
# modes), the z-key hand-over and scheme toggling, installed in the coordinator's seams: a module
# of its own above the core (modes/).
add_subdirectory(modes)
list(APPEND coordinator_tests modes/modes_test.cpp modes/key_actions_test.cpp modes/mode_keys_test.cpp)
list(APPEND coordinator_parts coordinator_modes)
