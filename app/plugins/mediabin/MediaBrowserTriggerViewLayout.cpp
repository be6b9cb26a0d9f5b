// Layout of the cells for any view size, scrolling, the throttled render pass, drawing of cells
// and the mouse on them.
#include <algorithm>
#include <cmath>
#include <map>

#include "app/foundation/ground/AppServices.h"
#include "app/library/items/KXFileTypes.h"
#include "app/library/kinds/KXFileClip.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "platform/bufferpool/KXSizingTool.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Event.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"
#include "platform/uitoolbox/KXSprite.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
// Walks up from the parent, so the view itself is not considered. Returns the nearest enclosing
// scroll view, or null when there is none; callers then fall back to the view's own frame or do
// nothing.
ui::ScrollView* enclosingScrollView(const ui::View& view) {
    for (ui::View* v = view.superview(); v; v = v->superview())
        if (auto* scroll = dynamic_cast<ui::ScrollView*>(v)) return scroll;
    return nullptr;
}

// The file's own icon comes first. A clip without one borrows the icon of its media file, and the
// result stays empty when that has none either.
Value::Data iconOf(const Ref<KXFile>& file) {
    Value::Data icon = file->iconForDisplay();
    if (icon.empty())
        if (auto clip = std::dynamic_pointer_cast<KXFileClip>(file))
            if (Ref<KXFile> media = clip->mediaFile()) icon = media->iconForDisplay();
    return icon;
}

// Decoded icons by item, kept while the bytes stay the same (main thread).
Ref<ui::Image> iconImage(const Ref<KXFile>& file) {
    struct Entry {
        WeakRef<KXFile> file;
        size_t bytes = 0;
        Ref<ui::Image> image;
    };
    // The key is a bare address, which a new file can reuse after an old one is freed. The weak
    // reference in the entry tells them apart, because an expired or different file fails the
    // comparison below.
    static std::map<const KXFile*, Entry> cache;
    const Value::Data icon = iconOf(file);
    if (icon.empty()) return nullptr;
    Entry& e = cache[file.get()];
    // The byte count stands for the icon's content here, so an icon is decoded again when its size
    // differs. An image that failed to decode is null and is tried again on the next call.
    if (e.file.lock() != file || e.bytes != icon.size() || !e.image) {
        e = Entry{file, icon.size(), ui::Image::imageWithData(std::vector<uint8_t>(icon.begin(), icon.end()))};
        // Entries of freed files are dropped only when something is decoded, so a plain cache hit
        // costs no sweep. The entry just written survives because the caller holds its file.
        std::erase_if(cache, [](const auto& kv) { return kv.second.file.expired(); });
    }
    return cache[file.get()].image;
}

// Cuts at the last dot: "a.b.mov" gives "a.b". A name without a dot, or with its only dot in front
// such as ".hidden", comes back whole.
std::string withoutExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}
}  // namespace

// ---- layout

void MediaBrowserTriggerView::updateSprites() {
    ThreadedCallbackSpriteView::updateSprites();
    // The layout changes the view's frame and sprites, so it is queued for the main thread. The
    // weak reference lets the view go away while the block waits.
    WeakRef<MediaBrowserTriggerView> weak = weakSelf<MediaBrowserTriggerView>();
    dispatch::async(dispatch::main(), [weak] {
        if (Ref<MediaBrowserTriggerView> self = weak.lock()) self->resizeView();
    });
}

// The height the user sees, not the height of the whole grid: resizeView() makes this view's own
// frame taller than the scroll view when there are many rows.
double MediaBrowserTriggerView::visibleHeight() const {
    if (ui::ScrollView* scroll = enclosingScrollView(*this)) return scroll->contentSize().height;
    return frame().size.height;
}

