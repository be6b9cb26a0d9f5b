#pragma once
// A receiver's maths expression, parsed once and evaluated with the substitutions $VAL, $MIN
// and $MAX (the parser's default functions and constants are available). Not thread-safe:
// the owner evaluates it under its own lock.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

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

// An expression a user switches on and off: its text, its flag and its parse under one lock.
// "$VAL" alone is the identity and is stored as no text; a text that does not parse is kept
// but applies nothing.
class ExpressionSetting {
public:
    bool flag() const;
    bool setFlag(bool flag);  // false when the flag stays the same
    std::string text() const;
    bool setText(const std::string& text);  // false when the stored text stays the same
    // The result when the flag is on and the text parses and evaluates; nullopt otherwise.
    std::optional<double> apply(double val, double min, double max);
    // The parsed expression while the flag is on, else nullptr. Whoever evaluates it outside
    // apply() serialises those evaluations itself and calls no apply() on this setting.
    std::shared_ptr<ReceiverExpression> active() const;
    // Sets "exprF" when on and "expr" when there is a text.
    void addToSnapshot(Value& snap) const;

private:
    mutable std::mutex lock_;
    bool flag_ = false;
    std::string text_;
    std::shared_ptr<ReceiverExpression> expr_;
};
