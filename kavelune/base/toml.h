// kavelune/base/toml.h: include toml++ through this header only.
#pragma once

// toml++ 3.3 asserts on some malformed documents (a lone "[" at the end, for one) that it goes on
// to report as an ordinary parse error. A file from the user must never abort the program, so the
// checks stay off in every build, not only in those with NDEBUG; every unit must see the same
// definition, which is why toml++ is included from here alone.
#ifndef TOML_ASSERT
#define TOML_ASSERT(expr) static_cast<void>(0)
#endif
// toml++ in its library mode: the parser, the formatters and the node code are compiled once,
// in kavelune/base/toml.cpp, instead of in every unit that reads or writes TOML. Like the
// assertions, every unit must see the same setting.
#ifndef TOML_HEADER_ONLY
#define TOML_HEADER_ONLY 0
#endif
#include <toml++/toml.h>