void MediaBrowserTriggerView::resizeView() {
    if (deleted()) return;
    // Taken before the frame changes, as a fraction of the scroll range, and put back at the end.
    // Reading it later would measure the old offset against the new height.
    const double position = scrollPosition();
    ui::ScrollView* scroll = enclosingScrollView(*this);
    const double s = scroll && scroll->hasVerticalScroller() ? 15 : 0;
    const double H = visibleHeight();
    const double W = frame().size.width;
    const std::vector<Ref<KXFile>> files = displayedFiles();
    const long n = long(files.size());
    const long R = rowReceiverCount();
    const double margin = s + 2;
    // Clamped at zero, so a view narrower than the margin gives zero-width cells instead of
    // negative ones.
    const double usable = std::max(0.0, W - margin);

    long c = columns();
    if (autoSize() || c < 1) {
        // Cells are at least 60 wide, and with row receivers the count is a multiple of R, so the
        // receivers fill whole rows. With usable 1000 and R 8, 1000 / 480 gives 2, so 16 columns;
        // without receivers, 1000 / 60 also gives 16.
        c = R > 0 ? long(std::floor(usable / (60.0 * double(R)))) * R : long(std::floor(usable / 60.0));
        // When not even one full set of receivers fits in a row, the set is split over several
        // rows. With usable 300 and R 8, q 8 gives 0, then q 4 gives 300 / 240 = 1, so 4 columns.
        // The loop ends at the first count that fits.
        for (long i = 1; c < 1 && R >= 2 && i <= R / 2; ++i) {
            const long q = R / i;
            const long tried = long(std::floor(usable / (60.0 * double(q)))) * q;
            if (tried > 1) c = tried;
        }
        // If nothing fitted, c is still 0 and becomes 1 here, which also keeps the divisions by c
        // below valid.
        c = std::clamp(c, 1L, long(kMaxColumns));
        columns_ = int32_t(c);
    }
    const double cellWidth = usable / double(c);
    double cellHeight = cellSize().height;
    const double ratio = iconAspectRatio();
    // Mode 0 shows the icon alone, mode 1 the title alone, mode 2 both, with 10 added for the
    // title. Another mode keeps the present cell height. A cell 62.5 wide with ratio 0.75 is
    // 46.875 high in mode 0 and 56.875 in mode 2.
    switch (displayMode()) {
        case 0: cellHeight = cellWidth * ratio; break;
        case 1: cellHeight = 10; break;
        case 2: cellHeight = cellWidth * ratio + 10; break;
        default: break;
    }
    // Raises mode 1's 10 to 15 and catches a ratio that gives zero, NaN or infinity. The row count
    // below divides by this height, so it must be finite and positive.
    if (!std::isfinite(cellHeight) || cellHeight < 15) cellHeight = 15;
    setCellSize({cellWidth, cellHeight});

    long rows = std::max(1L, n / c);
    // Rounded up, so a partly filled last row counts: 20 files in 4 columns need 5 rows.
    long needed = (n + c - 1) / c;
    if (R > 0) {
        // g is the number of rows one set of receivers takes. The row count is rounded up to a
        // multiple of it, so the last set is complete: with R 8 and 4 columns g is 2, and 5 rows
        // become 6.
        const long g = (R + c - 1) / c;
        needed = (needed + g - 1) / g * g;
    }
    rows = std::max(rows, needed);
    // At least as tall as the visible area, so a short grid still starts at the top of the scroll
    // view.
    const double height = std::max(double(rows) * cellHeight, H);
    const gfx::Rect f = frame();
    if (f.size.height != height) setFrame(gfx::Rect(f.origin.x, f.origin.y, f.size.width, height));
    // Adds empty rows until the visible area is covered. This comes after the height is fixed, so
    // the filler does not make the view scroll: with H 400 and cells 57 high there are 8 rows, and
    // the last one reaches below y 0.
    rows = std::max(rows, long(std::ceil(H / cellHeight)));
    const long count = rows * c;

    Ref<KXSpriteManager> manager = spriteManager();
    if (!manager) return;
    // The y axis points up while cells count from the top left, so rows are measured down from the
    // full height. In 4 columns cell 5 is in the second row, at x = cellWidth and y = height - 2 *
    // cellHeight.
    auto rectFor = [&](long i) {
        const long row = i / c + 1;
        return gfx::Rect(double(i % c) * cellWidth, height - double(row) * cellHeight, cellWidth, cellHeight);
    };
    std::vector<Ref<KXSprite>> sprites = manager->spriteArray()->lockCreateArrayCopy();
    // With an unchanged cell count only the rects move; each sprite keeps its index and its file.
    // The index is read from the sprite because the array is not in cell order.
    if (long(sprites.size()) == count) {
        for (const Ref<KXSprite>& sprite : sprites) sprite->setRect(rectFor(long(sprite->userInfo().toInt(0))));
    } else {
        manager->removeAllSprites();
        // Cell 0 ends on top, as if each were made at the top in turn; appending keeps it linear.
        for (long i = count - 1; i >= 0; --i) {
            Ref<KXSprite> sprite = manager->makeNewSpriteAtBottomForRect(gfx::Rect(0, 0, 1, 1));
            sprite->setDelegate(selfRef<Object>());
            sprite->setDrawCallback(&MediaBrowserTriggerView::drawFileSprite);
            sprite->setActionCallback(&MediaBrowserTriggerView::actionFileSprite);
            sprite->setRect(rectFor(i));
            // This index is the cell's identity for drawing, selection, hit testing and the drop
            // marker. It must agree with the cell's place in displayedFiles().
            sprite->setUserInfo(Value(int64_t(i)));
            // Cells past the last file get no file and are drawn as empty frames.
            if (i < n) sprite->setNRUserInfo(files[size_t(i)]);
        }
    }
    setSpritesNeedUpdate(false);
    setScrollPosition(position);
    setNeedsDisplay(true);
}

