// kavelune/coordinator/resources/capslock_hook.h: Caps Lock bound to a session action. While
// the configuration binds it (a `capslock` entry without `shift+` among keys.session_actions)
// a system-wide hook swallows physical Caps Lock presses during a session, so the capital lock
// does not toggle, and each key-down runs the bound action on the `capslock-action` thread as
// if a client had sent the key.
//
// Locks: the hook slot is taken before the input mutex; the hook's filter takes none.
#pragma once

#include <atomic>
#include <memory>

#include "kavelune/bridge/key_action.h"

namespace kavelune::coordinator {
class Coordinator;
struct ConfigBundle;
}  // namespace kavelune::coordinator

namespace kavelune::coordinator::resources {

struct CapslockHookSlot;
std::shared_ptr<CapslockHookSlot> make_capslock_hook_slot();

// Whether the configuration binds Caps Lock (without Shift) to a session action.
bool capslock_hook_needed(const ConfigBundle& cfg);
bool capslock_hook_installed(Coordinator& c);

// Installs or removes the hook to match the configuration. Takes the input mutex: never call it
// with that held. Failures are logged; the next call tries again.
void sync_capslock_hook(Coordinator& c);

// The reply to the client's key of `key`. When a Caps Lock action changed that client's inline
// composition and no push connection took the change, the reply carries the whole composition
// instead of only eating the key, read in the key's section (taken over while it holds it).
bridge::KeyAction with_hook_composition(Coordinator& c, KeyTurn& key, bridge::KeyAction reply);

// Raised while such a change is owed to a client, for the slot's whole life: a key road that
// reads it false can keep its reply as it is without calling `with_hook_composition`.
const std::atomic<bool>& capslock_composition_owed(const CapslockHookSlot& slot);

}  // namespace kavelune::coordinator::resources
