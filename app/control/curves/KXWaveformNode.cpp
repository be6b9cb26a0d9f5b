/*
 * Computes the value of one curve segment at a time t from the node that starts it and the node
 * after it. Setters store atomics and then tell the owning curve, while evaluation reads those
 * atomics without a lock, so editing and evaluating can overlap. The expression is the exception:
 * its parser reads variables by address, so parsing and evaluating it happen under exprLock_.
 * Preview evaluation draws random and expression shapes from the lookup table, which has to be
 * refilled whenever the point or the expression changes.
 */
#include "app/control/curves/KXWaveformNode.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include <muParser.h>

#include "app/control/curves/KXWaveform.h"
#include "platform/foundation/Log.h"

namespace {
// Widths and divisors up to this size count as zero, so nothing is divided by them.
constexpr double kMinWidth = 1e-9;

double frac(double v) { return v - std::floor(v); }
// From 0 to 1, both ends included, since random() returns at most 2^31 - 1.
double nextRandom() { return static_cast<double>(::random()) / 2147483647.0; }
// a / b, or fallback when b is too small to divide by.
double safeSlope(double a, double b, double fallback = 0) { return std::fabs(b) <= kMinWidth ? fallback : a / b; }
// nullopt makes loadSnapshot keep the node's present coordinate, so a NaN or infinite entry does
// not get into the curve.
std::optional<double> finiteNumber(const Value& v) {
    if (!v.isNumber()) return std::nullopt;
    double d = v.toDouble();
    if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) return std::nullopt;  // snapshots store floats
    return d;
}
}  // namespace

// A parsed expression and the variables it is bound to.
struct KXWaveformNode::Expression {
    // The parser keeps the addresses of the three variables below, so an Expression must stay
    // where it was allocated; it is handed over by unique_ptr and not copied or moved.
    mu::Parser parser;
    double time = 0, x = 0, y = 0;
};

Ref<KXWaveformNode> KXWaveformNode::createWithWaveform(const Ref<KXWaveform>& waveform, double x, double y) {
    if (!waveform) {
        KXLog("\t\terr: %s - BAIL", "-[KXWaveformNode initWithWaveform:atPoint:]");
        return nullptr;
    }
    return makeObject<KXWaveformNode>(waveform, x, y);
}

KXWaveformNode::KXWaveformNode(const Ref<KXWaveform>& waveform, double x, double y) : waveform_(waveform) {
    x_ = x;
    y_ = y;
    randomizeLookupTable();
}

// Defined here because unique_ptr needs the complete Expression to destroy it, and the header only
// declares that type.
KXWaveformNode::~KXWaveformNode() = default;

void KXWaveformNode::prepareToBeDeleted() {
    {
        std::lock_guard lk(waveformLock_);
        waveform_.reset();
    }
    Object::prepareToBeDeleted();
}

// Hands out a strong reference and releases the lock on return, so notifyWaveform calls the curve
// without holding waveformLock_ and the curve may call back into this node.
Ref<KXWaveform> KXWaveformNode::waveform() const {
    std::lock_guard lk(waveformLock_);
    return waveform_.lock();
}

void KXWaveformNode::notifyWaveform() {
    if (Ref<KXWaveform> w = waveform()) w->nodeDidChange(this);
}

void KXWaveformNode::setPoint(double x, double y) {
    x_ = x;
    y_ = y;
    // $X and $Y are the node's point, so the table is stale once the point moves. It is refilled
    // before the curve is told, so that a redraw finds the new values.
    if (waveformType() == static_cast<int64_t>(KXWaveformNodeType::Expression)) updateEquationLookupTable();
    notifyWaveform();
}

void KXWaveformNode::setControlPoint(double cx, double cy) {
    cx_ = cx;
    cy_ = cy;
    notifyWaveform();
}

void KXWaveformNode::setUseControlPoint(bool use) {
    // Tests the old flag, so this must come before the store below. Switching on a control point
    // that is already on keeps its offset.
    if (use && !useCP_) {
        cx_ = 0.1;
        cy_ = 0.1;
    }
    useCP_ = use;
    notifyWaveform();
}

void KXWaveformNode::setWaveformType(int64_t type) {
    // The type is stored first because the table refill reached through setExprString does nothing
    // unless the type is already Expression.
    type_ = type;
    setExprString(std::string(kDefaultExpression));
    notifyWaveform();
}

