// kavelune/coordinator/resources/hotkey_actions.h: the named hotkey actions of the service, the
// switch to a scheme by id, the system-wide hotkeys the UI thread registers, and the two
// switches that persist themselves (toolbar, simplified-to-traditional output).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kavelune/config/config.h"
#include "kavelune/view/ui_sink.h"

namespace kavelune::coordinator {
class Coordinator;
struct InputState;
struct KeyTurn;
}

namespace kavelune::coordinator::resources {

// Runs one of "toggle_full_width", "toggle_punct", "toggle_s2t", "toggle_mode",
// "switch_engine", "open_settings", "toggle_toolbar", "take_screenshot" (exact case); the status
// after it for these names whatever came of it, none (and a debug line) for any other.
// For the key of `key`: what it locks, the status it broadcasts and the indicator read the key's
// snapshot, and a key that still holds its section has the action take it over (the status is
// read in the action's section).
std::optional<bridge::StatusUpdateData> run_hotkey_action(Coordinator& c, std::string_view action, KeyTurn& key);
// The same off the key road (a global hotkey from the UI), on a record of the current snapshot.
std::optional<bridge::StatusUpdateData> run_hotkey_action(Coordinator& c, std::string_view action);

// Chinese/English toggle whose committed text (keys.commit_on_switch) reaches the focused
// client instead of being dropped; returns that text. On the current snapshot.
std::string toggle_mode_delivering(Coordinator& c);
// The same, with the status the switch showed.
bridge::ModeChange toggle_mode_and_deliver(Coordinator& c);
// The same for the key of `key`, on its snapshot (taking its section over while it holds one).
bridge::ModeChange toggle_mode_and_deliver(Coordinator& c, KeyTurn& key);

// What every switch of the active scheme does to the input, whichever road made it (the menu,
// a hotkey, cycling, a settings write, the control pipe's schema.setActive): the composition
// with the partial selections held in front of it, and an exclusive mode entered under the old
// scheme, are dropped, so the next key starts afresh under the new one. Input mutex held.
void drop_input_for_scheme_switch(Coordinator& c, InputState& s);
// The same under the input mutex, and the candidate window closed.
void drop_input_for_scheme_switch(Coordinator& c);

// Makes `id` the active scheme unless it is already; a scheme that cannot be switched to shows
// "<name>加载失败".
void switch_schema_to(Coordinator& c, std::string_view id);
// What follows a successful scheme switch: the remounts, the reset of transient state, the
// status, the toolbar and the persisted `schema.active`.
// The status it showed.
bridge::StatusUpdateData activate_schema(Coordinator& c, const std::string& id, std::string_view reason);
// The same for the key of `key`, on the key's snapshot (a key that still holds its section has
// the switch take it over); the status the switch showed, none when it made none.
std::optional<bridge::StatusUpdateData> switch_schema_to(Coordinator& c, std::string_view id, KeyTurn& key);
bridge::StatusUpdateData activate_schema(Coordinator& c, const std::string& id, std::string_view reason, KeyTurn& key);

// The entries of keys.global_hotkeys in setting order (unsupported actions and unparseable keys
// are left out with a warning).
std::vector<view::GlobalHotkey> global_hotkey_entries(const config::Config& config);
// Sends them to the UI thread, also when there are none.
void sync_global_hotkeys(Coordinator& c);

// Flip the toolbar and persist ui.toolbar.visible.
void toggle_toolbar(Coordinator& c);
// The same for the key of `key` (taking its section over while it holds one); the status after it.
bridge::StatusUpdateData toggle_toolbar(Coordinator& c, KeyTurn& key);
// Persist input.s2t.enabled (the caller has flipped the input state's flag already).
void toggle_s2t(Coordinator& c, bool enabled);

}  // namespace kavelune::coordinator::resources
