// The preset strips, and the list's class-wide render pass over them.

#include "app/elements/presets/LocalPresetUIObjectControl.h"

#include <algorithm>
#include <cmath>

#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiobjects/button/ButtonControlDrawing.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Event.h"
#include "platform/ui/Font.h"
#include "platform/ui/gfx/Context.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
constexpr uint64_t kShiftKeyMask = 1ull << 17;
// The page a preset index selects when it is the last preset: the next layout lowers it.
constexpr int32_t kLastPage = 9999999;

// The link a list holds: the base's answers plus the strip's pages.
class LocalPresetControlLink : public KXUIObjectControlLink, public LocalPresetViewProtocol {
    friend struct ::ObjectFactory;

public:
    // The link refers to the strip through setControl, and strip() casts that control back on each
    // call. When the control is gone or of another type, the page calls do nothing and
    // presetCellHidden answers false.
    static Ref<LocalPresetControlLink> make(const Ref<LocalPresetUIObjectControl>& control) {
        auto link = makeObject<LocalPresetControlLink>();
        link->setControl(control);
        return link;
    }
    void prevPageButtonUsed() override {
        if (auto c = strip()) c->prevPageButtonUsed();
    }
    void nextPageButtonUsed() override {
        if (auto c = strip()) c->nextPageButtonUsed();
    }
    void showPageWithPresetAtIndex(int32_t index) override {
        if (auto c = strip()) c->showPageWithPresetAtIndex(index);
    }
    bool presetCellHidden(const KXUIObjectPreset* preset) const override {
        auto c = strip();
        return c && c->presetCellHidden(preset);
    }

protected:
    LocalPresetControlLink() = default;

private:
    Ref<LocalPresetUIObjectControl> strip() const {
        return std::dynamic_pointer_cast<LocalPresetUIObjectControl>(control());
    }
};

// Measures the preset name in the font of its first label, because that label's attributes are
// also what drawPresetSprite draws with. Without a label, or without a readable font in it, the 9
// point system font stands in.
double labelWidth(const KXUIObjectPreset& preset) {
    ui::Font font = ui::Font::systemFont(9);
    const std::vector<Ref<UIObjectText>> labels = preset.spriteLabels();
    if (!labels.empty())
        if (auto f = keyedarchive::fontFromValue(labels.front()->fontAttributes()["NSFont"])) font = *f;
    return font.widthOfString(preset.presetName());
}

// Compares horizontal edges only, and both are inclusive: a cell ending exactly on the area's
// right edge still fits.
bool inside(const gfx::Rect& cell, const gfx::Rect& area) {
    return cell.origin.x >= area.origin.x && cell.origin.x + cell.size.width <= area.origin.x + area.size.width;
}

// Rounds outward so the result covers the whole input: x 1.5 with width 10.2 spans 1.5 to 11.7 and
// becomes x 1 with width 11. A width or height that comes out negative becomes 0.
gfx::Rect integral(const gfx::Rect& r) {
    const double x0 = std::floor(r.origin.x), y0 = std::floor(r.origin.y);
    const double x1 = std::ceil(r.origin.x + r.size.width), y1 = std::ceil(r.origin.y + r.size.height);
    return gfx::Rect(x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0));
}
}  // namespace

const Ref<KXSpriteControlRenderList>& LocalPresetUIObjectControl::controlRenderList() {
    // Allocated once and never freed, so the list outlives static destruction and a late render
    // pass or strip teardown can still use it. The language makes this first initialization
    // thread-safe.
    static const auto* list = new Ref<KXSpriteControlRenderList>(KXSpriteControlRenderList::make());
    return *list;
}

// The list's class-wide render pass walks the strips' list (the UI-item render loop's thread).
void LocalPresetUIObject::_renderAllLocalPresetObjects() {
    LocalPresetUIObjectControl::controlRenderList()->renderAll();
}

LocalPresetUIObjectControl::LocalPresetUIObjectControl(const gfx::Rect& frame) : KXUIObjectControl(frame) {}