std::optional<std::string> KXWaveformNode::exprString() const {
    std::lock_guard lk(exprLock_);
    return exprString_;
}

bool KXWaveformNode::hasParsedExpression() const {
    std::lock_guard lk(exprLock_);
    return expr_ != nullptr;
}

void KXWaveformNode::setExprString(const std::optional<std::string>& text) {
    if (deleted()) return;
    {
        std::lock_guard lk(exprLock_);
        // An unchanged text keeps its parser, and one that failed before is not parsed again; the
        // table is still refilled below, as loadSnapshot needs after changing the point.
        if (text != exprString_) {
            exprString_.reset();
            expr_.reset();
            if (text && *text != "$VAL") {
                exprString_ = text;
                // Built aside and moved into expr_ only after Eval succeeds, so a throw leaves
                // expr_ null while exprString_ keeps the text for the editor.
                auto e = std::make_unique<Expression>();
                try {
                    // Adds $ to the characters allowed in names; it has to precede DefineVar,
                    // which checks the variable names against this set.
                    e->parser.DefineNameChars("0123456789_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ$");
                    e->parser.DefineVar("$TIME", &e->time);
                    e->parser.DefineVar("$X", &e->x);
                    e->parser.DefineVar("$Y", &e->y);
                    e->parser.SetExpr(*text);
                    e->parser.Eval();  // parses; a syntax error or unknown name throws here
                    expr_ = std::move(e);
                } catch (const mu::Parser::exception_type&) {}
            }
        }
    }
    // Called after the block has released exprLock_, because the refill takes that same
    // non-recursive mutex.
    updateEquationLookupTable();
}

// Works on a parser and variables of its own, so it needs no node and no lock. For example, 1/$X
// is refused, since $X is 0 here.
std::optional<std::string> KXWaveformNode::expressionProblem(const std::string& text) {
    double time = 0.5, x = 0, y = 0;
    try {
        mu::Parser parser;
        parser.DefineNameChars("0123456789_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ$");
        parser.DefineVar("$TIME", &time);
        parser.DefineVar("$X", &x);
        parser.DefineVar("$Y", &y);
        parser.SetExpr(text);
        if (!std::isfinite(parser.Eval())) return std::string("the expression gives no number");
    } catch (const mu::Parser::exception_type& e) {
        return e.GetMsg();
    }
    return std::nullopt;
}

// Writes the variables shared through expr_ before evaluating, so two threads in here at once
// would mix their inputs. The result can still be infinite or NaN; interpolateToNode replaces such
// values with y.
std::optional<double> KXWaveformNode::evaluateLocked(double t, double x0, double y0) const {
    if (!expr_) return std::nullopt;
    expr_->time = t;
    expr_->x = x0;
    expr_->y = y0;
    try {
        return expr_->parser.Eval();
    } catch (const mu::Parser::exception_type&) {
        return std::nullopt;
    }
}

void KXWaveformNode::randomizeLookupTable() {
    for (auto& v : table_) v.store(nextRandom(), std::memory_order_relaxed);
}

void KXWaveformNode::updateEquationLookupTable() {
    if (waveformType() != static_cast<int64_t>(KXWaveformNodeType::Expression)) return;
    std::lock_guard lk(exprLock_);
    if (!expr_) return;
    const double x0 = x(), y0 = y();
    // Entry 0 stands for time 0 and entry 399 for time 1, wherever the node lies. An entry whose
    // evaluation throws keeps its former value.
    for (int i = 0; i < kLookupTableSize; ++i) {
        std::optional<double> v = evaluateLocked(i / double(kLookupTableSize - 1), x0, y0);
        if (v) table_[static_cast<size_t>(i)].store(*v, std::memory_order_relaxed);
    }
}

void KXWaveformNode::resetLookupTableToValue(double v) {
    for (auto& e : table_) e.store(v, std::memory_order_relaxed);
}

double KXWaveformNode::lookupValueAtIndex(int i) const {
    if (i < 0) return y();
    return table_[static_cast<size_t>(std::min(i, kLookupTableSize - 1))].load(std::memory_order_relaxed);
}

void KXWaveformNode::setLookupValueAtIndex(int i, double v) {
    if (i >= 0 && i < kLookupTableSize) table_[static_cast<size_t>(i)].store(v, std::memory_order_relaxed);
}

int KXWaveformNode::nodeLocationCompare(const KXWaveformNode* other) const {
    if (!other || deleted()) return -1;
    if (x() < other->x()) return -1;
    if (x() > other->x()) return 1;
    return 0;
}

