// toml++'s compiled part, once for the whole program (see kavelune/base/toml.h).
#define TOML_IMPLEMENTATION
#include "kavelune/base/toml.h"