// Gives 0 at the top and 1 at the bottom, although y grows upward. With a grid 1000 high and 400
// visible, an origin of 600 gives 0 and an origin of 0 gives 1. A grid that fits, or has no scroll
// view, gives 0.
double MediaBrowserTriggerView::scrollPosition() const {
    ui::ScrollView* scroll = enclosingScrollView(*this);
    if (!scroll) return 0;
    const double D = frame().size.height;
    const gfx::Rect visible = scroll->documentVisibleRect();
    const double h = visible.size.height;
    return D - h > 0 ? (D - (visible.origin.y + h)) / (D - h) : 0;
}

void MediaBrowserTriggerView::setScrollPosition(double p) {
    ui::ScrollView* scroll = enclosingScrollView(*this);
    // NaN has to be rejected here, since a clamp would let it through to the scroll view.
    if (!scroll || !std::isfinite(p)) return;
    p = std::clamp(p, 0.0, 1.0);
    const double D = frame().size.height;
    const double h = scroll->documentVisibleRect().size.height;
    // The inverse of scrollPosition(): for 1000 high, 400 visible and p 0.5, y is 1000 - (300 +
    // 400) = 300.
    const double y = D - h > 0 ? D - ((D - h) * p + h) : p;
    scroll->scrollToPoint({0, y});
    scroll->setNeedsDisplay(true);
    setNeedsDisplay(true);
}

// ---- render pass and drawing

void MediaBrowserTriggerView::drawNow() {
    if (deleted()) return;
    // Hidden means that the option is on and no view shows the grid. The receiver states are then
    // left alone for this pass.
    const bool hidden = ignoreReceiversIfNotVisible() && !hasVisibleView();
    if (needsRender() && !hidden) refreshStatesIfMarked();
    ThreadedCallbackSpriteView::drawNow();
    // Leaves a mark for the work skipped while hidden, so that drawRect() updates the receiver
    // states once the grid is drawn again.
    if (hidden) statesNeedRefresh_ = true;
}