double KXWaveformNode::interpolateToNode(const KXWaveformNode* next, double t, bool preview) const {
    double v = rawValue(next, t, preview);
    return std::isfinite(v) ? v : y();
}

double KXWaveformNode::expressionValue(double t, bool preview) const {
    if (preview) {
        double scaled = 400.0 * t;
        // Converting NaN or an out-of-range double to int is undefined, hence the test and the
        // clamp before the cast. The limit of 398 keeps i + 1 within the table; t = 0.25 gives i =
        // 100.
        int i = std::isfinite(scaled) ? static_cast<int>(std::clamp(scaled, 0.0, 398.0)) : 0;
        return lookupValueAtIndex(i) * t + lookupValueAtIndex(i + 1) * (1 - t);
    }
    std::lock_guard lk(exprLock_);
    if (!expr_) return 0.5;
    return evaluateLocked(t, x(), y()).value_or(0.5);
}

double KXWaveformNode::rawValue(const KXWaveformNode* next, double t, bool preview) const {
    const double x0 = x(), y0 = y();
    const bool U = useControlPoint();
    const double cx = controlX(), cy = controlY();
    const int64_t T = waveformType();
    // Without a next node the segment is one unit wide and flat, so D is 1.
    const double x1 = next ? next->x() : x0 + 1, y1 = next ? next->y() : y0;
    const double D = x1 - x0;

    // Hold and Expression do not divide by D, so they are answered before the width test. Type
    // numbers outside the enum, which setWaveformType accepts, leave at 0.5 before the switch
    // casts them.
    if (T == static_cast<int64_t>(KXWaveformNodeType::Hold)) return y0;
    if (T == static_cast<int64_t>(KXWaveformNodeType::Expression)) return expressionValue(t, preview);
    if (T < 0 || T > static_cast<int64_t>(KXWaveformNodeType::Expression)) return 0.5;
    if (D <= kMinWidth) return y0;  // a segment of no width (nodes stacked at one x, or out of order)

    const double u = (t - x0) / D;
    // The number of cycles in the segment. With a control point cx is the length of one cycle: D =
    // 2 and cx = 0.5 give 4. A cx near zero or negative gives 1000 cycles instead of a division.
    const double k = !U ? 1.0 : (cx < 0.0001 ? 1000.0 : D / cx);
    // The height of the swing. Without a control point it leads from y0 to its mirror image about
    // 0.5: y0 = 0.2 gives A = 0.6 and a far level of 0.8.
    const double A = U ? cy : 1 - 2 * y0;
    constexpr double pi = std::numbers::pi;

    switch (static_cast<KXWaveformNodeType>(T)) {
        case KXWaveformNodeType::Bezier: {
            if (!U) return t < x0 ? y0 : y0 + (y1 - y0) / D * (t - x0);
            const double p1x = x0 + cx, p1y = y0 + cy;
            // Both inner Bezier points coincide unless next has a control point too. Its offset is
            // then subtracted, mirroring it to the left of next, and its x is kept from falling
            // left of the first handle.
            double p2x = p1x, p2y = p1y;
            if (next && next->useControlPoint()) {
                p2x = std::max(x0 + cx, x1 - next->controlX());
                p2y = y1 - next->controlY();
            }
            // Coefficients of the cubics X(s) and Y(s), which run from this node at s = 0 to next
            // at s = 1.
            const double qx = 3 * (p1x - x0), bx = 3 * (p2x - p1x) - qx, ax = x1 - x0 - qx - bx;
            const double qy = 3 * (p1y - y0), by = 3 * (p2y - p1y) - qy, ay = y1 - y0 - qy - by;
            // Bisection for X(s) = t: 15 steps of 2^-2 ... 2^-16; the last step's move is not used.
            // Branches rather than selects: the next X then waits only for s, whose moves the
            // predictor guesses well for times close to the last ones.
            double s = 0.5, step = 0.25;
            for (int r = 2; r < 16; ++r, step *= 0.5) {
                const double X = ((ax * s + bx) * s + qx) * s + x0;
                if (X > t)
                    s -= step;
                else if (X < t)
                    s += step;
            }
            // The halvings keep s between 2^-15 and 1 - 2^-15, so a time at either end of the
            // segment gives a value close to that node's y, not exactly it.
            return ((ay * s + by) * s + qy) * s + y0;
        }
        // frac drops to 0 at the end of each cycle, so the ramp jumps back to y0 there. With y0 =
        // 0.2, no control point and u = 0.25 the value is 0.35.
        case KXWaveformNodeType::Ramp: return y0 + A * frac(k * u);
        case KXWaveformNodeType::Sine: {
            // Without a control point this is the widest swing about a y0 within 0 to 1 that stays
            // in that range: y0 = 0.7 gives 0.6, so the wave runs from 0.4 to 1.
            const double S = U ? 2 * cy : 1 - 2 * std::fabs(y0 - 0.5);
            return y0 + 0.5 * S * std::sin(2 * pi * k * u);
        }
        case KXWaveformNodeType::Cosine: {
            const double B = U ? -cy : 2 * y0 - 1;
            // The shift by pi makes the bracket 0 at the start of a cycle and 2 in its middle, so
            // the wave leaves from y0 and reaches y0 - B.
            return y0 - 0.5 * B * (std::cos(2 * pi * k * u + pi) + 1);
        }
        case KXWaveformNodeType::Square: return frac(k * u) > 0.5 ? y0 + A : y0;
        case KXWaveformNodeType::Triangle: {
            const double f = frac(k * u);
            return y0 + A * (f > 0.5 ? 2 - 2 * f : 2 * f);
        }
        case KXWaveformNodeType::Random: {
            double r1 = y0, r2 = y0;
            if (t >= x0) {
                // Preview takes neighbouring table entries, so redraws repeat the same picture: u
                // = 0.50125 gives entries 200 and 201. Live evaluation draws new numbers, so two
                // calls with the same t differ.
                if (preview) {
                    r1 = lookupValueAtIndex(static_cast<int>(std::floor(400 * u)));
                    r2 = lookupValueAtIndex(static_cast<int>(std::ceil(400 * u)));
                } else {
                    r1 = nextRandom();
                    r2 = nextRandom();
                }
            }
            if (!U) return r1;
            // With a control point the random value falls between two lines: L runs straight to
            // next, M bends through the control point. From (0, 0) to (1, 0) with offset (0.5, 1),
            // t = 0.25 gives L = 0 and M = 0.5.
            const double L = y0 + (y1 - y0) / D * (t - x0);
            const double qX = x0 + cx, qY = y0 + cy;
            const double M =
                t < qX ? y0 + safeSlope(qY - y0, qX - x0) * (t - x0) : qY + safeSlope(y1 - qY, x1 - qX) * (t - qX);
            const double w = u - std::floor(400 * u) / 400;
            const double low = std::isnan(L) ? M : std::min(L, M);
            return low + std::fabs(L - M) * (r2 * (1 - w) + r1 * w);
        }
        default: return 0.5;
    }
}

