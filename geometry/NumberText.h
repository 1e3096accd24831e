#pragma once
// How the kit writes a number into text: the shortest form that reads back to the same double,
// in plain notation for exponents -5 … 14 and as "1.5E+15" / "1E-06" outside; "Infinity",
// "-Infinity" and "NaN" for the non-finite values.
#include <string>

namespace Net3dBool {

std::string NumberText(double value);

}  // namespace Net3dBool
