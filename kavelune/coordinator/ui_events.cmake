# The events of the service's own windows handled by the core, and their thread, a module of its
# own above the core (ui_events/). The event types are the UI's (header only: the UI module does
# not link the core, nor the core the UI).
add_subdirectory(ui_events)
list(APPEND coordinator_tests ui_events/ui_events_test.cpp)
list(APPEND coordinator_parts coordinator_ui_events)
