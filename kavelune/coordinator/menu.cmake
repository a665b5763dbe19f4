# The popup menu and what is chosen in the service's own windows: the menu model and actions,
# candidate operations, quick-format order, toolbar placement, diagnostics window, settings
# program and folders, language-bar icon, themes, per-application rules, status tip; and the
# mode changes by name.
list(APPEND coordinator_sources
  menu/langbar_icon.cpp menu/menu_commands.cpp menu/candidate_ops.cpp menu/menu_model.cpp menu/menu_actions.cpp
  menu/settings_launch.cpp menu/diag_hud.cpp menu/app_rules_menu.cpp menu/langbar_actions.cpp)
list(APPEND coordinator_tests menu/menu_test.cpp menu/menu_actions_test.cpp)
list(APPEND coordinator_deps quick kv::toml)
