/*
 * Turns a system error number into the C library's text.
 */
#include "kavelune/base/os_error.h"

#include <cstring>

namespace kavelune {

std::string system_error_words(uint32_t code) { return std::strerror(static_cast<int>(code)); }

}  // namespace kavelune
