#pragma once
// Numeric expressions ("12", "0.5", "3*4+1", "$X/2") evaluated with muParser. Names may hold
// "$". Each thread keeps its own parser, so evaluation is safe from any thread.

#include <optional>
#include <string>

namespace mathexpr {
// The value of the expression, or nullopt when it does not parse or is not finite.
std::optional<double> evaluate(const std::string& expression);
// The value, or the fallback.
double evaluateOr(const std::string& expression, double fallback);
}  // namespace mathexpr
