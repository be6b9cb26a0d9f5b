/*
 * Draws the inspector panes and supplies a format view with the same font, fill and table colours,
 * all read from one shared colour dictionary. The redraw notification makes the views draw again
 * with its current contents. A copy or paste flash is a tint over the finished pane: a setter
 * raises a flag and marks the view for display, drawFlash paints the tint and asks the inspector
 * for a refresh, and that refresh lowers the flag, which draws the pane once more without it. A
 * variant of the pane adds red while the hardware learn flag is on.
 */
#include "app/foundation/inspectors/InspectorObjectView.h"

#include "app/foundation/chains/ObjectChainObject.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

namespace {
using keyedarchive::colorValue;

// Dictionary and manager are kept as a pair because the manager works on this very dictionary, the
// one the views read.
struct InspectorFamily {
    Ref<ColorDict> dict;
    Ref<ThemeColorManager> manager;
};

InspectorFamily& inspectorFamily() {
    // Built on the first call and, as a function-local static, just once even when several threads
    // arrive together. The dictionary has to come first, since the manager is given it.
    static InspectorFamily family = [] {
        InspectorFamily f;
        f.dict = colorfamily::makeFamilyDict(InspectorObjectView::defaultInspectorColors(), "inspectorObjectColorDict");
        // The layout names the interface registered for the colour editor and the notification
        // that the views in this code observe for redrawing.
        f.manager = ThemeColorManager::initWithLayout(
            ThemeColorManager::elementFamilyLayout("InspectorObjectColorManager", kRedrawInspectorsNotification, true),
            f.dict);
        return f;
    }();
    return family;
}
}  // namespace

// The keys must match those the getters look up, such as fill, textLabelAttribs and tableAttribs.
// The table is a nested dictionary with a fill of its own, darker (0.456522) than the pane's
// (0.554348).
Value InspectorObjectView::defaultInspectorColors() {
    const std::string font = "Bitstream Vera Sans";
    auto black = ui::Color::blackColor();
    Value table = Value::dictionary({{"fill", colorValue(ui::Color::white(0.456522))},
                                     {"frame", colorValue(black)},
                                     {"selection", colorValue(ui::Color::deviceRGB(0.956481, 0.705699, 0.173892))},
                                     {"textAttribs", colorfamily::textAttribs(black, font, 10)}});
    return Value::dictionary({{"titleBar", colorValue(black)},
                              {"fill", colorValue(ui::Color::white(0.554348))},
                              {"expand", colorValue(ui::Color::white(0.302419))},
                              {"resize", colorValue(ui::Color::white(0.299992))},
                              {"titleBarFontAttribs", colorfamily::textAttribs(ui::Color::whiteColor(), font, 11)},
                              {"textLabelAttribs", colorfamily::textAttribs(black, font, 10)},
                              {"tableAttribs", table}});
}

Ref<ColorDict> InspectorObjectView::_inspectorObjectColorDict() { return inspectorFamily().dict; }
Ref<ThemeColorManager> InspectorObjectView::_inspectorObjectColorManager() { return inspectorFamily().manager; }

Ref<InspectorObjectView> InspectorObjectView::initWithFrame(const gfx::Rect& frame) {
    return makeView<InspectorObjectView>(frame);
}

void InspectorObjectView::generalInit() {
    ObjectChainObjectView::generalInit();
    // Both flags start low, so the first drawing shows no flash.
    needsCopyFlashRedraw_ = needsPasteFlashRedraw_ = false;
    observe(kRedrawInspectorsNotification);
}

void InspectorObjectView::awakeFromNib() { ObjectChainObjectView::awakeFromNib(); }

// Gives nullopt, with a log line, when the dictionary yields no text attributes under the key, so
// callers have to handle a missing value.
std::optional<TextAttribs> InspectorObjectView::textLabelAttribs() {
    auto attribs = _inspectorObjectColorDict()->textAttribsAt({"textLabelAttribs"});
    if (!attribs) KXLog("\terr: returning nil fontAttribs! 2 %s", "-[InspectorObjectView textLabelAttribs]");
    return attribs;
}

// Lowering the flag needs a redraw just as raising it does, or the tint would stay on screen. A
// pane without an object ignores the call: the refresh that ends a flash is requested through that
// object.
void InspectorObjectView::setNeedsCopyFlashRedraw(bool flag) {
    if (deleted() || !object()) return;
    needsCopyFlashRedraw_ = flag;
    setNeedsDisplay(true);
}

void InspectorObjectView::setNeedsPasteFlashRedraw(bool flag) {
    if (deleted() || !object()) return;
    needsPasteFlashRedraw_ = flag;
    setNeedsDisplay(true);
}

