# Host interaction in the core: focus and caret events, the first-show gate, host-drawn candidate
# lists, extension messages and the host services. The units they use (per-application rules,
# caret, full screen, the first-show timer, coalesced saves, menu ids, extension messages) are a
# module of their own below the core (host/).
add_subdirectory(host)
list(APPEND coordinator_sources
  focus_events.cpp caret_updates.cpp first_show_gate.cpp host_requests.cpp ext_messages.cpp host_services.cpp
  push_config.cpp)
list(APPEND coordinator_tests host/host_units_test.cpp host_test.cpp)
list(APPEND coordinator_deps coordinator_host kv::json kv::toml)
