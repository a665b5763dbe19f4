# The events of the service's own windows handled by the core, and their thread. The event
# types are the UI's (header only: the UI module does not link the core, nor the core the UI).
list(APPEND coordinator_sources ui_events/ui_events.cpp)
list(APPEND coordinator_tests ui_events/ui_events_test.cpp)
