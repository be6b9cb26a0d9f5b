/*
 * Draws a position element's point on a canvas fitted into the view and turns mouse locations back
 * into normalised points. A drag goes to the element, which raises its change count. drawRect
 * notes the count it drew, and _renderAllPositionUIs compares the two for the registered pads and
 * queues a redraw on the main thread for those that lag. That way a point moved by a receiver or a
 * host on another thread also shows up. The registry holds weak references and is used only under
 * registryLock.
 */
#include "app/elements/position/PositionUI.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "app/control/ground/AddressSpaceMenus.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "platform/bufferpool/KXSizingTool.h"
#include "platform/foundation/Dispatch.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Menu.h"
#include "platform/ui/gfx/Context.h"

namespace {
// The live pads; the render pass reads it, pads join and leave it.
std::mutex& registryLock() {
    static std::mutex lock;
    return lock;
}
std::vector<WeakRef<PositionUI>>& registry() {
    // Allocated once and never destroyed, so a pad leaving while the process exits still finds a
    // live vector.
    static auto* pads = new std::vector<WeakRef<PositionUI>>();
    return *pads;
}
// Side of the square that marks the point; half of it is subtracted to centre the mark.
constexpr double kPointSide = 8;
}  // namespace

Ref<PositionUI> PositionUI::initWithFrame(const gfx::Rect& frame, const Ref<PositionElement>& element) {
    Ref<PositionUI> pad = makeObject<PositionUI>(frame);
    // Set before the pad joins the registry, since a render pass on another thread may ask for the
    // element as soon as it is listed.
    pad->element_ = element;
    std::lock_guard lock(registryLock());
    registry().push_back(pad);
    return pad;
}

void PositionUI::prepareToBeDeleted() {
    if (objectDeleted()) return;
    {
        std::lock_guard lock(registryLock());
        // Entries whose pad has already gone are swept out along with this one.
        std::erase_if(registry(), [this](const WeakRef<PositionUI>& w) {
            Ref<PositionUI> pad = w.lock();
            return !pad || pad.get() == this;
        });
    }
    ui::View::prepareToBeDeleted();
}

gfx::Rect PositionUI::canvasRect() const {
    Ref<PositionElement> element = posElement();
    if (!element) return {};
    const gfx::Size size = element->size();
    // Written as !(x > 0) so that a NaN also counts as empty. Callers take an empty rectangle to
    // mean there is no canvas.
    if (!(size.width > 0) || !(size.height > 0) || bounds().width() <= 0 || bounds().height() <= 0) return {};
    return KXSizingTool::rectThatFitsRect(gfx::Rect(0, 0, size.width, size.height), bounds(), 0);
}

// With a canvas of 160 x 120 at (10, 0), the point (0.25, 0.5) gives an 8 x 8 square at (46, 56).
// An empty canvas gives a square around the origin, so drawRect tests the canvas first.
gfx::Rect PositionUI::pointRect() const {
    Ref<PositionElement> element = posElement();
    const gfx::Rect canvas = canvasRect();
    if (!element) return {};
    const gfx::Point p = element->point();
    return {p.x * canvas.width() + canvas.x() - kPointSide / 2, p.y * canvas.height() + canvas.y() - kPointSide / 2,
            kPointSide, kPointSide};
}

// The inverse of pointRect's mapping. The clamp holds a drag that leaves the canvas at its edge: x
// 200 on a canvas starting at 10 and 160 wide is 1.1875 and becomes 1. An empty canvas gives no
// point, which also avoids dividing by zero.
std::optional<gfx::Point> PositionUI::pointForLocation(gfx::Point location) const {
    const gfx::Rect canvas = canvasRect();
    if (!(canvas.width() > 0) || !(canvas.height() > 0)) return std::nullopt;
    return gfx::Point{std::clamp((location.x - canvas.x()) / canvas.width(), 0.0, 1.0),
                      std::clamp((location.y - canvas.y()) / canvas.height(), 0.0, 1.0)};
}

void PositionUI::drawRect(const gfx::Rect&, gfx::Context& ctx) {
    Ref<PositionElement> element = posElement();
    if (objectDeleted() || !element) return;
    // The count is noted before the point is read. A change that arrives during drawing then
    // leaves the counts different and brings another redraw, where noting it afterwards would lose
    // that change.
    drawnChange_.store(element->changeCount());
    // Lets the render pass queue the next redraw for this pad.
    displayQueued_.store(false);
    FormatSupplier* supplier = views::nearestFormatSupplier(this);
    const ui::Color bg = (supplier ? supplier->bgColor() : std::nullopt).value_or(ui::Color::whiteColor());
    std::optional<ui::Color> stroke;
    if (supplier)
        if (std::optional<TextAttribs> attribs = supplier->textLabelAttribs()) stroke = attribs->color;
    const ui::Color line = stroke.value_or(ui::Color::blackColor());
    ctx.saveGState();
    // Together with the rounding below, this keeps the one-point outline and the square sharp.
    ctx.setShouldAntialias(false);
    ctx.setFillColor(bg);
    ctx.fillRect(bounds());
    const gfx::Rect canvas = canvasRect();
    if (canvas.width() > 0 && canvas.height() > 0) {
        const gfx::Rect whole(std::round(canvas.x()), std::round(canvas.y()), std::round(canvas.width()),
                              std::round(canvas.height()));
        ctx.setStrokeColor(line);
        ctx.setLineWidth(1);
        ctx.strokeRect(whole);
        const gfx::Rect p = pointRect();
        ctx.setFillColor(line);
        ctx.fillRect(gfx::Rect(std::round(p.x()), std::round(p.y()), p.width(), p.height()));
    }
    ctx.restoreGState();
}