Ref<LocalPresetUIObjectControl> LocalPresetUIObjectControl::initWithFrame(const gfx::Rect& frame,
                                                                          const Ref<LocalPresetUIObject>& list) {
    auto strip = makeControl<LocalPresetUIObjectControl>(frame);
    strip->attachList(list);
    return strip;
}

Ref<LocalPresetUIObjectControl> LocalPresetUIObjectControl::stripAlongTheTopOf(const Ref<ui::View>& content,
                                                                               const Ref<LocalPresetUIObject>& list) {
    if (!content || !list) return nullptr;
    const gfx::Size size = content->frame().size;
    // For a 400 by 300 content view this gives x 4, y 278, width 392, height 20. The flexible
    // width and bottom margin set next keep the strip at that top edge as the view resizes.
    Ref<LocalPresetUIObjectControl> strip = initWithFrame(gfx::Rect(4, size.height - 22, size.width - 8, 20), list);
    strip->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewMinYMargin);
    content->addSubview(strip);
    return strip;
}

Ref<KXUIObjectControlLink> LocalPresetUIObjectControl::makeViewLink() {
    return LocalPresetControlLink::make(selfRef<LocalPresetUIObjectControl>());
}

void LocalPresetUIObjectControl::attachList(const Ref<LocalPresetUIObject>& list) {
    // The plus button doubles as the "already attached" mark, so a second call changes nothing,
    // even with a different list.
    if (deleted() || !list || plusButtonControl_) return;
    // Placeholder size only; layOutButtons below gives all four buttons their real frames from the
    // strip's height.
    const gfx::Rect square(0, 0, 10, 10);
    plusButtonControl_ = ButtonUIObjectControl::initWithFrame(square, list->plusButtonObject());
    editButtonControl_ = ButtonUIObjectControl::initWithFrame(square, list->editButtonObject());
    prevPageControl_ = ButtonUIObjectControl::initWithFrame(square, list->prevPageButtonObject());
    nextPageControl_ = ButtonUIObjectControl::initWithFrame(square, list->nextPageButtonObject());
    for (const auto& b : {plusButtonControl_, editButtonControl_, prevPageControl_, nextPageControl_}) addSubview(b);
    prevPageControl_->setHidden(true);
    nextPageControl_->setHidden(true);
    layOutButtons();
    showModel(list);
    // The observer captures a weak reference, so the registration does not keep the strip alive,
    // and a notification that arrives after it is gone does nothing.
    WeakRef<LocalPresetUIObjectControl> weak = selfRef<LocalPresetUIObjectControl>();
    redrawToken_ = NotificationCenter::defaultCenter().addObserver("KXRedrawButtonsNotification", nullptr,
                                                                   [weak](const Notification&) {
                                                                       if (auto c = weak.lock())
                                                                           c->setNeedsRender(true);
                                                                   });
}

// Stops the redraw notifications first, then detaches and tears down the four buttons, and leaves
// the base teardown for last. The null check covers a strip that never had a list attached.
void LocalPresetUIObjectControl::prepareToBeDeleted() {
    if (deleted()) return;
    NotificationCenter::defaultCenter().removeObserver(redrawToken_);
    for (const auto& b : {plusButtonControl_, editButtonControl_, prevPageControl_, nextPageControl_})
        if (b) {
            b->removeFromSuperview();
            b->prepareToBeDeleted();
        }
    KXUIObjectControl::prepareToBeDeleted();
}

// ---- pass-through

void LocalPresetUIObjectControl::addPresetTarget(const Ref<Object>& target, const std::string& key) {
    if (Ref<LocalPresetUIObject> l = list(); l && target && !key.empty()) l->addPresetTarget(target, key);
}

void LocalPresetUIObjectControl::removePresetTargetForKey(const std::string& key) {
    if (Ref<LocalPresetUIObject> l = list()) l->removePresetTargetForKey(key);
}

void LocalPresetUIObjectControl::setPresetTypeString(const std::string& type) {
    if (Ref<LocalPresetUIObject> l = list()) l->setPresetTypeString(type);
}

std::string LocalPresetUIObjectControl::presetTypeString() const {
    Ref<LocalPresetUIObject> l = list();
    return l ? l->presetTypeString() : std::string();
}

