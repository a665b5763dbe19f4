# The resources the core loads at start-up and keeps current: phrases, reverse-lookup data and
# comment dictionaries, themes, hotkey and lead-key actions, the UI settings push, the
# configuration hot reload, the Caps Lock hook and direct-switch hotkeys. A module of its own
# above the core (resources/): the core holds what they load (core_resources.h) and runs their
# steps through its resource seam, which make_coordinator fills.
add_subdirectory(resources)
list(APPEND coordinator_tests resources/resources_test.cpp resources/core_resources_test.cpp)
list(APPEND coordinator_tests resources/direct_switch_test.cpp resources/capslock_hook_test.cpp)
list(APPEND coordinator_parts coordinator_resources)
