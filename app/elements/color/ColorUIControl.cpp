/*
 * Paints a colour swatch and turns clicks on it into inspection or into a choice of colour source.
 * Rendering enters at drawOffscreen, which reads the model and passes plain values to the static
 * drawSwatch. The menu functions take a ColorItem rather than this control's own swatch, so
 * ColorWheelControl opens the same menu through popUpSourceMenu. What the user picks there ends in
 * chooseSource or disableFirstReceiver, which act on the item's first receiver.
 */
#include "app/elements/color/ColorUIControl.h"

#include "app/control/ground/AddressSpaceMenus.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Menu.h"

// Made on the first call and deliberately left on the heap, so it is not destroyed at exit while a
// control might still use it.
const Ref<KXSpriteControlRenderList>& ColorUIControl::controlRenderList() {
    static const auto* list = new Ref<KXSpriteControlRenderList>(KXSpriteControlRenderList::make());
    return *list;
}

Ref<ColorUIControl> ColorUIControl::initWithFrame(const gfx::Rect& frame, const Ref<ColorUI>& swatch) {
    auto control = makeControl<ColorUIControl>(frame);
    control->setSkipBoundsRotation(true);
    control->showModel(swatch);
    control->setNeedsRender();
    return control;
}

void ColorUIControl::drawSwatch(gfx::Context& ctx, const gfx::Rect& bounds, const ColorUI::RGBA& c,
                                const std::optional<ui::Color>& frame, bool dataSourceDrop, bool oscSendDrop) {
    const double x = bounds.origin.x, w = bounds.size.width, h = bounds.size.height;
    // y grows upward from the bounds' bottom edge, whichever way the context is flipped.
    const bool flipped = ctx.isFlipped();
    // With origin y 10 and height 20, an `up` of 5 gives 15 in an upright context and 25 in a
    // flipped one.
    auto Y = [&](double up) { return flipped ? bounds.origin.y + h - up : bounds.origin.y + up; };
    auto triangle = [&](double x1, double y1, double x2, double y2, double x3, double y3, const ui::Color& fill) {
        ctx.setFillColor(fill);
        ctx.beginPath();
        ctx.moveTo(x + x1, Y(y1));
        ctx.lineTo(x + x2, Y(y2));
        ctx.lineTo(x + x3, Y(y3));
        ctx.closePath();
        ctx.fillPath();
    };
    ctx.saveGState();
    // The triangles end on the diagonals. Smoothing would leave half-covered pixels there and show
    // a seam between the parts.
    ctx.setShouldAntialias(false);
    ctx.setBlendMode(gfx::BlendMode::Normal);
    ctx.setFillColor(ui::Color::blackColor());
    ctx.fillRect(bounds);
    // White takes the half below the falling diagonal. The opaque triangle later covers the half
    // below the rising one, so white survives in the left quarter and black in the top quarter.
    triangle(0, 0, 0, h, w, 0, ui::Color::whiteColor());
    // The colour with its alpha over the black and white halves, then opaque below the diagonal.
    ctx.setBlendMode(gfx::BlendMode::SourceAtop);
    // The backdrop is opaque by now, so this mixes by alpha. Red at alpha 0.25 becomes (0.25, 0,
    // 0) over black and (1, 0.75, 0.75) over white.
    ctx.setFillColor(ui::Color{c[0], c[1], c[2], c[3]});
    ctx.fillRect(bounds);
    ctx.setBlendMode(gfx::BlendMode::Normal);
    triangle(0, 0, w, 0, w, h, ui::Color{c[0], c[1], c[2], 1.0});
    if (frame) {
        ctx.setStrokeColor(*frame);
        ctx.setLineWidth(1);
        // A line of width 1 reaches half a unit to each side. Inset by 0.5, it covers exactly the
        // outermost unit: in a width of 20, 0 to 1 and 19 to 20.
        ctx.strokeRect(gfx::Rect(bounds.origin.x + 0.5, bounds.origin.y + 0.5, w - 1, h - 1));
    }
    if (dataSourceDrop || oscSendDrop) {
        ctx.setBlendMode(gfx::BlendMode::Plus);
        // Plus adds to what is drawn, so one channel goes to full and the others keep the swatch
        // visible. The data-source drop wins if both flags are set.
        ctx.setFillColor(dataSourceDrop ? ui::Color{1, 0, 0, 1} : ui::Color{0, 1, 0, 1});
        ctx.fillRect(bounds);
    }
    ctx.restoreGState();
}