void MediaBrowserTriggerView::drawRect(const gfx::Rect& dirty, gfx::Context& ctx) {
    if (deleted()) return;
    hasVisibleView();
    ctx.setShouldAntialias(false);
    ctx.setFillColor(colorForKey("bg"));
    ctx.fillRect(bounds());
    ThreadedCallbackSpriteView::drawRect(dirty, ctx);
    drawDropMarker(ctx);
    // While hardware learn is on, the whole grid gets a purple tint. It is added to what is drawn,
    // so the cells stay readable, and the normal blend mode is restored for later drawing.
    if (appservices::hardwareLearnFlag()) {
        ctx.setBlendMode(gfx::BlendMode::Plus);
        ctx.setFillColor(ui::Color::deviceRGB(0.2, 0.0, 0.2, 0.5));
        ctx.fillRect(bounds());
        ctx.setBlendMode(gfx::BlendMode::Normal);
    }
    // The mark is cleared before the update, in one step, so a request that arrives during the
    // update is kept for the next draw.
    if (statesNeedRefresh_.exchange(false)) updateAllReceiverStates();
}

// A bar at the left edge of the cell a drop would insert before (the right edge of the last).
void MediaBrowserTriggerView::drawDropMarker(gfx::Context& ctx) {
    const long index = proposedDropIndex();
    Ref<KXSpriteManager> manager = spriteManager();
    if (!draggingEntered_ || index < 0 || !manager) return;
    const std::vector<Ref<KXSprite>> sprites = manager->spriteArray()->lockCreateArrayCopy();
    if (sprites.empty()) return;
    // An index past the last cell means appending. With 12 cells, index 12 marks the right edge of
    // cell 11.
    const bool after = size_t(index) >= sprites.size();
    const long cell = after ? long(sprites.size()) - 1 : index;
    // Searched by stored index, because resizeView() adds the sprites from the last cell to the
    // first and array positions run the other way.
    auto it = std::find_if(sprites.begin(), sprites.end(),
                           [&](const Ref<KXSprite>& s) { return s->userInfo().toInt(-1) == cell; });
    if (it == sprites.end()) return;
    const gfx::Rect r = (*it)->rect();
    const double x = after ? r.origin.x + r.size.width - 3 : r.origin.x;
    ctx.setFillColor(colorForKey("trig"));
    ctx.fillRect(gfx::Rect(x, r.origin.y, 3, r.size.height));
}

// The draw callback resizeView() sets on each sprite. It draws the file or an empty frame first,
// then the receiver's overlay on top. Without a current drawing context it does nothing.
void MediaBrowserTriggerView::drawFileSprite(const Ref<KXSprite>& sprite) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    if (!ctx || !sprite) return;
    // Cell widths are often fractional, such as 62.5. Rounding puts the edges on whole units,
    // which keeps lines even with antialiasing off.
    const gfx::Rect r = gfx::Rect(std::round(sprite->rect().origin.x), std::round(sprite->rect().origin.y),
                                  std::round(sprite->rect().size.width), std::round(sprite->rect().size.height));
    const long i = long(sprite->userInfo().toInt(-1));
    Ref<KXFile> f = std::dynamic_pointer_cast<KXFile>(sprite->NRUserInfo());
    if (!f || f->isEmptyFile()) {
        const gfx::Path path =
            gfx::Path::withRect(gfx::Rect(r.origin.x + 3, r.origin.y + 4, r.size.width - 8, r.size.height - 8));
        // The dash and line join must not reach the next cell or the overlay, hence the saved
        // state.
        ctx->saveGState();
        ctx->setLineJoin(gfx::LineJoin::Round);
        ctx->setLineDash(0, {5, 2});
        ctx->setStrokeColor(colorForKey("frame"));
        ctx->stroke(path);
        ctx->restoreGState();
    } else {
        const gfx::Rect q(r.origin.x + 2, r.origin.y + 2, r.size.width - 4, r.size.height - 4);
        ctx->saveGState();
        ctx->clipToRect(q);
        drawFile(*ctx, f, q);
        // Painted after the file so that it tints the picture. The clip to q is still set, so the
        // tint stops 2 short of the cell's edge although r is filled.
        if (selectedOrProposed(i)) {
            ctx->setFillColor(colorForKey("sel"));
            ctx->fillRect(r);
        }
        ctx->restoreGState();
    }
    const long t = transpose();
    // Transpose shifts which receiver a cell belongs to: with t 8, cell 10 shows receiver 2. Cells
    // before t have no receiver and get no overlay.
    if (Ref<MBTriggerReceiver> row = i >= t ? rowReceiverAtIndex(i - t) : nullptr; row && row->enabled()) {
        const std::string src = row->srcString();
        std::string text = src;
        const int64_t kind = row->srcType();
        // These sources are shown by the part after the last slash, so "/a/b/12" becomes "12".
        // Without a slash, rfind gives npos, adding 1 wraps to 0, and the whole text stays.
        if (kind == kNodeReceiverSrcMIDI || kind == kNodeReceiverSrcOSC || kind == kNodeReceiverSrcKey)
            text = src.substr(src.rfind('/') + 1);
        const std::string layer = row->layerName();
        drawTriggerOverlay(*ctx, text, layer.empty() ? std::string() : "L:'" + layer + "'", r);
    }
}

