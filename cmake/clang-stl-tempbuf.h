// Included first in every C++ unit that clang compiles (cmake/kv.cmake, kv_own_target_options).
//
// libstdc++ 12's std::stable_sort, std::inplace_merge and std::stable_partition take their
// scratch space through its own std::get_temporary_buffer, which it marks deprecated for C++17
// and later; clang reports that use inside the library header once for every element type the
// algorithm is instantiated with, although no code of ours calls it (GCC does not). The
// warning is silenced for that one header's text only: the pragma state clang checks is the
// one where the library's call is written, so a deprecated declaration that our own code uses
// is still reported.
#pragma once
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
#include <bits/stl_tempbuf.h>
#pragma clang diagnostic pop