void ColorUIControl::drawOffscreen(gfx::Context& ctx, const gfx::Rect& bounds) {
    Ref<ColorUI> s = swatch();
    if (!s) {
        KXUIObjectControl::drawOffscreen(ctx, bounds);
        return;
    }
    std::optional<ui::Color> frame;
    if (s->inspected()) frame = keyedarchive::colorFromValue(s->getRelevantColorDict()["onStrokeColor"]);
    drawSwatch(ctx, bounds, s->rawRGBColor(), frame, targetOfDataSourceDrop(), targetOfOSCSendDrop());
}

// The Control test comes before preventClickInspect(), so the source menu still opens on a swatch
// whose clicks may not inspect. That setting ends both the plain and the Shift-click.
void ColorUIControl::mouseDown(const ui::Event& e) {
    if (deleted()) return;
    if (e.control()) {
        rightMouseDown(e);
        return;
    }
    Ref<ColorUI> s = swatch();
    if (!s || preventClickInspect()) return;
    if (e.shift()) {
        if (s->inspected())
            ColorUI::uninspectThisObject(s.get());
        else
            ColorUI::inspectThisObjectToo(s);
        return;
    }
    if (!s->inspected()) ColorUI::inspectThisObject(s);
    followLearn(s, -1);
}

void ColorUIControl::rightMouseDown(const ui::Event& e) {
    Ref<ColorUI> s = swatch();
    if (deleted() || !s) return;
    popUpSourceMenu(s, e, this);
}

Ref<KXMenuRep> ColorUIControl::sourceNodeMenu(const Ref<ColorItem>& item) {
    // The callback lives as long as the menu. Holding the item weakly keeps the menu from
    // prolonging its life, and a choice made after it is gone does nothing.
    WeakRef<ColorItem> weak = item;
    return addressspacemenus::makeMenuForNode(OSCAddressSpace::mainAddressSpace(), {kOSCNodeTypeColor}, item,
                                              [weak](Object* chosen) {
                                                  if (auto i = weak.lock())
                                                      chooseSource(*i, addressspacemenus::addressOfItem(chosen));
                                              });
}

void ColorUIControl::popUpSourceMenu(const Ref<ColorItem>& item, const ui::Event& e, ui::View* view) {
    WeakRef<ColorItem> weak = item;
    Ref<KXMenuRep> nodes = sourceNodeMenu(item);
    Ref<ui::Menu> menu = nodes ? nodes->createNSMenuFromMe() : nullptr;
    // Without a node menu an empty one stands in, so the disable entry is still offered.
    if (!menu) menu = ui::Menu::initWithTitle("");
    // Both inserts go to index 0, so they are made in reverse: the disable entry pushes the
    // separator down to index 1, above the nodes.
    menu->insertItem(ui::MenuItem::separatorItem(), 0);
    menu->insertItem(ui::MenuItem::initWithTitle("Disable Data Sources", ui::Action([weak](Object*) {
                                                     if (auto i = weak.lock()) disableFirstReceiver(*i);
                                                 })),
                     0);
    menu->popUpContextMenu(e, view);
}

void ColorUIControl::oscNodeChosen(const std::string& address) {
    if (Ref<ColorUI> s = swatch(); s && !deleted()) chooseSource(*s, address);
}

void ColorUIControl::disableItemChosen() {
    if (Ref<ColorUI> s = swatch(); s && !deleted()) disableFirstReceiver(*s);
}

void ColorUIControl::chooseSource(ColorItem& item, const std::string& address) {
    if (item.deleted()) return;
    Ref<KXNodeReceiver> r = item.receiverArray()->lockFirstObject();
    if (!r) r = item.createNewReceiver();
    if (!r) return;
    if (!address.empty()) {
        // The address is set before enabling, and in the other branch the receiver is disabled
        // before its address is replaced. Either way it is not left enabled on an address that is
        // about to change.
        r->setSrcString(address);
        r->setEnabled(true);
    } else {
        r->setEnabled(false);
        r->setSrcString("/<No Src Chosen>");
    }
}

// Makes no receiver when there is none, and leaves the address in place, so enabling the receiver
// again returns to the same source.
void ColorUIControl::disableFirstReceiver(ColorItem& item) {
    if (item.deleted()) return;
    if (Ref<KXNodeReceiver> r = item.receiverArray()->lockFirstObject()) r->setEnabled(false);
}
