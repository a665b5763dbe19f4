// kavelune/coordinator/resources/ui_settings.h: the settings of the candidate window, tips and
// toolbar that the UI thread keeps itself, pushed in one fixed order after start-up and after
// every reload. The UI thread never reads the configuration.
#pragma once

#include <cstdint>

#include "kavelune/config/config.h"

namespace kavelune::coordinator {
class Coordinator;
}

namespace kavelune::coordinator::resources {

// `ui.candidate.min_rows` capped at the page size (a page size of 0 counting as 1); 0 stays 0.
uint32_t min_row_count(const config::Config& config);

void apply_ui_config(Coordinator& c);

}  // namespace kavelune::coordinator::resources
