/*
 * Lays out, draws and drags the tabs of one window. updateSprites measures the panel titles, has
 * layoutTabs place them and gives each sprite two rectangles: the visible one as its own, the full
 * one as text in userInfo, which drawTab reads back. tabAction selects on a press and hands a long
 * enough drag to startDrag, which puts the panel's index on the drag pasteboard. The strip under
 * the pointer tracks dropIndex_ in draggingEntered and moves the panel in concludeDragOperation;
 * if nobody takes the drop, dragEndedAtPoint reads the same index and opens a new window.
 */
#include "app/foundation/windows/DragTabDestView.h"

#include <cmath>

#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/ColorFamily.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/windows/DragTabViewController.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/foundation/windows/DragTabWindowContentView.h"
#include "app/foundation/windows/WindowGeometry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "platform/uitoolbox/KXSprite.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
using Panel = Ref<DragTabViewController>;
using Tabs = std::vector<DragTabPlaceholder>;

double itrunc(double v) { return std::trunc(v); }

// Right edge minus left edge of the tabs' full rectangles; 0 joins in when the selected tab is
// the first (minimum) or the last (maximum).
double spanOf(const Tabs& tabs, long selected) {
    if (tabs.empty()) return 0;
    double lo = INFINITY, hi = -INFINITY;
    for (const auto& t : tabs) {
        lo = std::min(lo, itrunc(t.spriteRect.x()));
        hi = std::max(hi, itrunc(t.spriteRect.maxX()));
    }
    if (selected == 0) lo = std::min(lo, 0.0);
    if (selected == long(tabs.size()) - 1) hi = std::max(hi, 0.0);
    return hi - lo;
}

// Leaves the last tab where it is and lays the others out leftwards from it. Visible rectangles
// are reset to the full ones, so clipping has to come afterwards.
void relayWithGap(Tabs& tabs, double gap) {
    if (tabs.empty()) return;
    tabs.back().visibleRect = tabs.back().spriteRect;
    for (long i = long(tabs.size()) - 2; i >= 0; --i) {
        gfx::Rect& s = tabs[i].spriteRect;
        s.origin.x = tabs[i + 1].spriteRect.x() - s.width() - gap;
        tabs[i].visibleRect = s;
    }
}

// Cuts the visible part of tabs other than the selected one down to limit, from right to left;
// shift adds up what was cut and moves the tabs further left by it to close the space. Three tabs
// 50 wide at 0, 50 and 100, the middle one selected, limit 30: the last shows 120 to 150, the
// selected one moves to 70 to 120, the first shows 40 to 70.
void clipWithLimit(Tabs& tabs, long selected, double limit) {
    double shift = 0;
    long last = long(tabs.size()) - 1;
    for (long i = last; i >= 0; --i) {
        gfx::Rect& s = tabs[i].spriteRect;
        gfx::Rect& v = tabs[i].visibleRect;
        if (i == selected) {
            if (i != last) {
                s.origin.x += shift;
                v.origin.x += shift;
            }
        } else if (i < selected) {
            s.origin.x += shift;
            v.origin.x += shift;
            if (v.width() > limit) {
                double d = itrunc(v.width() - limit);
                v.origin.x += d;
                v.size.width -= d;
                // The full rectangle slides along, so the start of the tab stays in view and its
                // right end is hidden: 40 to 90 in full in the example.
                s.origin.x += d;
                shift += d;
            }
        } else {
            if (i != last) {
                s.origin.x += shift;
                v.origin.x += shift;
            }
            if (v.width() > limit) {
                double d = itrunc(v.width() - limit);
                // Right of the selected tab the full rectangle does not follow the cut, so the
                // left end is hidden: 100 to 150 in full, 120 to 150 visible.
                v.origin.x += d;
                v.size.width -= d;
                shift += d;
            }
        }
    }
}

// Null when there is no window or no content view; drawTab then leaves out fill and outline.
Ref<ColorDict> windowColors(const Ref<DragTabWindow>& window) {
    auto* content = window ? window->dragTabContentView() : nullptr;
    return content ? content->getRelevantColorDict() : nullptr;
}
}  // namespace

Ref<DragTabDestView> DragTabDestView::initWithFrame(const gfx::Rect& frame) { return makeView<DragTabDestView>(frame); }

