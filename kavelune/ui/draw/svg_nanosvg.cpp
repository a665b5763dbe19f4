// nanosvg's parser, compiled in this unit alone. Its arc command turns the arc's angle into a
// count of segments with a bare cast, and an arc whose radii are not numbers makes that angle
// NaN: x86 gives INT_MIN and the arc has no segment. So that the sanitizer builds do not stop on
// that report, this unit is built without the float-to-int check (draw.cmake); its memory
// accesses stay checked.
#include <cstdio>

#define SDLCALL
#define HAVE_STDIO_H 1
#define NANOSVG_IMPLEMENTATION
#define NANOSVG_ALL_COLOR_KEYWORDS
#include <nanosvg.h>
