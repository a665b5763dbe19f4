#include "apps/service/service.h"

namespace kavelune::service {

// The subsystems that exist in this build join here as they arrive; an empty seam is skipped
// with its log line.
ServiceSeams built_in_seams() { return {}; }

}  // namespace kavelune::service