void PositionUI::track(const ui::Event& e) {
    Ref<PositionElement> element = posElement();
    if (objectDeleted() || !element) return;
    // The nullptr means the location is in window coordinates. Without a canvas the click is
    // dropped.
    if (std::optional<gfx::Point> p = pointForLocation(convertPointFromView(e.locationInWindow, nullptr)))
        element->positionUIUpdated(*p);
}

// A control-click opens the menu, and drags and releases with control held are ignored too, so
// using the menu does not move the point.
void PositionUI::mouseDown(const ui::Event& e) {
    if (e.control()) {
        openContextualMenu(e);
        return;
    }
    track(e);
}

void PositionUI::mouseDragged(const ui::Event& e) {
    if (!e.control()) track(e);
}

// The release is tracked as well, so a plain click reports its point twice, once on press and once
// here.
void PositionUI::mouseUp(const ui::Event& e) {
    if (!e.control()) track(e);
}

void PositionUI::rightMouseDown(const ui::Event& e) { openContextualMenu(e); }

Ref<KXMenuRep> PositionUI::makeContextMenu() {
    Ref<KXMenuRep> menu = KXMenuRep::make();
    // The menu's actions hold the pad weakly, so an open menu does not keep it alive and a late
    // choice does nothing.
    WeakRef<PositionUI> weak = selfRef<PositionUI>();
    Ref<KXMenuItemRep> disable = menu->addItemWithTitle(std::string("Disable Data Sources"));
    disable->setTarget(selfRef<Object>());
    disable->setAction([weak](Object*) {
        if (Ref<PositionUI> pad = weak.lock()) pad->disableItemChosen();
    });
    menu->addSeparatorItem();
    if (Ref<KXMenuRep> nodes = addressspacemenus::makeMenuForNode(
            OSCAddressSpace::mainAddressSpace(), {kOSCNodeType2DPoint}, selfRef<Object>(), [weak](Object* item) {
                Ref<PositionUI> pad = weak.lock();
                if (!pad) return;
                const std::string address = addressspacemenus::addressOfItem(item);
                // An item without an address becomes nullopt, which bindAxesToNode takes as the
                // request to unbind.
                pad->oscNodeChosen(address.empty() ? std::nullopt : std::optional<std::string>(address));
            }))
        menu->addItemsFromMenuRep(nodes);
    return menu;
}

void PositionUI::openContextualMenu(const ui::Event& e) {
    if (objectDeleted() || !posElement()) return;
    makeContextMenu()->createNSMenuFromMe()->popUpContextMenu(e, this);
}

void PositionUI::oscNodeChosen(const std::optional<std::string>& address) {
    if (objectDeleted()) return;
    if (Ref<PositionElement> element = posElement()) element->bindAxesToNode(address);
}

void PositionUI::disableItemChosen() {
    if (objectDeleted()) return;
    if (Ref<PositionElement> element = posElement()) element->disableDataSources();
}

// Tests for a difference and not for a larger count, so several changes between two passes cost
// one redraw.
bool PositionUI::needsRender() const {
    Ref<PositionElement> element = posElement();
    return element && element->changeCount() != drawnChange_.load();
}

// Strong references are collected under the lock and used after it is released, so no pad code
// runs while the registry is locked.
void PositionUI::_renderAllPositionUIs() {
    std::vector<Ref<PositionUI>> pads;
    {
        std::lock_guard lock(registryLock());
        for (const WeakRef<PositionUI>& w : registry())
            if (Ref<PositionUI> pad = w.lock()) pads.push_back(std::move(pad));
    }
    for (const Ref<PositionUI>& pad : pads) {
        // The exchange stands last, so the flag is raised only for a pad that really needs
        // drawing. While it stays raised, until drawRect clears it, further passes skip the pad
        // and the main queue does not fill with repeats.
        if (pad->objectDeleted() || !pad->needsRender() || pad->displayQueued_.exchange(true)) continue;
        WeakRef<PositionUI> weak = pad;
        dispatch::async(dispatch::main(), [weak] {
            if (Ref<PositionUI> p = weak.lock(); p && !p->objectDeleted()) p->setNeedsDisplay(true);
        });
    }
    // The pads are let go on the main thread: a view is never released elsewhere.
    if (!pads.empty() && !dispatch::isMainThread()) dispatch::async(dispatch::main(), [held = std::move(pads)] {});
}

// Uses expired() and not lock(), so counting never becomes the last owner of a view. Expired
// entries can stay listed until another pad leaves, hence the test.
size_t PositionUI::livePadCount() {
    std::lock_guard lock(registryLock());
    return size_t(
        std::count_if(registry().begin(), registry().end(), [](const WeakRef<PositionUI>& w) { return !w.expired(); }));
}