// Frames the whole cell in the trigger colour. When titles are on and there is something to show,
// it first puts a box in the top right corner, with the text above the subtext. The box is
// measured before it is drawn, since its width and height follow from the fonts.
void MediaBrowserTriggerView::drawTriggerOverlay(gfx::Context& ctx, const std::string& text, const std::string& subtext,
                                                 const gfx::Rect& r) {
    const ui::Color trig = colorForKey("trig");
    if (drawReceiverTitles() && (!text.empty() || !subtext.empty())) {
        auto font = [](double size) {
            return ui::Font::fontWithName("Lucida Grande", size).value_or(ui::Font::systemFont(size));
        };
        double phi = std::max(12.0, r.size.height * 0.42);
        ui::Font textFont = font(phi), subFont = font(12);
        double w = text.empty() ? 0 : ctx.measureText(text, textFont).width;
        // Without a main text its line takes no height, so the subtext moves up to the top.
        if (text.empty()) phi = 0;
        double sh = 0;
        if (!subtext.empty()) {
            const gfx::Size s = ctx.measureText(subtext, subFont);
            w = std::max(w, s.width);
            sh = s.height;
        }
        // The box is at least 45% of the cell's width, so short texts get boxes of equal width.
        const double m = r.size.width * 0.45;
        if (m > w) {
            w = m;
        } else if (w > r.size.width) {
            // Shrinks the font by the overflow, with 1.2 as a reserve for the padding. Text 150
            // wide at size 25.2 in a cell 100 wide gives 25.2 / 1.8 = 14. It stops at 8, so a very
            // long text can still be wider than the cell.
            const double shrunk = std::max(8.0, phi / (1.2 * w / r.size.width));
            textFont = font(shrunk);
            subFont = font(8);
            // The sizes must be measured again with the new fonts, or the box would keep its old
            // width.
            w = text.empty() ? 0 : ctx.measureText(text, textFont).width;
            if (!subtext.empty()) {
                const gfx::Size s = ctx.measureText(subtext, subFont);
                w = std::max(w, s.width);
                sh = s.height;
            }
            phi = text.empty() ? 0 : shrunk;
        }
        const double x = r.origin.x + r.size.width - (w + 6);
        const double top = r.origin.y + r.size.height;
        const gfx::Rect box(x, top - (phi + 3) - sh, w + 6, phi + 3 + sh);
        ctx.setFillColor(colorForKey("trigBG"));
        ctx.fillRect(box);
        ctx.setStrokeColor(trig);
        ctx.strokeRect(box);
        ctx.setShouldAntialias(true);
        ctx.setFillColor(trig);
        if (!text.empty()) {
            ctx.setFont(textFont);
            ctx.drawText(text, {x + 6, top - phi - 3});
        }
        if (!subtext.empty()) {
            ctx.setFont(subFont);
            ctx.drawText(subtext, {x + 4, top - phi - 3 - sh + 2});
        }
        ctx.setShouldAntialias(false);
    }
    ctx.setStrokeColor(trig);
    ctx.setLineWidth(3);
    ctx.strokeRect(r);
    ctx.setLineWidth(1);
}