void DragTabDestView::generalInit() {
    KXSpriteView::generalInit();
    receivingDrag_ = false;
    dropIndex_ = -1;
    registerForDraggedTypes({kDragTabPasteboardType});
    // The observer gets a weak reference, so it does not keep the view alive.
    WeakRef<DragTabDestView> weak = weakSelf<DragTabDestView>();
    learnObserver_ = NotificationCenter::defaultCenter().addObserver(kHardwareLearnFlagChangedNotification, nullptr,
                                                                     [weak](const Notification&) {
                                                                         // Posted on the thread that flips the flag: the redraw goes to the main thread.
                                                                         dispatch::asyncMainOrNow([weak] {
                                                                             if (auto self = weak.lock())
                                                                                 self->setNeedsDisplay(true);
                                                                         });
                                                                     });
}

void DragTabDestView::prepareToBeDeleted() {
    if (deleted()) return;
    // Without the window, tabAction and drawTab return early and updateSprites no longer lays out
    // tabs.
    dragTabWindow_.reset();
    if (learnObserver_) NotificationCenter::defaultCenter().removeObserver(learnObserver_);
    learnObserver_.reset();
    KXSpriteView::prepareToBeDeleted();
}

// ---- layout

std::vector<DragTabPlaceholder> DragTabDestView::layoutTabs(const std::vector<double>& widths, long selected,
                                                            const gfx::Rect& bounds) {
    Tabs tabs(widths.size());
    double right = itrunc(bounds.x() + bounds.width());
    bool passed = false;
    for (long i = long(widths.size()) - 1; i >= 0; --i) {
        if (i == selected) passed = true;
        // The 12 covers the 6 that drawTab leaves before the title and as much after it; 4 stays
        // free to the right of each tab. With bounds 300 wide and title widths 40 and 50, the
        // second tab is 62 wide at x 234 and the first 52 wide at x 178.
        double w = itrunc(widths[i] + 12);
        double x = right - w - 4;
        gfx::Rect r(x, 0, w, bounds.height());
        right = itrunc(x);
        tabs[i] = DragTabPlaceholder{r, r, i == selected, passed};
    }
    // right is now the left edge of the first tab. If it is negative, the gaps are narrowed first
    // and tabs are clipped only if that is not enough.
    if (tabs.empty() || right >= 0) return tabs;
    double gap = 0;
    for (size_t i = 0; i + 1 < tabs.size(); ++i)
        gap = std::max(gap, itrunc(tabs[i + 1].spriteRect.x()) - itrunc(tabs[i].spriteRect.maxX()));
    auto fits = [&] { return spanOf(tabs, selected) <= bounds.width(); };
    // The gap of 4 leads to tries with 3, 2, 1 and 0. Once gap is below 2, the layout just made
    // already used 0, so the loop ends.
    while (true) {
        relayWithGap(tabs, std::max(gap - 1, 0.0));
        if (gap < 2 || fits()) break;
        gap -= 1;
    }
    if (fits()) return tabs;
    double widest = 0;
    for (const auto& t : tabs) widest = std::max(widest, itrunc(t.visibleRect.width()));
    if (widest < 2) return tabs;
    Tabs relaid = tabs;
    for (double v = widest - 1; v >= 1; v -= 1) {
        // clipWithLimit works in place, so each limit starts again from the unclipped layout. If
        // none fits, the result for limit 1 is returned.
        tabs = relaid;
        clipWithLimit(tabs, selected, v);
        if (fits()) break;
    }
    return tabs;
}

