// kavelune/coordinator/resource_seam.h: the steps of the resources layer (resources/) that the
// core runs at fixed points of its own: loading what it holds while it is built, the reply owed
// after a Caps Lock action, and the steps of a mode or scheme switch from the menu. The assembly
// (`make_coordinator`) installs the resources layer's; the methods here are the neutral forms, what
// a core built without it does.
//
// None is called with the input mutex held, except by a key's record that holds its section (the
// switch's Caps Lock cancel): each may take it, for such a key through its record.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kavelune/bridge/key_action.h"

namespace kavelune::engine {
class EngineManager;
}

namespace kavelune::coordinator {

class Coordinator;
struct ConfigBundle;
struct CoordinatorParts;
struct CoreResources;
struct KeyTurn;

class ResourceSeam {
 public:
  virtual ~ResourceSeam() = default;
  // While the core is built, after its engines and compiled settings (the parts' configuration
  // is still there). Neutral: nothing loaded, only the folders are known.
  virtual std::shared_ptr<CoreResources> load(const CoordinatorParts& parts, engine::EngineManager& engines);
  // Right after `load`, before the rest of the core is set up: what the resources put into the
  // core's seams. Neutral: nothing.
  virtual void install(Coordinator&) {}
  // The reply to the client's key of `key`, at the end of its road (in the key's section while it
  // still holds it). Neutral: the reply as it is.
  virtual bridge::KeyAction with_hook_composition(Coordinator&, KeyTurn&, bridge::KeyAction reply) { return reply; }
  // Before a Chinese/English switch: true when it switched the Caps Lock off, as the snapshot of
  // `key` (the switch's record) says. Neutral: false.
  virtual bool cancel_on_mode_switch(Coordinator&, KeyTurn& key) {
    (void)key;
    return false;
  }
  // The menu's Chinese/English toggle, its committed text sent to the focused client; the status
  // it showed. Neutral: nothing (the core's own toggle needs the learning seams, which only the
  // assembly brings).
  virtual std::optional<bridge::StatusUpdateData> toggle_mode_delivering(Coordinator&) { return std::nullopt; }
  // What follows a scheme switch: remounts, reset of the input, status, the saved setting; the
  // status it showed. Neutral: nothing.
  virtual std::optional<bridge::StatusUpdateData> activate_schema(Coordinator&, const std::string& id,
                                                                  std::string_view reason) {
    (void)id;
    (void)reason;
    return std::nullopt;
  }
  // Saves the simplified-to-traditional switch the caller has flipped. Neutral: not saved.
  virtual void toggle_s2t(Coordinator&, bool enabled) { (void)enabled; }
};

}  // namespace kavelune::coordinator