// Paints in layers, where later ones cover earlier ones: background, icon, title strip with
// warning, the names using the file, the waiting tint and the status dot. It leaves antialiasing
// off, as the rest of the grid's drawing expects.
void MediaBrowserTriggerView::drawFile(gfx::Context& ctx, const Ref<KXFile>& f, const gfx::Rect& q) {
    const int64_t status = f->status();
    const std::string title = f->fileName();
    // A missing file gets no background of its own, so the grid's colour shows through.
    if (status != kxfilestatus::Missing) {
        ctx.setFillColor(colorForKey("frame"));
        ctx.fillRect(q);
    }
    const int32_t mode = displayMode();
    Ref<ui::Image> icon = mode == 0 || mode == 2 ? iconImage(f) : nullptr;
    // Mode 2 keeps the lowest 12 units free for the title strip; otherwise the icon may use the
    // whole area.
    const gfx::Rect iconArea = mode == 2 ? gfx::Rect(q.origin.x, q.origin.y + 12, q.size.width, q.size.height - 12) : q;
    gfx::Rect iconRect;
    if (icon && icon->width() > 0 && icon->height() > 0) {
        iconRect = KXSizingTool::rectThatFitsRect(gfx::Rect(0, 0, icon->width(), icon->height()), iconArea, 0);
        ctx.drawImage(*icon, iconRect);
    }
    ctx.setShouldAntialias(true);
    const ui::Color warning = ui::Color::deviceRGB(1, 0.5, 0, 0.5);
    if ((mode == 1 || mode == 2) && !title.empty()) {
        const gfx::Rect strip(q.origin.x, q.origin.y, q.size.width, 12);
        ctx.setFillColor(colorForKey("titleBG"));
        ctx.fillRect(strip);
        const TextAttribs titleAttribs = titleTextAttribs();
        ctx.setFillColor(titleAttribs.color.value_or(ui::Color::whiteColor()));
        const ui::Font font = titleAttribs.font.value_or(ui::Font::systemFont(10));
        ctx.setFont(font);
        // One line from the strip's top, cut at its edge: a name is never wrapped out of sight at
        // a hyphen or a space (a recording's "27.01.01-Main Output-..." showed as "27.01.01-").
        ctx.saveGState();
        ctx.clipToRect(strip);
        // With an icon the extension is dropped; in the title-only mode the full file name is
        // shown.
        ctx.drawText(mode == 2 ? withoutExtension(title) : title, {strip.x(), strip.maxY() - font.ascender()});
        ctx.restoreGState();
        if (f->showWarning()) {
            ctx.setFillColor(warning);
            ctx.fillRect(strip);
        }
    } else if (mode == 0 && icon && f->showWarning()) {
        ctx.setFillColor(warning);
        ctx.fillRect(iconRect);
    }
    const std::vector<std::string> users = f->delegateDisplayNames();
    // Names are listed from the top down, 11 units each, until the next would start below the
    // cell. An area 50 high has room for four, at 39, 28, 17 and 6 above its lower edge.
    if (!users.empty()) {
        ctx.setBlendMode(gfx::BlendMode::SourceAtop);
        ctx.setFillColor(colorForKey("layerSel"));
        ctx.fillRect(q);
        ctx.setBlendMode(gfx::BlendMode::Normal);
        if (mode == 0 || mode == 2) {
            ctx.setFillColor(colorForKey("layerSelText"));
            for (size_t k = 1; k <= users.size(); ++k) {
                const double y = q.origin.y + q.size.height - 11.0 * double(k);
                if (y < q.origin.y) break;
                ctx.drawText(users[k - 1], {q.origin.x + 2, y});
            }
        }
    }
    Ref<MBLayerItem> item = layerItemForFilePath(f->filePath());
    // Tints a clip whose layer is active but still waits for its trigger, so it differs from one
    // that is merely in use.
    if (item && item->waitingForTrigger() && item->active()) {
        ctx.setFillColor(ui::Color::deviceRGB(1, 0.5, 0.1, 0.25));
        ctx.fillRect(q);
        ctx.setStrokeColor(ui::Color::deviceRGB(1, 0.5, 0.1, 0.25));
        ctx.setLineWidth(2);
        ctx.strokeRect(q);
        ctx.setLineWidth(1);
    }
    const gfx::Rect dot(q.origin.x + q.size.width - 10, q.origin.y + q.size.height - 10, 10, 10);
    // Red means the file still waits to be loaded or cached, green that it is loaded and cached.
    // Other states get no dot.
    if (status == kxfilestatus::WaitingToCache || status == kxfilestatus::WaitingToLoadAndCache) {
        ctx.setFillColor(ui::Color::redColor());
        ctx.fillEllipse(dot);
    } else if (status == kxfilestatus::LoadedAndCached) {
        ctx.setFillColor(ui::Color::greenColor());
        ctx.fillEllipse(dot);
    }
    ctx.setShouldAntialias(false);
}