// Copy wins when both flags are up. Half-opaque white lightens and half-opaque black darkens: over
// the default fill of about 0.55, copy gives about 0.78 and paste about 0.28.
void InspectorObjectView::drawFlash(const gfx::Rect& dirty, gfx::Context& ctx) {
    std::optional<ui::Color> tint;
    if (needsCopyFlashRedraw_)
        tint = ui::Color::white(1, 0.5);
    else if (needsPasteFlashRedraw_)
        tint = ui::Color::white(0, 0.5);
    // Leaving here without a tint also stops the cycle; otherwise each drawing would request a
    // refresh.
    if (!tint) return;
    // The pane is filled opaquely, so a plain blend tints only what is drawn.
    ctx.saveGState();
    // The fill colour is set inside a saved graphics state, so it doesn't carry over into later
    // drawing.
    ctx.setFillColor(*tint);
    ctx.fillRect(dirty);
    ctx.restoreGState();
    // Requested once the tint is painted. The refresh lowers whichever flags are up, and the
    // drawing that follows returns above.
    if (auto inspector = std::dynamic_pointer_cast<InspectorObject>(object())) inspector->setNeedsRefresh();
}

void InspectorObjectView::drawRect(const gfx::Rect& dirty, gfx::Context& ctx) {
    // The base paints the pane first, because the tint has to lie over the finished content.
    ObjectChainObjectView::drawRect(dirty, ctx);
    if (!deleted()) drawFlash(dirty, ctx);
}

Ref<InspectorObjectViewHLAware> InspectorObjectViewHLAware::initWithFrame(const gfx::Rect& frame) {
    return makeView<InspectorObjectViewHLAware>(frame);
}

void InspectorObjectViewHLAware::generalInit() {
    InspectorObjectView::generalInit();
    // The flag may change on any thread; observe() queues the redraw to the main thread.
    observe(kHardwareLearnFlagChangedNotification);
}

void InspectorObjectViewHLAware::drawRect(const gfx::Rect& dirty, gfx::Context& ctx) {
    InspectorObjectView::drawRect(dirty, ctx);
    // The flag is read at drawing time, so switching it off takes no more than a redraw to remove
    // the red.
    if (deleted() || !appservices::hardwareLearnFlag()) return;
    ctx.saveGState();
    // Plus adds the colours instead of covering what is there: red over a grey of 0.55 gives (1,
    // 0.55, 0.55), and black text turns red, so the pane stays readable where its colours differ
    // in green or blue.
    ctx.setBlendMode(gfx::BlendMode::Plus);
    ctx.setFillColor(ui::Color::redColor());
    ctx.fillRect(dirty);
    ctx.restoreGState();
}

Ref<InspectorFormatView> InspectorFormatView::initWithFrame(const gfx::Rect& frame) {
    auto view = makeObject<InspectorFormatView>(frame);
    // The observer and the queued block hold the view weakly, so neither keeps it alive, and a
    // redraw that arrives after its end does nothing.
    WeakRef<InspectorFormatView> weak = view;
    view->observer_ = NotificationCenter::defaultCenter().addObserver(kRedrawInspectorsNotification, nullptr,
                                                                      [weak](const Notification&) {
                                                                          dispatch::asyncMainOrNow([weak] {
                                                                              if (auto self = weak.lock())
                                                                                  self->redrawNotification();
                                                                          });
                                                                      });
    return view;
}

void InspectorFormatView::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // The observer goes before the base teardown, so later notifications no longer reach this
    // view. A repeated call returns above.
    if (observer_) NotificationCenter::defaultCenter().removeObserver(observer_);
    observer_.reset();
    ui::View::prepareToBeDeleted();
}

void InspectorFormatView::redrawNotification() {
    if (InspectorObjectView::_inspectorObjectColorDict()) views::formatSupplierMayHaveChanged(this);
    setNeedsDisplay(true);
}

std::optional<TextAttribs> InspectorFormatView::textLabelAttribs() {
    auto attribs = InspectorObjectView::_inspectorObjectColorDict()->textAttribsAt({"textLabelAttribs"});
    if (!attribs) KXLog("\terr: returning nil fontAttribs! 1");
    return attribs;
}

// Read anew on each call and not stored in the view, so a changed theme colour is picked up at the
// next request. This is the pane's fill, not the one nested in tableAttribs.
std::optional<ui::Color> InspectorFormatView::bgColor() {
    return InspectorObjectView::_inspectorObjectColorDict()->colorAt({"fill"});
}

std::optional<TableAttribs> InspectorFormatView::tableAttribs() {
    return InspectorObjectView::_inspectorObjectColorDict()->tableAttribsAt({"tableAttribs"});
}