Value KXWaveformNode::createSnapshot() {
    Value snap = Value::dictionary({
        {"waveformType", Value(static_cast<long long>(waveformType()))},
        {"point.x", Value(static_cast<float>(x()))},
        {"point.y", Value(static_cast<float>(y()))},
        {"useControlPoint", Value(useControlPoint())},
        {"controlPoint.x", Value(static_cast<float>(controlX()))},
        {"controlPoint.y", Value(static_cast<float>(controlY()))},
    });
    // Text that did not parse is saved too. A missing key is meaningful, as loadSnapshot then
    // clears the expression.
    if (std::optional<std::string> e = exprString()) snap["expr"] = Value(*e);
    return snap;
}

void KXWaveformNode::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary()) return;
    // Goes first because it resets the expression to the default, which would overwrite a restored
    // one.
    if (snap["waveformType"].isNumber()) setWaveformType(snap["waveformType"].toInt());
    if (auto v = finiteNumber(snap["point.x"])) x_ = *v;
    if (auto v = finiteNumber(snap["point.y"])) y_ = *v;
    if (auto v = finiteNumber(snap["controlPoint.x"])) cx_ = *v;
    if (auto v = finiteNumber(snap["controlPoint.y"])) cy_ = *v;
    // Stored directly, since setUseControlPoint could replace the offset just loaded with (0.1,
    // 0.1).
    if (snap["useControlPoint"].isNumber()) useCP_ = snap["useControlPoint"].toBool();
    const Value& e = snap["expr"];
    // Comes last so that the table is filled from the restored type and point.
    setExprString(e.isString() ? std::optional<std::string>(e.toString()) : std::nullopt);
}