// ---- pages

void LocalPresetUIObjectControl::setPage(int32_t page) {
    {
        std::lock_guard g(pageLock_);
        if (page == currentPage_) return;
        currentPage_ = page;
    }
    // Called after the lock is released, since pageLock_ is not recursive and the layout this asks
    // for takes it again. An unchanged page returns above without asking for a layout.
    setSpritesNeedUpdate(true);
}

void LocalPresetUIObjectControl::prevPageButtonUsed() {
    if (deleted()) return;
    int32_t page;
    {
        std::lock_guard g(pageLock_);
        // currentPage_ can still hold kLastPage or a page that no longer exists, so it is lowered
        // to the last recorded page before stepping back. With 3 pages and kLastPage stored, this
        // gives 2 - 1 = 1; without the lowering the result would still be far past the end and the
        // next layout would show the last page again.
        page = std::max(std::min(currentPage_, std::max(pages_ - 1, 0)) - 1, 0);
    }
    setPage(page);
}

void LocalPresetUIObjectControl::nextPageButtonUsed() {
    if (deleted()) return;
    // The page is worked out in its own locked block because setPage takes the same non-recursive
    // mutex; calling it with the lock held would deadlock.
    int32_t page;
    {
        std::lock_guard g(pageLock_);
        page = std::min(currentPage_ + 1, std::max(pages_ - 1, 0));
    }
    setPage(page);
}

void LocalPresetUIObjectControl::showPageWithPresetAtIndex(int32_t index) {
    Ref<LocalPresetUIObject> l = list();
    if (!l) return;
    const int32_t count = int32_t(l->presetArray()->count());
    int32_t page = 0;
    // The recorded first indices date from the last layout and may not yet account for a preset
    // just added at the end. So the last preset asks for kLastPage and lets the next layout find
    // the real number. An index of 0 or less selects page 0.
    if (index == count - 1 && index > 0) {
        page = kLastPage;
    } else if (index > 0) {
        std::lock_guard g(pageLock_);
        // The first indices ascend, so the last one not above index names its page: with {0, 2,
        // 5}, index 3 gives page 1.
        for (size_t p = 0; p < pageFirstIndices_.size(); ++p)
            if (pageFirstIndices_[p] <= index) page = int32_t(p);
    }
    setPage(page);
}

int32_t LocalPresetUIObjectControl::pageCount() const {
    std::lock_guard g(pageLock_);
    return pages_;
}

int32_t LocalPresetUIObjectControl::currentPage() const {
    std::lock_guard g(pageLock_);
    // One page keeps a requested page (the last one) for when the strip pages again.
    return std::min(currentPage_, std::max(pages_ - 1, 0));
}

std::vector<int32_t> LocalPresetUIObjectControl::pageFirstIndices() const {
    std::lock_guard g(pageLock_);
    return pageFirstIndices_;
}

bool LocalPresetUIObjectControl::presetCellHidden(const KXUIObjectPreset* preset) const {
    // A preset that has no sprite counts as not hidden.
    Ref<KXSprite> s = presetSpriteFor(preset);
    return s && s->hidden();
}

// ---- layout (main thread)

void LocalPresetUIObjectControl::setFrame(const gfx::Rect& frame) {
    KXUIObjectControl::setFrame(frame);
    // Must follow the base call, because the button frames are computed from the new bounds.
    layOutButtons();
}

// Buttons are squares of the strip's height, one point apart. For a 200 by 20 strip, edit sits at
// x 180, plus at 159, "<" at 0 and ">" at 21. Returns early while no list is attached, as the
// frame can be set before the buttons exist.
void LocalPresetUIObjectControl::layOutButtons() {
    if (!plusButtonControl_) return;
    const double w = bounds().size.width, h = bounds().size.height;
    editButtonControl_->setFrame(gfx::Rect(w - h, 0, h, h));
    plusButtonControl_->setFrame(gfx::Rect(w - 2 * h - 1, 0, h, h));
    prevPageControl_->setFrame(gfx::Rect(0, 0, h, h));
    nextPageControl_->setFrame(gfx::Rect(h + 1, 0, h, h));
}

