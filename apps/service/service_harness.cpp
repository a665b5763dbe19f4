// kv_service_harness: the service with a stand-in core that echoes keys and asks for a restart
// on any menu action, so the tests can drive the whole start-up and a restart over the real
// pipes whatever core this build has.
#include <memory>

#include "apps/service/entry.h"
#include "apps/service/lifecycle.h"
#include "apps/service/service.h"
#include "kavelune/bridge/transport_testing.h"
#include "kavelune/platform/console.h"

namespace {

class StandInCore final : public kavelune::bridge::testing::EchoHandler {
 public:
  void handle_menu_action_id(uint32_t) override { kavelune::service::request_restart(); }
};

}  // namespace

int main(int argc, char** argv) {
  auto args = kavelune::platform::process_arguments(argc, argv);
  if (!args) return 2;
  auto seams = kavelune::service::built_in_seams();
  seams.make_core = [](kavelune::service::CoreInputs) -> kavelune::Result<kavelune::service::Core> {
    return kavelune::service::Core{.handler = std::make_shared<StandInCore>()};
  };
  kavelune::service::run_service(kavelune::service::decide_entry(*args).restarted, std::move(seams));
}
