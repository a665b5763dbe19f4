#include <cstdlib>

#include "apps/uninstall/entry.h"
#include "apps/uninstall/system.h"
#include "apps/uninstall/window.h"
#include "kavelune/base/utf8.h"
#include "kavelune/platform/console.h"

int main(int argc, char** argv) {
  auto args = kavelune::platform::process_arguments(argc, argv);
  std::vector<std::string> lossy;
  if (args) {
    lossy = std::move(*args);
  } else {
    // Options are compared after invalid parts become U+FFFD.
    for (int i = 0; i < argc; ++i) lossy.push_back(kavelune::encode_utf8(kavelune::decode_utf8(argv[i])));
  }
  kavelune::uninstall::System system = kavelune::uninstall::real_system();
  system.run_window = kavelune::uninstall::run_uninstall_ui;
  kavelune::uninstall::set_system(std::move(system));
#ifdef _WIN32
  // Natively there is no window system: the window flow builds the window and ends.
  kavelune::uninstall::set_window_host(kavelune::uninstall::run_in_platform_window);
#endif
  std::exit(kavelune::uninstall::run_entry(lossy));
}
