// The interfaces of the OSC and DMX sender inspectors: the settings every type shares above a
// tab view with one tab per sender type.

#include "app/devices/DMXSenderInspector.h"
#include "app/devices/OSCSenderInspector.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
// Makes the controls of a pane for one inspector. Each maker adds its control to the parent view
// it is given; those that make an input control also bind its action to the inspector and return
// it, so that the caller can store it in an outlet.
template <class Inspector>
struct Builder {
    using Handler = void (Inspector::*)(Object*);
    Ref<Inspector> inspector;

    // A handler is a member function of the inspector, so an action needs both the inspector and
    // the function.
    ui::Action action(Handler h) const { return ui::Action::bind(inspector, h); }
    void label(const Ref<ui::View>& in, const std::string& text, int x, int y, int w = 90) const {
        auto l = ui::TextField::labelWithString(text);
        l->setFrame(gfx::Rect(x, y, w, 18));
        in->addSubview(l);
    }
    Ref<ui::TextField> field(const Ref<ui::View>& in, int x, int y, int w, Handler h) const {
        auto f = ui::TextField::initWithFrame(gfx::Rect(x, y, w, 20));
        // The handler also runs when editing ends, so a typed value is taken without a separate
        // confirmation.
        f->setSendsActionOnEndEditing(true);
        f->setAction(action(h));
        in->addSubview(f);
        return f;
    }
    Ref<ui::Button> checkbox(const Ref<ui::View>& in, const std::string& title, int x, int y, Handler h) const {
        auto b = ui::Button::checkboxWithTitle(title, action(h));
        b->setFrame(gfx::Rect(x, y, 150, 20));
        in->addSubview(b);
        return b;
    }
    Ref<ui::PopUpButton> popUp(const Ref<ui::View>& in, int x, int y, std::vector<std::string> titles,
                               Handler h) const {
        auto p = ui::PopUpButton::initWithFrame(gfx::Rect(x, y, 150, 22));
        p->addItemsWithTitles(titles);
        p->setAction(action(h));
        in->addSubview(p);
        return p;
    }
    // A described pop-up whose clicks never inspect its model. Its action runs as the choice is
    // made: queued to the main thread, it would read the pop-up after a refresh could have put
    // the sender's old item back.
    Ref<KXPopUpButton> describedPopUp(const Ref<ui::View>& in, int x, int y, std::vector<std::string> titles,
                                      Handler h) const {
        auto p = KXPopUpButton::initWithFrame(gfx::Rect(x, y, 150, 22));
        p->setPreventClickInspect(true);
        p->addItemsWithTitles(titles);
        p->setAction(action(h));
        in->addSubview(p);
        return p;
    }
    // A page is 276 wide, just inside the tab view of 280 that finish makes.
    static Ref<ui::View> tab() { return ui::View::initWithFrame(gfx::Rect(0, 0, 276, 200)); }
    std::vector<Ref<Object>> finish(const Ref<InspectorObjectView>& pane, int y,
                                    std::vector<Ref<KXNSTabViewItem>> tabs) const {
        // The tab view starts at y and leaves 4 units of the pane's 300. For the OSC pane y is 46,
        // which gives a height of 300 - 46 - 4 = 250.
        inspector->tabView = KXNSTabView::initWithFrame(gfx::Rect(2, y, 280, 300 - y - 4), std::move(tabs));
        pane->addSubview(inspector->tabView);
        // The pane and the inspector are linked both ways: the pane learns which object it shows,
        // and the inspector learns which view is its own.
        pane->setObject(inspector);
        inspector->setObjectView(pane);
        return {pane, inspector->tabView};
    }
};