// Places the cells in two passes. The first tries everything on one page from the left end; if a
// cell does not fit, the second starts right of the page buttons and splits the presets into
// pages. The result is then recorded under the page lock for the getters, and the background
// sprite takes the space after the last shown cell.
void LocalPresetUIObjectControl::updateBGAndPresetSprites() {
    if (deleted()) return;
    // The base keeps one sprite per preset (in preset order) and the background sprite.
    KXUIObjectControl::updateBGAndPresetSprites();
    const gfx::Rect b = logicalBounds();
    const double h = b.size.height;
    Ref<LocalPresetUIObject> l = list();
    Ref<KXSprite> bg = bgSprite();
    double usedWidth = 0, areaX = 0;
    if (l && plusButtonControl_) {
        const double plusX = plusButtonControl_->frame().origin.x;
        gfx::Rect area(0, 0, plusX - 2, h);
        int32_t current;
        {
            // Only a copy is taken here, so the lock is not held while presets are measured and
            // sprites moved.
            std::lock_guard g(pageLock_);
            current = currentPage_;
        }
        const std::vector<Ref<KXUIObjectPreset>> presets = l->presetArray()->lockCreateArrayCopy();
        std::vector<Ref<KXSprite>> cells;
        std::vector<double> widths;
        for (const auto& p : presets) {
            // May be null when a preset has no sprite yet. The entry is kept so that cells, widths
            // and presets share the same index, and its width still takes up space.
            cells.push_back(presetSpriteFor(p.get()));
            widths.push_back(labelWidth(*p) + 4);
        }
        // First pass: all on one page.
        bool fits = true;
        double x = area.origin.x, previous = 0, lastRight = area.origin.x;
        for (size_t k = 0; k < cells.size(); ++k) {
            x += previous + 1;
            const gfx::Rect cell(x, 0, widths[k], h);
            // Cells already placed by this pass need no undoing, as the second pass sets the rect,
            // hidden and locked state of every sprite again.
            if (!inside(cell, area)) {
                fits = false;
                break;
            }
            if (cells[k]) {
                cells[k]->setRect(cell);
                cells[k]->setHidden(false);
                cells[k]->setLocked(false);
            }
            lastRight = x + widths[k];
            previous = widths[k];
        }
        std::vector<int32_t> firsts{0};
        int32_t pages = 1;
        if (fits) {
            prevPageControl_->setHidden(true);
            nextPageControl_->setHidden(true);
        } else {
            prevPageControl_->setHidden(false);
            nextPageControl_->setHidden(false);
            const double left = nextPageControl_->frame().origin.x + nextPageControl_->frame().size.width + 2;
            // Ends at the same right edge as the first area, 2 points before plus. In the 200 by
            // 20 strip, left is 43 and the width 159 - 43 - 2 = 114, so both areas end at 157. A
            // very narrow strip gets width 0 instead of a negative one.
            area = gfx::Rect(left, 0, std::max(plusX - left - 2, 0.0), h);
            std::vector<int32_t> pageOf(cells.size(), 0);
            x = area.origin.x;
            previous = 0;
            for (size_t k = 0; k < cells.size(); ++k) {
                x += previous + 1;
                // The second condition keeps at least one preset on each page: a cell too wide for
                // the area stays where it is instead of opening page after page. With the area
                // from 43 to 157 and four widths of 50, the cells start at 44 and 95, the third
                // would end at 196 and opens page 1 at 43, and the fourth follows at 94, giving
                // firsts {0, 2}.
                if (!inside(gfx::Rect(x, 0, widths[k], h), area) && int32_t(k) > firsts.back()) {
                    firsts.push_back(int32_t(k));
                    ++pages;
                    x = area.origin.x;
                }
                pageOf[k] = pages - 1;
                if (cells[k]) cells[k]->setRect(gfx::Rect(x, 0, widths[k], h));
                previous = widths[k];
            }
            // Turns kLastPage, or a page lost when presets were removed or the strip grew, into
            // the real last page.
            if (current >= pages) current = pages - 1;
            lastRight = area.origin.x;
            for (size_t k = 0; k < cells.size(); ++k) {
                const bool shown = pageOf[k] == current;
                if (cells[k]) {
                    cells[k]->setHidden(!shown);
                    // Sprites of other pages keep rects that overlap the shown ones, so they are
                    // locked as well as hidden.
                    cells[k]->setLocked(!shown);
                    if (shown) lastRight = cells[k]->rect().origin.x + widths[k];
                }
            }
        }
        {
            std::lock_guard g(pageLock_);
            pages_ = pages;
            // Left alone when everything fits, so a requested page survives until the strip pages
            // again; currentPage() lowers it for callers meanwhile.
            if (!fits) currentPage_ = current;
            pageFirstIndices_ = std::move(firsts);
        }
        areaX = area.origin.x;
        usedWidth = presets.empty() ? 0 : lastRight - areaX;
    }
    if (!bg) return;
    // Zero means there is no list, no buttons or no presets; the background then covers the whole
    // strip.
    if (usedWidth == 0)
        bg->setRect(integral(b));
    else
        bg->setRect(integral(gfx::Rect(areaX + usedWidth + 1, b.origin.y, b.size.width - usedWidth - 1, h)));
}

