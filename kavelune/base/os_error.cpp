/*
 * Joins the system's words for an error code with its number.
 */
#include "kavelune/base/os_error.h"

#include <fmt/format.h>

namespace kavelune {

std::string system_error_text(uint32_t code) { return fmt::format("{} (os error {})", system_error_words(code), code); }

}  // namespace kavelune
