/*
 * Evaluates each expression on a muParser instance that its thread builds at first use and then
 * reuses; parse errors and non-finite results both become nullopt.
 */
#include "app/foundation/additions/MathExpression.h"

#include <cmath>

#include <muParser.h>

namespace mathexpr {
namespace {
mu::Parser& threadParser() {
    thread_local mu::Parser parser = [] {
        mu::Parser p;
        p.DefineNameChars("0123456789_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ$");
        return p;
    }();
    return parser;
}
}  // namespace

std::optional<double> evaluate(const std::string& expression) {
    if (expression.empty()) return std::nullopt;
    try {
        mu::Parser& parser = threadParser();
        parser.SetExpr(expression);
        double v = parser.Eval();
        // Infinity and NaN can come back without an exception, so they are sorted out here.
        if (!std::isfinite(v)) return std::nullopt;
        return v;
    } catch (const mu::Parser::exception_type&) {
        return std::nullopt;
    }
}

double evaluateOr(const std::string& expression, double fallback) { return evaluate(expression).value_or(fallback); }
}  // namespace mathexpr