// ---- mouse

void LocalPresetUIObjectControl::mouseDown(const ui::Event& e) {
    if (deleted()) return;
    if (Ref<LocalPresetUIObject> l = list()) {
        if (e.modifierFlags & kShiftKeyMask) {
            if (!preventClickInspect()) {
                if (l->inspected())
                    LocalPresetUIObject::uninspectThisObject(l.get());
                else
                    LocalPresetUIObject::inspectThisObjectToo(l);
            }
            return;
        }
        if (!l->inspected() && !preventClickInspect()) LocalPresetUIObject::inspectThisObject(l);
    }
    KXUIObjectControl::mouseDown(e);
}

void LocalPresetUIObjectControl::actionPresetSprite(const Ref<KXSprite>& sprite) {
    if (deleted() || !sprite) return;
    Ref<LocalPresetUIObject> l = list();
    // Only the mouse-down action passes, so the later actions of the same click do not trigger the
    // preset again. A disabled list ignores the press entirely.
    if (!l || !l->enabled() || sprite->lastActionType() != kKXSpriteMouseDown) return;
    KXUIObjectControl::actionPresetSprite(sprite);
    // In hardware learn mode, pressing a cell of an inspected list also brings up that preset's
    // row in the inspector. The row is found by object identity, so presets with equal names are
    // not confused.
    if (!appservices::hardwareLearnFlag() || !l->inspected()) return;
    if (auto preset = std::dynamic_pointer_cast<KXUIObjectPreset>(sprite->NRUserInfo()))
        LocalPresetUIObject::inspectorInstance().showPresetRow(l->presetArray()->lockIndexOfIdenticalPtr(preset.get()));
}

// ---- drawing (render thread)

void LocalPresetUIObjectControl::drawOffscreen(gfx::Context& ctx, const gfx::Rect& bounds) {
    Ref<LocalPresetUIObject> l = list();
    // An inspected list without presets gets a plain fill in place of the base's background, and
    // its sprites are then drawn on top here because the base call is skipped.
    if (l && l->inspected() && l->presetArray()->count() == 0) {
        const Value colors = l->getRelevantColorDict();
        ctx.setFillColor(keyedarchive::colorFromValue(colors["presetFill"]).value_or(ui::Color::darkGrayColor()));
        ctx.fillRect(bounds);
        if (Ref<KXSpriteManager> m = spriteManager()) m->drawRect(bounds, &ctx);
    } else {
        KXUIObjectControl::drawOffscreen(ctx, bounds);
    }
    // The drop highlight is added over the finished strip. Red wins when both kinds of drop target
    // are set, and the saved state keeps the Plus blend mode from affecting later drawing.
    if (targetOfDataSourceDrop() || targetOfOSCSendDrop()) {
        ctx.saveGState();
        ctx.setBlendMode(gfx::BlendMode::Plus);
        ctx.setFillColor(targetOfDataSourceDrop() ? ui::Color::redColor() : ui::Color::greenColor());
        ctx.fillRect(bounds);
        ctx.restoreGState();
    }
}