// ---- selection and mouse

std::set<long> MediaBrowserTriggerView::selectedIndexes() const {
    // Returns a copy made under the lock, so callers can loop over it while the selection changes.
    std::lock_guard guard(selectionLock_);
    return selected_;
}

std::set<long> MediaBrowserTriggerView::proposedSelectedIndexes() const {
    std::lock_guard guard(selectionLock_);
    return proposed_;
}

bool MediaBrowserTriggerView::selectedOrProposed(long index) const {
    // Both sets are checked under one lock, so a drag that turns the proposed set into the
    // selection cannot slip between the two tests.
    std::lock_guard guard(selectionLock_);
    return selected_.count(index) || proposed_.count(index);
}

// Clears the range being dragged as well as the selection. It does not ask for a redraw; callers
// do that themselves.
void MediaBrowserTriggerView::deselectAll() {
    std::lock_guard guard(selectionLock_);
    selected_.clear();
    proposed_.clear();
}

void MediaBrowserTriggerView::deselectIndex(long index) {
    if (deleted()) return;
    {
        // The inner block releases the lock before the redraw is requested, so it is not held
        // while other code runs.
        std::lock_guard guard(selectionLock_);
        selected_.erase(index);
    }
    requestRedraw();
}

void MediaBrowserTriggerView::selectAll() {
    if (deleted()) return;
    Ref<KXSpriteManager> manager = spriteManager();
    // Counts the cells, not the files, so the indexes of empty cells are selected too.
    const long n = manager ? long(manager->spriteArray()->count()) : 0;
    {
        std::lock_guard guard(selectionLock_);
        for (long i = 0; i < n; ++i) selected_.insert(i);
    }
    requestRedraw();
}

// Without extend the given indexes replace the selection. The proposed set is untouched and no
// redraw is requested.
void MediaBrowserTriggerView::selectIndexes(const std::set<long>& indexes, bool extend) {
    std::lock_guard guard(selectionLock_);
    if (!extend) selected_.clear();
    selected_.insert(indexes.begin(), indexes.end());
}

Ref<KXSprite> MediaBrowserTriggerView::fileSpriteAtPoint(gfx::Point point) const {
    if (deleted()) return nullptr;
    Ref<KXSpriteManager> manager = spriteManager();
    if (!manager) return nullptr;
    // The point must be in the same units as the sprite rects; menuForEvent() scales it first.
    // Locked sprites are passed over, and a point outside the cells gives null.
    for (const Ref<KXSprite>& s : manager->spriteArray()->lockCreateArrayCopy())
        if (!s->locked() && s->rect().containsPoint(point)) return s;
    return nullptr;
}