void DragTabDestView::updateSprites() {
    auto window = dragTabWindow();
    if (deleted() || !window) {
        KXSpriteView::updateSprites();
        return;
    }
    std::optional<TextAttribs> attribs;
    if (FormatSupplier* supplier = views::nearestFormatSupplier(this)) attribs = supplier->textLabelAttribs();
    if (!attribs) KXLog("\t\terr: fontDict nil, %s", "-[DragTabDestView updateSprites]");
    // drawTab falls back to the same font, so measured and drawn titles agree.
    ui::Font font = attribs && attribs->font ? *attribs->font : ui::Font::systemFont(10);
    auto selected = window->selectedController();
    std::vector<Panel> panels = window->dragTabViewControllers()->lockCreateArrayCopy();
    std::vector<double> widths;
    long selectedIndex = -1;
    bool passed = false;
    // Stacks the sprites to match the clipping. Tabs right of the selected one come to the front
    // in turn, so each lies over its right neighbour; the selected tab and those left of it go to
    // the back in turn, so each lies under its right neighbour. The selected tab is raised above
    // them all at the end. If no panel is selected, every tab counts as right of it.
    for (long i = long(panels.size()) - 1; i >= 0; --i) {
        auto tab = panels[i]->tabSprite();
        if (panels[i] == selected) {
            passed = true;
            selectedIndex = i;
        }
        if (tab) passed ? tab->sendToBack() : tab->bringToFront();
    }
    // Panels without a sprite are measured too, so that tabs[i] belongs to panels[i].
    for (const auto& panel : panels) widths.push_back(font.widthOfString(panel->controllerTabTitle()));
    Tabs tabs = layoutTabs(widths, selectedIndex, bounds());
    for (size_t i = 0; i < panels.size(); ++i) {
        auto tab = panels[i]->tabSprite();
        if (!tab) continue;
        tab->setRect(tabs[i].visibleRect);
        tab->setUserInfo(Value(windowgeom::stringFromRect(tabs[i].spriteRect)));
    }
    if (selected)
        if (auto tab = selected->tabSprite()) tab->bringToFront();
    KXSpriteView::updateSprites();
}

// ---- drawing

void DragTabDestView::drawTab(const Ref<KXSprite>& sprite) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    auto window = dragTabWindow();
    auto panel = std::dynamic_pointer_cast<DragTabViewController>(sprite->NRUserInfo());
    if (!ctx || !window || !panel) return;
    auto colors = windowColors(window);
    gfx::Rect s = windowgeom::rectFromString(sprite->userInfo().toString());
    bool front = window->selectedController() == panel;
    // Clip, colours and blend mode set below would otherwise carry over to whatever is drawn next
    // in this context.
    ctx->saveGState();
    ctx->clipToRect(sprite->rect());
    gfx::Path outline;
    outline.moveTo({s.x(), s.y() + s.height()});
    outline.lineTo({s.x() + 2, s.y()});
    outline.lineTo({s.x() + s.width() - 2, s.y()});
    outline.lineTo({s.x() + s.width(), s.y() + s.height()});
    outline.closePath();
    if (colors) {
        if (auto fill = colors->colorAt({front ? "frontTab" : "backTab"})) {
            ctx->setFillColor(*fill);
            ctx->fill(outline);
        }
        if (auto stroke = colors->colorAt({"ModWindowColorTitleBar"})) {
            ctx->setStrokeColor(*stroke);
            ctx->stroke(outline);
        }
    }
    TextAttribs attribs;
    if (FormatSupplier* supplier = views::nearestFormatSupplier(this))
        if (auto a = supplier->textLabelAttribs()) attribs = *a;
    // The dictionary's colour wins over the supplier's; black is used when neither has one.
    if (colors)
        if (auto text = colors->colorAt({front ? "frontTabText" : "backTabText"})) attribs.color = text;
    ctx->setFont(attribs.font.value_or(ui::Font::systemFont(10)));
    ctx->setFillColor(attribs.color.value_or(ui::Color::blackColor()));
    ctx->drawText(panel->controllerTabTitle(), {s.x() + 6, s.y() + 2});
    if (appservices::hardwareLearnFlag()) {
        ctx->setBlendMode(gfx::BlendMode::Plus);
        ctx->setFillColor(appservices::hlmColor());
        ctx->fillRect(s);
    }
    ctx->restoreGState();
}

