# Host interaction: per-application rules of the focused process, focus and caret events, the
# first-show gate, host-drawn candidate lists and extension messages.
list(APPEND coordinator_sources
  host/app_rule.cpp host/caret.cpp host/fullscreen.cpp host/first_show_timer.cpp host/coalesced_saves.cpp
  host/menu_ids.cpp host/ext_message.cpp
  host/focus_events.cpp host/caret_updates.cpp host/first_show_gate.cpp host/host_requests.cpp host/ext_messages.cpp
  host/host_services.cpp push_config.cpp)
list(APPEND coordinator_tests host/host_units_test.cpp host/host_test.cpp)
list(APPEND coordinator_deps kv::json kv::toml)
