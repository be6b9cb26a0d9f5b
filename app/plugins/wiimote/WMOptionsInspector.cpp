// WMOptionsInspector, the Wii remote plug-in's options inspector (declared in WiiMote.h): the
// remote's and the nunchuk's orientation settings side by side and the four player LEDs.

#include <cmath>

#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/plugins/wiimote/WiiMote.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"

// The first call builds the one inspector and later calls return the same object. buildViews takes
// a selfRef, so it runs on the finished object, and registration comes last, when the views are in
// place.
Ref<WMOptionsInspector> WMOptionsInspector::shared() {
    // Lives for the process: its views must not outlive the window system at exit.
    static auto* instance = new Ref<WMOptionsInspector>([] {
        Ref<WMOptionsInspector> i = makeObject<WMOptionsInspector>();
        i->setWorkspaceInspector(true);
        i->setName("WiiMote Options Inspector");
        i->buildViews();
        i->awakeFromNib();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }());
    return *instance;
}

void WMOptionsInspector::buildViews() {
    constexpr double kColumn = 250, kRowHeight = 50;
    // The remote's rows above the nunchuk's, one column as wide as the inspector.
    constexpr double kBlock = 180;
    // The pane is 270 by 410. The remote's heading stands at 384 with its rows at 334, 284 and
    // 234; the nunchuk's heading is at 204 with rows at 154, 104 and 54. That leaves the bottom
    // strip free for the LED boxes at 4.
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, kColumn + 20, 230 + kBlock));
    // The inspector holds the controls and the controls hold their actions, so a strong reference
    // in an action would close a cycle.
    WeakRef<WMOptionsInspector> weak = selfRef<WMOptionsInspector>();
    const char* axes[3] = {"Pitch", "Roll", "Yaw"};
    for (int side = 0; side < 2; ++side) {
        const double x0 = 10, top = 204 + (1 - side) * kBlock;
        Ref<ui::TextField> heading = ui::TextField::labelWithString(side == 0 ? "WiiMote" : "Nunchuk");
        heading->setFrame(gfx::Rect(x0, top, 120, 20));
        pane->addSubview(heading);
        std::array<AxisRow, 3>& rows = side == 0 ? wim_ : nun_;
        // One action serves the twelve controls of a side. It carries the side, and elementUsed
        // finds the axis and field from the sender.
        const ui::Action used([weak, side](Object* sender) {
            if (Ref<WMOptionsInspector> i = weak.lock()) {
                if (side == 0)
                    i->wimElementUsed(sender);
                else
                    i->nunElementUsed(sender);
            }
        });
        for (int a = 0; a < 3; ++a) {
            const double y = top - (a + 1) * kRowHeight;
            Ref<ui::TextField> label = ui::TextField::labelWithString(axes[a]);
            label->setFrame(gfx::Rect(x0, y + 24, 50, 18));
            pane->addSubview(label);
            AxisRow& row = rows[size_t(a)];
            row.offset = ui::Slider::initWithFrame(gfx::Rect(x0 + 50, y + 24, 180, 20));
            row.offset->setRange(-1, 1);
            row.offset->setAction(used);
            row.clipLow = ui::TextField::initWithFrame(gfx::Rect(x0 + 50, y, 56, 20));
            row.clipHigh = ui::TextField::initWithFrame(gfx::Rect(x0 + 110, y, 56, 20));
            for (const auto& field : {row.clipLow, row.clipHigh}) {
                field->setEditable(true);
                field->setAction(used);
            }
            row.invert = ui::Button::checkboxWithTitle("Invert", used);
            row.invert->setFrame(gfx::Rect(x0 + 170, y, 70, 20));
            for (const Ref<ui::View>& v : std::vector<Ref<ui::View>>{row.offset, row.clipLow, row.clipHigh, row.invert})
                pane->addSubview(v);
        }
    }
    for (int led = 0; led < 4; ++led) {
        leds_[size_t(led)] =
            ui::Button::checkboxWithTitle("LED " + std::to_string(led + 1), ui::Action([weak](Object*) {
                                              if (Ref<WMOptionsInspector> i = weak.lock()) i->ledButtonUsed();
                                          }));
        leds_[size_t(led)]->setFrame(gfx::Rect(10 + led * 66, 4, 64, 20));
        pane->addSubview(leds_[size_t(led)]);
    }
    pane->setObject(selfRef<WMOptionsInspector>());
    setObjectView(pane);
}