void DragTabDestView::drawRect(const gfx::Rect& dirty, gfx::Context& ctx) {
    if (deleted()) return;
    // A pending layout is done first, as the tabs and the drop marker both use the sprite
    // rectangles.
    updateSpritesIfNeeded();
    spriteManager()->drawRect(dirty, &ctx);
    auto window = dragTabWindow();
    if (!receivingDrag_ || !window) return;
    std::vector<Panel> panels = window->dragTabViewControllers()->lockCreateArrayCopy();
    if (panels.empty()) return;
    long selectedIndex = -1;
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i] == window->selectedController()) selectedIndex = long(i);
    auto visible = [&](long i) {
        auto tab = panels[size_t(i)]->tabSprite();
        return tab ? tab->rect() : gfx::Rect();
    };
    // dropIndex_ counts insertion places: 0 is before the first tab, n after the last. Between two
    // tabs the marker takes the edge of the one nearer the selected tab, which lies on top. Place
    // 1 is the left edge of tab 1 when tab 2 is selected, but the right edge of tab 0 when tab 0
    // is.
    double edge;
    long n = long(panels.size());
    if (dropIndex_ <= 0)
        edge = visible(0).x();
    else if (dropIndex_ < n)
        edge = dropIndex_ > selectedIndex ? visible(dropIndex_ - 1).maxX() : visible(dropIndex_).x();
    else
        edge = visible(n - 1).maxX();
    ctx.setFillColor(ui::Color::redColor());
    ctx.fillRect(gfx::Rect(edge - 4, 0, 8, bounds().height()));
}

// ---- pressing and dragging

ui::View* DragTabDestView::hitTest(gfx::Point p) {
    gfx::Point local{p.x - frame().x() + bounds().x(), p.y - frame().y() + bounds().y()};
    gfx::Rect b = bounds();
    if (isHidden() || local.x < b.x() || local.x > b.maxX() || local.y < b.y() || local.y > b.maxY()) return nullptr;
    // Only the tabs themselves are hit; the gaps and the free part of the strip are not.
    if (spriteManager()->spriteAtPoint(local)) return this;
    if (mouseIsDown()) appservices::uninspectLowLevelUIItems();
    return nullptr;
}

void DragTabDestView::tabAction(const Ref<KXSprite>& sprite) {
    auto window = dragTabWindow();
    auto panel = std::dynamic_pointer_cast<DragTabViewController>(sprite->NRUserInfo());
    if (deleted() || !window || !panel) return;
    int action = sprite->lastActionType();
    if (action == kKXSpriteMouseDown) {
        // Each press allows one drag: the flag is set before startDrag, so later drag events of
        // the same press start nothing.
        dragStarted_ = false;
        window->selectController(panel);
        appservices::uninspectLowLevelUIItems();
        if (auto receiver = panel->tabSpriteReceiver()) receiver->inspect();
    } else if (action == kKXSpriteMouseDragged && !dragStarted_ && !appservices::windowLock() &&
               tabDragDistanceReached(sprite->mouseDownDelta())) {
        dragStarted_ = true;
        startDrag(sprite);
    }
}

Value::Data DragTabDestView::dragDataForIndex(long index) {
    return keyedarchive::archive(Value(static_cast<long long>(index))).value_or(Value::Data{});
}

// Missing data, an unreadable archive and a root that is no integer all give nullopt, and the
// callers then move nothing.
std::optional<long> DragTabDestView::indexFromDragData(const std::optional<Value::Data>& data) {
    if (!data) return std::nullopt;
    auto root = keyedarchive::unarchive(*data);
    if (!root || !root->isInteger()) return std::nullopt;
    return long(root->toInt());
}

void DragTabDestView::startDrag(const Ref<KXSprite>& sprite) {
    auto window = dragTabWindow();
    auto panel = std::dynamic_pointer_cast<DragTabViewController>(sprite->NRUserInfo());
    if (!window || !panel) return;
    // The index as it is when the drag starts; the drop looks the panel up by it in this window's
    // list.
    long index = window->dragTabViewControllers()->lockIndexOfIdenticalPtr(panel);
    auto pasteboard = ui::Pasteboard::pasteboardWithName(ui::kPasteboardNameDrag);
    if (!pasteboard) {
        KXLog("\t\terr: dragging pb nil in %s", "-[DragTabDestView tabAction:]");
        return;
    }
    pasteboard->clearContents();
    pasteboard->setData(dragDataForIndex(index), kDragTabPasteboardType);
    Ref<ui::Image> image = grab();
    if (!image) KXLog("\t\terr: couldn't make drag image, %s", "-[DragTabDestView tabAction:]_block_invoke");
    auto keep = selfRef<DragTabDestView>();
    dragPasteboard(pasteboard, image, ui::kDragOperationMove);
}

