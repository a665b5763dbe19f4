// kavelune/base/float_text.h: a double as error messages show it.
#pragma once

#include <string>

namespace kavelune {

enum class FloatForm {
  fixed,           // never an exponent: 1e20 is "100000000000000000000.0"
  general,         // an exponent from 1e16 up and below 1e-4: "1e+20", "1e-07"
  short_exponent,  // as general, the exponent without "+" and leading zeros: "1e20", "1e-7"
  // As general, but NaN as fmt prints it, "nan" or "-nan": the manifest's and the request's
  // readers have always written it so.
  general_lowercase_nan,
};

// The shortest digits that read back to the same double, ".0" after a whole number written
// without an exponent; "NaN", "inf" and "-inf" for the values that have no digits.
std::string float_text(double value, FloatForm form);

}  // namespace kavelune