// Fills the outlets of an OSC inspector and returns its pane and tab view. An owner of another
// class gets an empty list and stays untouched. All outlets that showSender writes to are set
// here, so a new control has to be added in both places.
std::vector<Ref<Object>> buildOSCSenderInspector(const Ref<Object>& owner) {
    using I = OSCSenderInspector;
    auto inspector = std::dynamic_pointer_cast<I>(owner);
    if (!inspector) return {};
    Builder<I> b{inspector};
    auto& i = *inspector;
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 284, 300));
    b.label(pane, "Address", 8, 20, 60);
    i.msgAddressField = b.field(pane, 70, 20, 206, &I::msgAddressFieldUsed);

    auto boolTab = b.tab();
    b.label(boolTab, "Threshold", 8, 8);
    i.boolThreshSlider = ui::Slider::initWithFrame(gfx::Rect(100, 8, 160, 20));
    // The slider's range limits the threshold that boolThreshSliderUsed passes on to 0 through 1.
    i.boolThreshSlider->setRange(0, 1);
    i.boolThreshSlider->setAction(b.action(&I::boolThreshSliderUsed));
    boolTab->addSubview(i.boolThreshSlider);
    i.boolInvertButton = b.checkbox(boolTab, "Invert", 8, 34, &I::boolInvertButtonUsed);

    auto intTab = b.tab();
    b.label(intTab, "Low", 8, 8);
    i.lowIntField = b.field(intTab, 100, 8, 80, &I::lowIntFieldUsed);
    b.label(intTab, "High", 8, 32);
    i.highIntField = b.field(intTab, 100, 32, 80, &I::highIntFieldUsed);
    i.intInvertButton = b.checkbox(intTab, "Invert", 8, 58, &I::intInvertButtonUsed);
    i.longLongToggle = b.checkbox(intTab, "Send 64-bit integers", 8, 80, &I::longLongToggleUsed);

    auto floatTab = b.tab();
    i.normalizeToggle = b.checkbox(floatTab, "Normalize", 8, 8, &I::normalizeToggleUsed);
    i.floatInvertButton = b.checkbox(floatTab, "Invert", 8, 30, &I::floatInvertButtonUsed);
    i.doubleToggle = b.checkbox(floatTab, "Send doubles", 8, 52, &I::doubleToggleUsed);
    i.exprButton = b.checkbox(floatTab, "Expression", 8, 74, &I::exprButtonUsed);
    i.exprField = b.field(floatTab, 8, 96, 260, &I::exprFieldUsed);

    auto momentaryTab = b.tab();
    // The order matters: momentaryMatrixUsed stores the row number as the sender's momentary type,
    // so "Send infinity" is type 1.
    const char* rows[] = {"Send no value", "Send infinity"};
    for (int r = 0; r < 2; ++r) {
        // A reference into the inspector's matrix, so that the new button lands in the outlet
        // where selectRow and rowOf look for it.
        auto& row = i.momentaryMatrix.rows[r];
        row = ui::Button::radioButtonWithTitle(rows[r], b.action(&I::momentaryMatrixUsed));
        row->setFrame(gfx::Rect(8, 8 + 22 * r, 150, 20));
        momentaryTab->addSubview(row);
    }

    // The tabs have to stand in the order senderTypeForTab counts them: Float is at index 2 and so
    // means type 1 << 2 = 4. String and Color have empty pages but still need their places, since
    // Momentary must stay at index 5.
    return b.finish(pane, 46,
                    {KXNSTabViewItem::initWithIdentifier("bool", "Bool", boolTab),
                     KXNSTabViewItem::initWithIdentifier("int", "Int", intTab),
                     KXNSTabViewItem::initWithIdentifier("float", "Float", floatTab),
                     KXNSTabViewItem::initWithIdentifier("string", "String", b.tab()),
                     KXNSTabViewItem::initWithIdentifier("color", "Color", b.tab()),
                     KXNSTabViewItem::initWithIdentifier("momentary", "Momentary", momentaryTab)});
}

// Works like the OSC builder, with the same empty result for an owner of another class, but puts
// two rows of shared settings above the tabs.
std::vector<Ref<Object>> buildDMXSenderInspector(const Ref<Object>& owner) {
    using I = DMXSenderInspector;
    auto inspector = std::dynamic_pointer_cast<I>(owner);
    if (!inspector) return {};
    Builder<I> b{inspector};
    auto& i = *inspector;
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 284, 300));
    b.label(pane, "Channel", 8, 20, 60);
    // The field and the stepper next to it share one handler, so typing a channel and stepping to
    // it take the same path.
    i.channelField = b.field(pane, 70, 20, 44, &I::channelItemUsed);
    i.channelStepper = ui::Stepper::initWithFrame(gfx::Rect(116, 19, 15, 22));
    // The limit of 0 to 512 belongs to the stepper alone; the text field has none set here.
    i.channelStepper->setRange(0, 512);
    i.channelStepper->setAction(b.action(&I::channelItemUsed));
    pane->addSubview(i.channelStepper);
    b.label(pane, "Bit depth", 8, 46, 60);
    i.bitDepthPopUp = b.popUp(pane, 70, 44, {"8 bits", "16 bits", "24 bits"}, &I::bitDepthPopUpUsed);

    auto valueTab = b.tab();
    b.label(valueTab, "Low", 8, 8);
    i.lowIntField = b.field(valueTab, 100, 8, 80, &I::lowIntFieldUsed);
    b.label(valueTab, "High", 8, 32);
    i.highIntField = b.field(valueTab, 100, 32, 80, &I::highIntFieldUsed);
    i.intInvertButton = b.checkbox(valueTab, "Invert", 8, 58, &I::intInvertButtonUsed);
    i.normalizeAndScaleButton = b.checkbox(valueTab, "Normalize and scale", 8, 80, &I::normalizeAndScaleButtonUsed);

    auto colorTab = b.tab();
    b.label(colorTab, "Color mode", 8, 10);
    // These two pop-ups need the described kind for the reason given at describedPopUp, whereas
    // the bit depth uses a plain one.
    i.colorModePopUp = b.describedPopUp(colorTab, 100, 8, {"Single channel", "RGB", "HSB"}, &I::colorModePopUpUsed);
    b.label(colorTab, "Alpha", 8, 36);
    i.alphaModePopUp =
        b.describedPopUp(colorTab, 100, 34, {"Ignore", "Separate channel", "Multiply"}, &I::alphaModePopUpUsed);

    // The second row of shared settings moves the tabs to 72, which leaves them a height of 300 -
    // 72 - 4 = 224.
    return b.finish(pane, 72,
                    {KXNSTabViewItem::initWithIdentifier("value", "Value", valueTab),
                     KXNSTabViewItem::initWithIdentifier("color", "Color", colorTab)});
}
}  // namespace

// The builders have internal linkage, so these registrations are the only way to reach them from
// outside.
JEXO_REGISTER_INTERFACE(OSCSenderInspector, buildOSCSenderInspector)
JEXO_REGISTER_INTERFACE(DMXSenderInspector, buildDMXSenderInspector)
