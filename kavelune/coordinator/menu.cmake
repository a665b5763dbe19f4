# The popup menu and what is chosen in the service's own windows: the menu model and actions,
# candidate operations, quick-format order, toolbar placement, diagnostics window, settings
# program and folders, language-bar icon, themes, per-application rules, status tip; a module of
# its own above the core (menu/), installed in its menu seam.
add_subdirectory(menu)
list(APPEND coordinator_tests menu/menu_test.cpp menu/menu_actions_test.cpp)
list(APPEND coordinator_parts coordinator_menu)
