#include <cstdlib>

#include "apps/service/entry.h"
#include "kavelune/platform/console.h"

int main(int argc, char** argv) {
  auto args = kavelune::platform::process_arguments(argc, argv);
  if (!args) {
    // Nothing sensible can run on arguments that cannot even be read.
    kavelune::platform::attach_parent_console();
    kavelune::platform::write_stderr("KaveluneInput: " + args.error().message + "\n");
    return 2;
  }
  std::exit(kavelune::service::run_entry(*args));
}
