// kavelune/coordinator/resources/system_keys.h: what the core types into the system itself:
// the key injector it was given (or the system's), and the Caps Lock press that switches the
// capital lock off together with a change of the input mode.
#pragma once

#include <memory>

namespace kavelune::keys {
class KeyInjector;
}
namespace kavelune::coordinator {
class Coordinator;
struct KeyTurn;
}

namespace kavelune::coordinator::resources {

std::shared_ptr<const keys::KeyInjector> key_injector(Coordinator& c);

// With input.capslock.cancel_on_mode_switch set and Caps Lock believed on: one Caps Lock press,
// at most one per 0.3 s; true when it was sent (the Caps Lock mirror is then cleared). As the
// snapshot of `key` says, the switch's record: a key's (its section taken over) or one made for
// the switch.
bool cancel_on_mode_switch(Coordinator& c, KeyTurn& key);

}  // namespace kavelune::coordinator::resources
