# Key actions and the exclusive input modes (temporary pinyin and English, URL, special and mix
# modes), the z-key hand-over and scheme toggling, installed in the coordinator's seams.
list(APPEND coordinator_sources
  modes/feature.cpp modes/key_actions.cpp modes/key_action_exec.cpp modes/hand_over.cpp modes/temp_pinyin.cpp
  modes/temp_english.cpp modes/borrowed_scheme_mode.cpp modes/mix_mode.cpp modes/scheme_switch.cpp modes/hotkeys.cpp modes/s2t_variants.cpp)
list(APPEND coordinator_tests modes/modes_test.cpp modes/key_actions_test.cpp)
list(APPEND coordinator_deps quick kv::toml)
