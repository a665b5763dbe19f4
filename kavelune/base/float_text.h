// kavelune/base/float_text.h: a double as messages, files and results show it.
#pragma once

#include <cstdint>
#include <string>

namespace kavelune {

enum class FloatForm {
  // Never an exponent: 1e20 is "100000000000000000000.0", 1e23 its exact
  // "99999999999999991611392.0".
  fixed,
  general,         // an exponent from 1e16 up and below 1e-4: "1e+20", "1e-07"
  short_exponent,  // as general, the exponent without "+" and leading zeros: "1e20", "1e-7"
  // As general, but NaN as fmt prints it, "nan" or "-nan": the manifest's and the request's
  // readers have always written it so.
  general_lowercase_nan,
  // As a TOML file writes a float: the shorter of the fixed and the exponent form ("1e+05",
  // "123456.0", "1e-04"), every NaN as "nan".
  toml,
  // As fixed, but a whole number without ".0" and -0 as "0": how the command bar prints a number.
  plain,
  // Fixed with at most `decimal_places` digits after the point (rounded as printf rounds), its
  // trailing zeros and a bare point dropped, -0 as "0"; a whole number, and every number when
  // there are no places, as an integer rounded halves away from zero, from 2^63 up its shortest
  // digits padded with zeros (1e23 is a 1 and 23 zeros): quick input's results.
  rounded,
};

// The shortest digits that read back to the same double, ".0" after a whole number written
// without an exponent (but in the plain and rounded forms); "NaN", "inf" and "-inf" for the
// values that have no digits. Only the rounded form reads `decimal_places`, and writes each of
// them before it drops the zeros: its caller bounds them.
std::string float_text(double value, FloatForm form, uint32_t decimal_places = 0);

}  // namespace kavelune
