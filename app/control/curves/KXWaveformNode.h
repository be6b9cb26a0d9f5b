#pragma once
// One node of a curve (KXWaveform): a point (x time, y value), an optional control point held as
// an offset from the point, the shape of the segment the node starts, an optional expression with
// "$TIME", "$X" and "$Y", and a table of 400 values that the random and expression shapes draw
// from while the curve is previewed (drawn). Coordinates are plain values any thread may read;
// the expression is guarded by its own lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "platform/foundation/Object.h"

class KXWaveform;

// Segment shapes (the node's stored "waveformType").
enum class KXWaveformNodeType : int64_t {
    Bezier = 0,  // straight line; cubic Bezier with the control point
    Hold = 1,
    Ramp = 2,
    Sine = 3,
    Cosine = 4,
    Square = 5,
    Triangle = 6,
    Random = 7,
    Expression = 8,
};

class KXWaveformNode : public Object, public KXSnapshotProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr int kLookupTableSize = 400;
    static constexpr const char* kDefaultExpression = "($TIME - $X) + $Y";

    // nullptr (with a log line) without a curve.
    static Ref<KXWaveformNode> createWithWaveform(const Ref<KXWaveform>& waveform, double x, double y);
    ~KXWaveformNode() override;

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void prepareToBeDeleted() override;
    bool deleted() const { return objectDeleted(); }

    double x() const { return x_.load(std::memory_order_relaxed); }
    double y() const { return y_.load(std::memory_order_relaxed); }
    void setPoint(double x, double y);
    double controlX() const { return cx_.load(std::memory_order_relaxed); }
    double controlY() const { return cy_.load(std::memory_order_relaxed); }
    void setControlPoint(double cx, double cy);
    bool useControlPoint() const { return useCP_.load(std::memory_order_relaxed); }
    // Turning it on from off starts the control point at (0.1, 0.1).
    void setUseControlPoint(bool use);
    int64_t waveformType() const { return type_.load(std::memory_order_relaxed); }
    // Also resets the expression to the default.
    void setWaveformType(int64_t type);
    std::optional<std::string> exprString() const;
    // nullopt or "$VAL" clears the expression; a text that does not parse is kept without expression.
    void setExprString(const std::optional<std::string>& text);
    bool hasParsedExpression() const;
    // Why an expression cannot serve a node: it does not parse, or it gives no finite number
    // with $TIME 0.5, $X 0 and $Y 0. nullopt for a usable one.
    static std::optional<std::string> expressionProblem(const std::string& text);
    Ref<KXWaveform> waveform() const;

    void randomizeLookupTable();
    void updateEquationLookupTable();
    void resetLookupTableToValue(double v);
    // Entry i; entry 399 past the end, the node's y before the start.
    double lookupValueAtIndex(int i) const;
    void setLookupValueAtIndex(int i, double v);

    // -1 ascending (also against nullptr or from a deleted node), 0 same x, 1 descending.
    int nodeLocationCompare(const KXWaveformNode* other) const;

    // The value of the segment from this node towards next (nullptr: a virtual node one unit to
    // the right at this node's height) at time t. Preview draws random and expression values
    // from the table. Always finite: a segment of no width and any non-finite result give y.
    double interpolateToNode(const KXWaveformNode* next, double t, bool preview = false) const;

protected:
    KXWaveformNode(const Ref<KXWaveform>& waveform, double x, double y);

private:
    struct Expression;
    void notifyWaveform();
    double rawValue(const KXWaveformNode* next, double t, bool preview) const;
    double expressionValue(double t, bool preview) const;
    // Under exprLock_.
    std::optional<double> evaluateLocked(double t, double x0, double y0) const;

    // Cleared by a removal on one thread while others read it.
    mutable std::mutex waveformLock_;
    WeakRef<KXWaveform> waveform_;
    std::atomic<int64_t> type_{0};
    std::atomic<double> x_{0}, y_{0}, cx_{0}, cy_{0};
    std::atomic<bool> useCP_{false};

    mutable std::mutex exprLock_;
    std::optional<std::string> exprString_;
    std::unique_ptr<Expression> expr_;

    std::array<std::atomic<double>, kLookupTableSize> table_{};
};