// ---- dropping

unsigned DragTabDestView::draggingEntered(const ui::DraggingInfo& info) {
    // Only strips of this process say which tab is dragged.
    if (!info.isLocal || !dynamic_cast<DragTabDestView*>(info.source)) return ui::kDragOperationNone;
    receivingDrag_ = true;
    gfx::Point p = convertPointFromView(info.locationInWindow, nullptr);
    // Runs again on draggingUpdated, so the place is worked out afresh. Off the tabs it is 0, the
    // front of the list.
    dropIndex_ = 0;
    auto window = dragTabWindow();
    if (auto tab = spriteManager()->spriteAtPoint(p); tab && window) {
        long index = window->dragTabViewControllers()->lockIndexOfIdenticalPtr(tab->NRUserInfo().get());
        // The right half of a tab means the place after it: for a tab at x 100 and 40 wide, 119
        // gives its index and 120 the next one.
        if (index != kNotFound) dropIndex_ = index + ((p.x - tab->rect().x() >= tab->rect().width() * 0.5) ? 1 : 0);
    }
    setNeedsDisplay(true);
    return ui::kDragOperationMove;
}

void DragTabDestView::draggingExited() {
    receivingDrag_ = false;
    setNeedsDisplay(true);
}

void DragTabDestView::concludeDragOperation(const ui::DraggingInfo& info) {
    receivingDrag_ = false;
    setNeedsDisplay(true);
    // Only a drag from a strip of this process is decoded: other data is outside input.
    auto* source = info.isLocal ? dynamic_cast<DragTabDestView*>(info.source) : nullptr;
    auto window = dragTabWindow();
    auto sourceWindow = source ? source->dragTabWindow() : nullptr;
    if (!source || !window || !sourceWindow || !info.pasteboard) return;
    std::optional<long> index = indexFromDragData(info.pasteboard->dataForType(kDragTabPasteboardType));
    if (!index) return;
    const long from = *index;
    long drop = dropIndex_;
    // dropIndex_ was counted with the dragged tab still in the list. Moving tab 1 to place 3 of
    // its own strip means index 2 once it is taken out; places 1 and 2 both come to 1, which is no
    // move.
    if (source == this && from < drop) --drop;
    Panel panel = sourceWindow->dragTabViewControllers()->lockObjectAtIndex(from);
    if (!panel || (source == this && drop == from)) return;
    Ref<DragTabDestView> keep = selfRef<DragTabDestView>();
    // Taken out before it goes in; panel holds the controller in between. The upper limit below
    // uses the count after the removal.
    sourceWindow->removeController(panel);
    window->insertController(panel, std::max(0L, std::min(drop, long(window->dragTabViewControllers()->lockCount()))));
    window->selectController(panel);
}

void DragTabDestView::draggingSessionEnded(unsigned operation) {
    auto window = dragTabWindow();
    ui::Window* w = this->window();
    if (!window || !w) return;
    dragEndedAtPoint(w->convertPointToScreen(w->mouseLocationOutsideOfEventStream()), operation);
}

void DragTabDestView::dragEndedAtPoint(gfx::Point p, unsigned operation) {
    auto window = dragTabWindow();
    auto pasteboard = ui::Pasteboard::pasteboardWithName(ui::kPasteboardNameDrag);
    std::optional<long> index =
        pasteboard ? indexFromDragData(pasteboard->dataForType(kDragTabPasteboardType)) : std::nullopt;
    // A window with a single panel is left alone, since tearing off its only tab would just swap
    // one window for another.
    if (operation != ui::kDragOperationNone || !window || window->closed() ||
        window->dragTabViewControllers()->lockCount() < 2 || !index)
        return;
    // An end point of (500, 400) gives the origin (440, 355) and a top edge at 415.
    auto torn = DragTabWindow::createWithFrame(gfx::Rect(p.x - 60, p.y + 15 - 60, 80, 60));
    if (!torn) return;
    if (Panel panel = window->dragTabViewControllers()->lockObjectAtIndex(*index)) {
        torn->addController(panel);
        torn->selectController(panel);
    }
    torn->orderFront();
}
