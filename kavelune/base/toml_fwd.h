// kavelune/base/toml_fwd.h: toml++'s forward declarations, for headers that only name its types.
#pragma once

// The same settings as kavelune/base/toml.h: whichever of the two a unit includes first fixes
// toml++'s configuration for that unit, so both must set them.
#ifndef TOML_ASSERT
#define TOML_ASSERT(expr) static_cast<void>(0)
#endif
#ifndef TOML_HEADER_ONLY
#define TOML_HEADER_ONLY 0
#endif
#include <toml++/impl/forward_declarations.h>
