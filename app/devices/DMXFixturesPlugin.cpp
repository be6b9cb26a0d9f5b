#include "app/devices/DMXFixturesPlugin.h"

#include "app/devices/DMXFixturesInspectors.h"
#include "app/elements/color/ColorElementRGB.h"
#include "app/elements/color/ColorElementViews.h"
#include "app/elements/popup/PopUpElement.h"
#include "app/elements/position/PositionElement.h"
#include "app/elements/position/PositionElementControls.h"
#include "app/elements/taps/KXAudioSpectrumReceiver.h"
#include "app/elements/taps/TapElement.h"
#include "app/elements/taps/TapElementView.h"
#include "app/plugins/base/PluginKind.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/InterfaceRegistry.h"

JEXO_REGISTER_KIND(
    DMXFixturesPlugin, "KXPlugin", [] { return DMXFixturesPlugin::make(); },
    (ClassRegistry::Kind{std::nullopt, 140, PluginKind{{{140, "DMX Fixtures"}}}}))

namespace {
constexpr double kWidth = 300;
constexpr double kModesHeight = 30;

std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<DMXFixturesPlugin>(owner);
    if (!plugin) return {};
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth, 200));
    plugin->setContent(content);
    plugin->setContentView(content);
    return {content};
}

double heightOf(int64_t dataType) {
    switch (dataType) {
        case dmxfixture::kButton: return 30;
        case dmxfixture::kColor: return 112;
        case dmxfixture::kPosition: return 120;
        default: return 44;
    }
}

Ref<ui::View> viewOf(const DMXFixturesController::Control& control, const gfx::Rect& frame) {
    if (auto button = std::dynamic_pointer_cast<ButtonUIObject>(control.model))
        return ButtonUIObjectControl::initWithFrame(frame, button);
    if (auto color = std::dynamic_pointer_cast<ColorElementRGB>(control.model))
        return colorelementviews::makeRGBView(frame, color).box;
    if (auto position = std::dynamic_pointer_cast<PositionElement>(control.model)) {
        Ref<ElementBoxView> box = ElementBoxView::initWithFrame(frame, position);
        PositionElementControls::initInBox(box, position);
        return box;
    }
    if (auto popUp = std::dynamic_pointer_cast<PopUpElement>(control.model))
        return elementviews::boxWithPopUp(frame, popUp, popUp->popUpButton());
    if (auto tap = std::dynamic_pointer_cast<TapElement>(control.model))
        return elementviews::boxWithPopUp(frame, tap, tap->popUpButton());
    if (auto spectrum = std::dynamic_pointer_cast<KXAudioSpectrumReceiver>(control.model))
        return elementviews::boxWithPopUp(frame, spectrum, spectrum->popUpButton());
    return nullptr;
}
}  // namespace

JEXO_REGISTER_INTERFACE(DMXFixturesPlugin, buildPanel)

Ref<DMXFixturesPlugin> DMXFixturesPlugin::make() {
    auto plugin = makePanel<DMXFixturesPlugin>();
    plugin->inspectButtonVisibility_ = true;
    plugin->nameFromBase("DMX Fixtures");
    plugin->controller_ = DMXFixturesController::make();
    WeakRef<DMXFixturesPlugin> weak = plugin;
    plugin->controller_->setControlsRebuilt([weak] {
        if (auto p = weak.lock()) p->rebuildControlViews();
    });
    plugin->controller_->populateUIBuilder();
    return plugin;
}

void DMXFixturesPlugin::rebuildControlViews() {
    if (deleted() || !content_ || !controller_) return;
    for (const auto& view : controlViews_) view->removeFromSuperview();
    controlViews_.clear();
    const auto controls = controller_->controls();
    double height = kModesHeight + 8;
    for (const auto& control : controls) height += heightOf(control.dataType);
    content_->setFrameSize(gfx::Size(kWidth, height));
    setMinViewSize(gfx::Size(kWidth, height));
    setDefaultViewSize(gfx::Size(kWidth, height));
    double top = height - 4 - kModesHeight;
    if (!modesPopUp_) {
        modesPopUp_ = PopUpButtonUIObjectControl::initWithFrame(gfx::Rect(4, top, kWidth - 8, kModesHeight - 4));
        modesPopUp_->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewMinYMargin);
        controller_->modesButton()->addView(modesPopUp_->viewLink());
        content_->addSubview(modesPopUp_);
    } else {
        modesPopUp_->setFrame(gfx::Rect(4, top, kWidth - 8, kModesHeight - 4));
    }
    for (const auto& control : controls) {
        const double h = heightOf(control.dataType);
        top -= h;
        if (Ref<ui::View> view = viewOf(control, gfx::Rect(4, top, kWidth - 8, h - 4))) {
            view->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewMinYMargin);
            content_->addSubview(view);
            controlViews_.push_back(view);
        }
    }
    content_->setNeedsDisplay(true);
}

void DMXFixturesPlugin::prepareToBeDeleted() {
    if (deleted()) return;
    KXPlugin::prepareToBeDeleted();
    if (controller_) controller_->prepareToBeDeleted();
    for (const auto& view : controlViews_) view->removeFromSuperview();
    controlViews_.clear();
}

void DMXFixturesPlugin::setInspected(bool inspected) {
    KXPlugin::setInspected(inspected);
    if (!controller_) return;
    if (this->inspected())
        DMXFixturesControllerInspector::shared()->inspectThisObject(controller_);
    else
        DMXFixturesControllerInspector::shared()->uninspectThisObject(controller_);
}

Value DMXFixturesPlugin::createSnapshot() {
    if (deleted()) return Value();
    Value snap = KXPlugin::createSnapshot();
    if (snap.isNull()) snap = Value::dictionary();
    if (Value c = controller_->createSnapshot(); !c.isNull()) snap.set("fixturesController", c);
    return snap;
}

void DMXFixturesPlugin::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    KXPlugin::loadSnapshot(snap);
    controller_->loadSnapshot(snap["fixturesController"]);
}
