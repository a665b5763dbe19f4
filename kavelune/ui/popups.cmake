# The small windows around the candidate window: tips and toasts, their palettes, the popup
# menu, the toolbar, screenshots, the diagnostics window, and the language-bar icon masks.
list(APPEND ui_sources
  window_palette.cpp tip_window.cpp status_tip.cpp toast.cpp row_tooltip.cpp popup_menu.cpp toolbar.cpp
  toolbar_icons.cpp screenshot.cpp ui_capture.cpp diag_hud.cpp langbar_icon.cpp)
list(APPEND ui_tests
  window_palette_test.cpp tips_test.cpp popup_menu_test.cpp toolbar_test.cpp screenshot_test.cpp diag_hud_test.cpp
  langbar_icon_test.cpp)