void LocalPresetUIObjectControl::drawBgSprite(const Ref<KXSprite>& sprite) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    Ref<LocalPresetUIObject> l = list();
    if (!ctx || !sprite || !l) return;
    const gfx::Rect r = sprite->rect();
    const double side = r.size.height;
    if (side < 1) return;
    const Value colors = l->getRelevantColorDict();
    ctx->setFillColor(keyedarchive::colorFromValue(colors["offFillColor"]).value_or(ui::Color::grayColor()));
    // Fills the free space with squares one point apart: a side of 20 from x 0 puts them at 0, 21,
    // 42 and so on. The check for a side below 1 keeps the step from getting tiny or zero.
    for (double x = r.origin.x; x < r.origin.x + r.size.width; x += side + 1)
        ctx->fillRect(gfx::Rect(x, r.origin.y, side, side));
}

void LocalPresetUIObjectControl::drawPresetSprite(const Ref<KXSprite>& sprite) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    Ref<LocalPresetUIObject> l = list();
    // Cells of other pages still have sprites, so the hidden check is what limits drawing to the
    // current page.
    if (!ctx || !sprite || sprite->hidden() || !l) return;
    auto preset = std::dynamic_pointer_cast<KXUIObjectPreset>(sprite->NRUserInfo());
    if (!preset) return;
    const long index = l->presetArray()->lockIndexOfIdenticalPtr(preset.get());
    const std::vector<Ref<UIObjectText>> labels = preset->spriteLabels();
    const Value attribs = labels.empty() ? Value() : labels.front()->fontAttributes();
    buttondrawing::drawPresetButton(*ctx, sprite->rect(), preset->presetName(), attribs, l->getRelevantColorDict(),
                                    index, long(l->presetArray()->count()));
    if (appservices::hardwareLearnFlag() && !preventClickInspect()) {
        ctx->saveGState();
        ctx->setBlendMode(gfx::BlendMode::Plus);
        ctx->setFillColor(appservices::hlmColor());
        ctx->fillRect(sprite->rect());
        ctx->restoreGState();
    }
}

// ---- view

void LocalPresetUIObjectControl::viewDidMoveToWindow() {
    KXUIObjectControl::viewDidMoveToWindow();
    Ref<LocalPresetUIObject> l = list();
    // A list that ignores received values while out of sight may have fallen behind, so its last
    // echo is sent again once it no longer skips them.
    if (l && l->ignoreReceiversIfNotVisible() && !l->skipReceivedValBecauseNotVisible()) l->resendLastEchoMsg();
}

void LocalPresetUIObjectControl::formatSupplierMayHaveChanged() {
    KXUIObjectControl::formatSupplierMayHaveChanged();
    setNeedsRender(true);
}

// ---- the owning strip

Ref<LocalPresetControl> LocalPresetControl::initWithFrame(const gfx::Rect& frame) {
    auto strip = makeControl<LocalPresetControl>(frame);
    // The strip's view side holds its list weakly, so ownList_ must be set before attachList; it
    // keeps the list alive and supplies the models for the four buttons.
    strip->ownList_ = LocalPresetUIObject::make();
    strip->ownList_->setTarget(strip);
    strip->attachList(strip->ownList_);
    return strip;
}

void LocalPresetControl::prepareToBeDeleted() {
    if (deleted()) return;
    // Moving the list out empties ownList_, so createLocalSnapshot returns an empty Value from
    // here on. The local reference keeps the list alive while the views over it are torn down, and
    // only then is the list itself torn down.
    Ref<LocalPresetUIObject> own = std::move(ownList_);
    LocalPresetUIObjectControl::prepareToBeDeleted();
    if (own) own->prepareToBeDeleted();
}

Value LocalPresetControl::createLocalSnapshot() {
    return deleted() || !ownList_ ? Value() : ownList_->createLocalSnapshot();
}
