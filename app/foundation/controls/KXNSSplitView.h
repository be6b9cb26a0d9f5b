#pragma once
// A split view with an 8-point divider drawn as a small round knob, whose divider positions
// are saved in snapshots: {"positions": [far edge of each subview, rounded down]}. Older
// snapshots carry {"statesArray": ["<ignored> <divider 0> <divider 1> ..."]}. Main thread.

#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "platform/ui/Image.h"
#include "platform/ui/SplitView.h"

class KXNSSplitView : public ui::SplitView, public KXSnapshotProtocol {
public:
    static Ref<KXNSSplitView> initWithFrame(const gfx::Rect& frame);

    static constexpr double kDividerThickness = 8;
    double dividerThickness() const { return kDividerThickness; }
    // The knob image in the square of side min(width, height) centred in the divider.
    void drawDividerInRect(gfx::Context& context, const gfx::Rect& rect) override;
    // The far edge of subview i along the split axis (skipping back over collapsed subviews;
    // 0 when all before it are collapsed): x of its right edge for side-by-side panes, the
    // distance of its lower edge from the top for stacked ones.
    double positionOfDividerAtIndex(long index) const;

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    // The class-wide knob (32 x 32), made on first use; nullptr when it could not be made.
    static Ref<ui::Image> dividerKnob();

protected:
    explicit KXNSSplitView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;
};
