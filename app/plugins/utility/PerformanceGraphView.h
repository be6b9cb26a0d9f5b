#pragma once
// The performance panel's graphs: one row per timing key ("Canvas" first, then the layers by
// name), each with the key's name and newest times and a bar per sample of the shown time,
// scaled so that the frame interval is the row's height line; a bar over the interval is red,
// within it green. Main thread.

#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/ui/View.h"

class Performance;

class PerformanceGraphView : public ui::View {
    friend struct ::ObjectFactory;

public:
    static constexpr double kRowHeight = 40;
    static constexpr double kLabelWidth = 120;
    static Ref<PerformanceGraphView> initWithFrame(const gfx::Rect& frame);
    void setPlugin(const Ref<Performance>& plugin) { plugin_ = plugin; }

    // The keys in row order, and a key's row rectangle in the view (empty when not shown).
    std::vector<std::string> rowKeys() const;
    gfx::Rect rowRect(const std::string& key) const;
    // Where the bar of a key's newest sample stands, in the view.
    gfx::Rect newestBarRect(const std::string& key) const;
    // The text of a row: "name  total 1.23 ms / 16.67 ms".
    std::string rowText(const std::string& key) const;

    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;

protected:
    explicit PerformanceGraphView(const gfx::Rect& frame) : ui::View(frame) {}

private:
    double rowTop(size_t index) const;
    WeakRef<Performance> plugin_;
};
