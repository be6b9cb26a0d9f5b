/*
 * Wraps a muParser expression whose three variables are bound to fields beside the parser, so an
 * evaluation writes the fields and runs the text parsed earlier. ExpressionSetting adds a switch
 * and the stored text, and parses again only when that text changes.
 */
#include "app/control/receivers/ReceiverExpression.h"

#include <muParser.h>

#include <cmath>

struct ReceiverExpression::Impl {
    mu::Parser parser;
    double val = 0, min = 0, max = 1;
};

ReceiverExpression::ReceiverExpression() : impl_(std::make_unique<Impl>()) {}
// Defined here because Impl is a complete type only in this file.
ReceiverExpression::~ReceiverExpression() = default;

std::unique_ptr<ReceiverExpression> ReceiverExpression::parse(const std::string& text) {
    if (text.empty()) return nullptr;
    std::unique_ptr<ReceiverExpression> expr(new ReceiverExpression);
    Impl& impl = *expr->impl_;
    try {
        // The list must contain "$", or the variable names below would be refused.
        impl.parser.DefineNameChars("0123456789_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ$");
        // The parser keeps these addresses; they stay valid because Impl lives on the heap and
        // does not move with its owner.
        impl.parser.DefineVar("$VAL", &impl.val);
        impl.parser.DefineVar("$MIN", &impl.min);
        impl.parser.DefineVar("$MAX", &impl.max);
        impl.parser.SetExpr(text);
        // The result is dropped: only an exception rejects the text, not an infinite value at the
        // starting 0, 0 and 1.
        impl.parser.Eval();  // reports syntax errors and unknown names now
    } catch (const mu::Parser::exception_type&) {
        return nullptr;
    }
    return expr;
}

std::optional<double> ReceiverExpression::evaluate(double val, double min, double max) {
    impl_->val = val;
    impl_->min = min;
    impl_->max = max;
    try {
        double result = impl_->parser.Eval();
        if (!std::isfinite(result)) return std::nullopt;
        return result;
    } catch (const mu::Parser::exception_type&) {
        return std::nullopt;
    }
}

bool ExpressionSetting::flag() const {
    std::lock_guard lk(lock_);
    return flag_;
}

bool ExpressionSetting::setFlag(bool flag) {
    std::lock_guard lk(lock_);
    if (flag_ == flag) return false;
    flag_ = flag;
    return true;
}

std::string ExpressionSetting::text() const {
    std::lock_guard lk(lock_);
    return text_;
}

bool ExpressionSetting::setText(const std::string& text) {
    // Comparing the stored form means that setting "$VAL" over an empty text counts as no change.
    std::string stored = text == "$VAL" ? std::string() : text;
    std::lock_guard lk(lock_);
    if (stored == text_) return false;
    text_ = std::move(stored);
    // Replaces the pointer only; a caller still holding the earlier parse from active() keeps it
    // alive.
    expr_ = text_.empty() ? nullptr : ReceiverExpression::parse(text_);
    return true;
}

std::optional<double> ExpressionSetting::apply(double val, double min, double max) {
    std::lock_guard lk(lock_);
    if (!flag_ || !expr_) return std::nullopt;
    return expr_->evaluate(val, min, max);
}

std::shared_ptr<ReceiverExpression> ExpressionSetting::active() const {
    std::lock_guard lk(lock_);
    return flag_ ? expr_ : nullptr;
}

void ExpressionSetting::addToSnapshot(Value& snap) const {
    std::lock_guard lk(lock_);
    if (flag_) snap.set("exprF", true);
    if (!text_.empty()) snap.set("expr", text_);
}
