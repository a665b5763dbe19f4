// kavelune/base/os_error.h: a system error code in words, for base's own system calls and below
// the platform layer's os_error_text (which adds the file operations' own codes).
#pragma once

#include <cstdint>
#include <string>

namespace kavelune {

// The system's message for the code without its trailing line break, empty when it has none:
// FormatMessage's for a Windows code on Windows, strerror's for an errno value elsewhere.
std::string system_error_words(uint32_t code);

// "<system_error_words> (os error <code>)".
std::string system_error_text(uint32_t code);

}  // namespace kavelune