// Handles a whole mouse gesture. The press sets the start cell and one of two drag modes, drag
// events extend the range or move the clips, and the remaining events finish the gesture. During
// hardware learn a press only opens the inspector.
void MediaBrowserTriggerView::actionFileSprite(const Ref<KXSprite>& sprite) {
    if (deleted() || !sprite) return;
    const int type = sprite->lastActionType();
    if (appservices::hardwareLearnFlag()) {
        if (type == kKXSpriteMouseDown) inspectView();
        return;
    }
    if (type == kKXSpriteRightMouseDown) return;
    const long i = long(sprite->userInfo().toInt(-1));
    Ref<KXFile> f = std::dynamic_pointer_cast<KXFile>(sprite->NRUserInfo());
    // Read before anything changes, because the branches below depend on whether the clip was
    // selected when the press began.
    const bool was = selectedIndexes().count(i) != 0;
    const uint32_t flags = sprite->mouseDownModifierFlags();
    if (type == kKXSpriteMouseDown || type == kKXSpriteDoubleClick) {
        startDragSelect_ = startDragMove_ = false;
        mouseDownIndex_ = i;
        if (!f || f->isEmptyFile()) {
            // Pressing an empty cell can eject: triggering with no file stands for that, if the
            // option is on. The selection is cleared either way.
            if (ejectOnEmptyClip()) triggerFile(nullptr);
            deselectAll();
        } else if ((flags & ui::kShiftKeyMask) || (flags & ui::kCommandKeyMask)) {
            const bool shift = (flags & ui::kShiftKeyMask) != 0;
            {
                std::lock_guard guard(selectionLock_);
                if (was)
                    selected_.erase(i);
                else
                    selected_.insert(i);
            }
            startDragSelect_ = shift;
            // A Command-click that adds a clip shows the selection in the inspector.
            if (!shift && !was) inspectSelectedFiles();
        } else if (was) {
            // A press on a selected clip does not trigger it yet. A drag moves the selection, and
            // a release without a drag clears it.
            startDragMove_ = true;
        } else {
            // A plain press on an unselected clip plays it without selecting it.
            deselectAll();
            triggerFile(f);
            statesNeedRefresh_ = true;
        }
    } else if (type == kKXSpriteMouseDragged) {
        if (startDragMove_) {
            // The drag takes the rest of the gesture.
            startDragMove_ = false;
            noteGestureEnded();
            dragSelection();
            return;
        }
        if (startDragSelect_) {
            Ref<KXSprite> under = fileSpriteAtPoint(sprite->lastActionCoords());
            if (under) {
                long t = long(under->userInfo().toInt(-1));
                const long count = long(displayedFiles().size());
                // Cells past the last file count as one place just after it: with 10 files, cell
                // 14 becomes 10. The range then does not grow over the empty cells.
                if (t >= count) t = count;
                std::lock_guard guard(selectionLock_);
                // Starts from the fixed selection at every move, so the range shrinks when the
                // mouse goes back. Pressed at 3, dragged to 6 and back to 4, only 3 and 4 are
                // added.
                proposed_ = selected_;
                for (long k = std::min(mouseDownIndex_, t); k <= std::max(mouseDownIndex_, t); ++k) proposed_.insert(k);
            }
        }
        requestRedraw();
        // Must return here, since the common ending would replace the proposed range with the old
        // selection.
        return;
    } else {
        if (startDragSelect_) {
            std::lock_guard guard(selectionLock_);
            // The release makes the proposed range the selection. After a Shift-click without a
            // drag both sets are already equal, because the press copied one to the other.
            selected_ = proposed_;
        } else if (startDragMove_) {
            deselectAll();
        }
        startDragSelect_ = startDragMove_ = false;
    }
    {
        std::lock_guard guard(selectionLock_);
        proposed_ = selected_;
    }
    requestRedraw();
}
