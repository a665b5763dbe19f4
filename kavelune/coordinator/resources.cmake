# The resources the core loads at start-up and keeps current: phrases, reverse-lookup data and
# comment dictionaries, themes, hotkey and lead-key actions, the UI settings push and the
# configuration hot reload.
list(APPEND coordinator_sources
  resources/construction.cpp resources/phrases.cpp resources/mounts.cpp resources/comment_template.cpp
  resources/comments.cpp resources/key_actions.cpp resources/hotkey_actions.cpp resources/themes.cpp
  resources/ui_settings.cpp resources/hot_reload.cpp resources/system_keys.cpp resources/quick_adjustments.cpp
  resources/system_sync.cpp)
# Caps Lock hook and direct-switch hotkeys.
list(APPEND coordinator_sources resources/capslock_hook.cpp resources/direct_switch.cpp)
list(APPEND coordinator_tests resources/resources_test.cpp resources/core_resources_test.cpp)
list(APPEND coordinator_tests resources/direct_switch_test.cpp resources/capslock_hook_test.cpp)
list(APPEND coordinator_deps theme quick keys)
