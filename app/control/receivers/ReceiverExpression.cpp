#include "app/control/receivers/ReceiverExpression.h"

#include <muParser.h>

#include <cmath>

struct ReceiverExpression::Impl {
    mu::Parser parser;
    double val = 0, min = 0, max = 1;
};

ReceiverExpression::ReceiverExpression() : impl_(std::make_unique<Impl>()) {}
ReceiverExpression::~ReceiverExpression() = default;

std::unique_ptr<ReceiverExpression> ReceiverExpression::parse(const std::string& text) {
    if (text.empty()) return nullptr;
    std::unique_ptr<ReceiverExpression> expr(new ReceiverExpression);
    Impl& impl = *expr->impl_;
    try {
        impl.parser.DefineNameChars("0123456789_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ$");
        impl.parser.DefineVar("$VAL", &impl.val);
        impl.parser.DefineVar("$MIN", &impl.min);
        impl.parser.DefineVar("$MAX", &impl.max);
        impl.parser.SetExpr(text);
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
