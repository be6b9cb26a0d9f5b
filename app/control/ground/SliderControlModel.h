#pragma once
// The slider control of a numeric filter's element view: a value in 0..1 shown in a display
// range, with marks, a fill origin and an action. The filters read it as doubleValue (0..1)
// or rangedValue (display range). Its snapshot holds the value; loading one sets the value
// with output, so the action fires. Safe to read from any thread. A floor with item models
// derives from it to stand an item slider behind the same calls.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "platform/foundation/Object.h"

class SliderControlModel : public Object, public KXSnapshotProtocol {
    friend struct ::ObjectFactory;

public:
    using Action = std::function<void(SliderControlModel& sender)>;

    // A slider over the display range [minRange, maxRange] set to the ranged value.
    static Ref<SliderControlModel> make(double minRange, double maxRange, double rangedValue);

    void prepareToBeDeleted() override;

    // 0 once deleted.
    virtual double doubleValue() const;
    virtual double rangedValue() const;
    // The value limited to 0..1 (non-finite values are ignored); output fires the action.
    virtual void setDoubleValue(double value, bool output);
    virtual void setRangedValue(double ranged, bool output);
    double minRange() const { return min_; }
    double maxRange() const { return max_; }

    virtual void createMarkWithRangedValue(double ranged);
    virtual std::vector<double> markValues() const;
    virtual double fillValue() const;
    virtual void setFillValue(double normalized);

    virtual void setAction(Action action);
    virtual std::string uiItemDescription() const;
    virtual void setUIItemDescription(const std::string& text);

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

protected:
    SliderControlModel(double minRange, double maxRange) : min_(minRange), max_(maxRange) {}

private:
    const double min_, max_;
    mutable std::mutex lock_;
    double value_ = 0;
    double fill_ = 0;
    std::vector<double> marks_;
    Action action_;
    std::string description_;
};
