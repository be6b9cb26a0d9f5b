#pragma once
// A receiver's maths expression, parsed once and evaluated with the substitutions $VAL, $MIN
// and $MAX (the parser's default functions and constants are available). Not thread-safe:
// the owner evaluates it under its own lock.

#include <memory>
#include <optional>
#include <string>

class ReceiverExpression {
public:
    // nullptr when the text does not parse (or uses other variables).
    static std::unique_ptr<ReceiverExpression> parse(const std::string& text);
    ~ReceiverExpression();

    // The result, or nullopt when the evaluation fails or is not a finite number.
    std::optional<double> evaluate(double val, double min, double max);

private:
    ReceiverExpression();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