// The inspected object is the plug-in's options controller, not the plug-in itself. The result is
// null while nothing is inspected, so callers check it before use.
Ref<WiiMote> WMOptionsInspector::wiimote() const {
    Ref<WMOptionsController> shown = inspectedObject();
    return shown ? shown->plugin() : nullptr;
}

bool WMOptionsInspector::refresh() {
    if (deleted()) return false;
    const bool result = InspectorObject::refresh();
    Ref<WiiMote> plugin = wiimote();
    // With nothing inspected the controls keep what they last showed, and the base class's result
    // is still returned.
    if (!plugin) return result;
    title_ = "(" + plugin->pluginName() + ")";
    if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView()))
        view->setRightJustifiedStringTitle(title_);
    for (auto [source, rows] : {std::pair{wiikit::Source::Remote, &wim_}, {wiikit::Source::Nunchuk, &nun_}})
        for (int a = 0; a < 3; ++a) {
            const WiiMote::AxisSettings& s = plugin->settings(source, WiiMote::Axis(a));
            AxisRow& row = (*rows)[size_t(a)];
            // The round trip through float shows the precision that createSnapshot stores: a
            // setting of 0.1 appears as 0.10000000149.
            row.offset->setValue(double(float(s.offset.load())));
            row.clipLow->setDoubleValue(double(float(s.clipLow.load())));
            row.clipHigh->setDoubleValue(double(float(s.clipHigh.load())));
            row.invert->setState(s.invert.load() ? ui::ControlState::On : ui::ControlState::Off);
        }
    // Bit 0 is LED 1, so a mask of 5 ticks LED 1 and LED 3. Bits above the fourth have no box
    // here.
    const int32_t mask = plugin->ledState();
    for (int led = 0; led < 4; ++led)
        leds_[size_t(led)]->setState(mask & (1 << led) ? ui::ControlState::On : ui::ControlState::Off);
    return result;
}

void WMOptionsInspector::wimElementUsed(Object* sender) { elementUsed(sender, wiikit::Source::Remote, wim_); }
void WMOptionsInspector::nunElementUsed(Object* sender) { elementUsed(sender, wiikit::Source::Nunchuk, nun_); }

// Finds the control by pointer identity and stores that one field, so using a slider doesn't write
// back the rounded numbers shown in the neighbouring fields. The fields are atomic because
// accelerationChanged reads them on the backend's thread while this runs.
void WMOptionsInspector::elementUsed(Object* sender, wiikit::Source source, const std::array<AxisRow, 3>& rows) {
    Ref<WiiMote> plugin = wiimote();
    if (deleted() || !plugin || !sender) return;
    for (int a = 0; a < 3; ++a) {
        const AxisRow& row = rows[size_t(a)];
        WiiMote::AxisSettings& s = plugin->settings(source, WiiMote::Axis(a));
        // A value that is infinite or not a number is replaced by the stored one, so the setting
        // stays as it was. The field itself isn't rewritten here and shows the setting again at
        // the next refresh.
        auto number = [](double v, double fallback) { return std::isfinite(v) ? v : fallback; };
        if (sender == row.offset.get())
            s.offset.store(number(row.offset->value(), s.offset.load()));
        else if (sender == row.clipLow.get())
            s.clipLow.store(number(row.clipLow->doubleValue(), s.clipLow.load()));
        else if (sender == row.clipHigh.get())
            s.clipHigh.store(number(row.clipHigh->doubleValue(), s.clipHigh.load()));
        else if (sender == row.invert.get())
            s.invert.store(row.invert->state() == ui::ControlState::On);
    }
}

// Rebuilds the whole mask from the four boxes instead of flipping one bit: LED 1 and LED 4 ticked
// give 1 + 8 = 9. Higher bits that a loaded mask may have carried are therefore cleared.
void WMOptionsInspector::ledButtonUsed() {
    Ref<WiiMote> plugin = wiimote();
    if (deleted() || !plugin) return;
    int32_t mask = 0;
    for (int led = 0; led < 4; ++led)
        if (leds_[size_t(led)]->state() == ui::ControlState::On) mask |= 1 << led;
    plugin->setLedState(mask);
}
