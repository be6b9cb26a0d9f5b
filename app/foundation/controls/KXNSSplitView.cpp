/*
 * Draws the divider of a split view as a shared round knob and turns the divider positions into a
 * snapshot and back. Saving asks positionOfDividerAtIndex for each subview; loading passes every
 * usable number to setPositionOfDividerAtIndex in index order, from either of two snapshot forms.
 */
#include "app/foundation/controls/KXNSSplitView.h"

#include <cmath>
#include <mutex>

#include "app/foundation/additions/MathExpression.h"
#include "app/foundation/additions/StringAdditions.h"
#include "platform/foundation/Log.h"
#include "platform/ui/gfx/Context.h"

namespace {
Ref<ui::Image> makeKnob() {
    Ref<ui::Image> big = ui::Image::make(128, 128);
    if (!big) {
        KXLog("\t\terr: bigRep nil in %s", "+[KXNSSplitView initialize]");
        return nullptr;
    }
    {
        // The context lives in its own scope, so it is gone before the image is scaled. The light
        // oval sits 20 lower than the clipped dark one and leaves a dark crescent along the top.
        // Only the inner half of the 8-wide outline survives the clip, about 1 point after scaling
        // to a quarter.
        auto context = gfx::Context::forImage(big);
        const ui::Color dark = ui::Color::darkGrayColor(), light = ui::Color::lightGrayColor();
        const gfx::Rect oval(14, 14, 100, 100);
        context->saveGState();
        context->addEllipse(oval);
        context->clip();
        context->setFillColor(dark);
        context->fillRect(gfx::Rect(0, 0, 128, 128));
        context->setFillColor(light);
        context->fillEllipse(gfx::Rect(14, -6, 100, 100));
        context->setStrokeColor(dark);
        context->setLineWidth(8);
        context->strokeEllipse(oval);
        context->restoreGState();
    }
    Ref<ui::Image> small = big->scaledTo(32, 32);
    if (!small) KXLog("\t\terr: smallRep nil in %s", "+[KXNSSplitView initialize]");
    return small;
}
// Stored positions come from files: only finite ones, within any screen's reach.
bool usablePosition(double position) { return std::isfinite(position) && std::fabs(position) < 1e7; }
}  // namespace

Ref<ui::Image> KXNSSplitView::dividerKnob() {
    static std::once_flag once;
    static Ref<ui::Image> knob;
    // Runs once even with several callers; a failed attempt is kept as nullptr and not repeated,
    // so drawDividerInRect has to test for it.
    std::call_once(once, [] { knob = makeKnob(); });
    return knob;
}

Ref<KXNSSplitView> KXNSSplitView::initWithFrame(const gfx::Rect& frame) { return makeObject<KXNSSplitView>(frame); }

KXNSSplitView::KXNSSplitView(const gfx::Rect& frame) : ui::SplitView(frame) {
    setDividerThickness(kDividerThickness);
    dividerKnob();
}

void KXNSSplitView::drawDividerInRect(gfx::Context& context, const gfx::Rect& rect) {
    Ref<ui::Image> knob = dividerKnob();
    if (!knob) return;
    const double side = std::min(rect.width(), rect.height());
    context.drawImage(*knob, gfx::Rect(rect.midX() - side / 2, rect.midY() - side / 2, side, side));
}

double KXNSSplitView::positionOfDividerAtIndex(long index) const {
    const auto& panes = subviews();
    // An index past the last pane is clamped to it, while a negative index or a view without panes
    // gives 0.
    long i = std::min(index, static_cast<long>(panes.size()) - 1);
    while (i >= 0 && isSubviewCollapsed(panes[size_t(i)].get())) --i;
    if (i < 0) return 0;
    const gfx::Rect f = panes[size_t(i)]->frame();
    return isVertical() ? f.maxX() : bounds().height() - f.minY();
}

Value KXNSSplitView::createSnapshot() {
    Value snap = Value::dictionary();
    const long count = static_cast<long>(subviews().size());
    // Writes one entry per subview, the last being the far edge of the last pane. An edge at 150.7
    // is saved as 150.
    for (long i = 0; i < count; ++i) snap["positions"].push_back(Value(float(std::floor(positionOfDividerAtIndex(i)))));
    return snap;
}

void KXNSSplitView::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary()) return;
    if (const Value::Array* positions = snap["positions"].arrayPtr()) {
        for (size_t i = 0; i < positions->size(); ++i) {
            const Value& entry = (*positions)[i];
            const float position = float(entry.toDouble());
            // An unusable entry is skipped but still counts, so the entries after it keep their
            // own dividers.
            if (entry.isNumber() && usablePosition(position)) setPositionOfDividerAtIndex(position, long(i));
        }
        return;
    }
    const Value& states = snap["statesArray"];
    if (!states.isArray() || !states.at(0).isString()) return;
    const std::vector<std::string> items = strings::componentsSeparatedByRegex(states.at(0).asString(), " ");
    // Item 0 is passed over, hence k - 1: "x 120 340" puts divider 0 at 120 and divider 1 at 340.
    // Items that do not evaluate to a number leave their divider alone.
    for (size_t k = 1; k < items.size(); ++k) {
        auto position = mathexpr::evaluate(items[k]);
        if (position && usablePosition(float(*position))) setPositionOfDividerAtIndex(float(*position), long(k - 1));
    }
}
