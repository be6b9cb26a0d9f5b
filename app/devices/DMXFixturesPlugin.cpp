/*
 * Registers the plug-in's kind and panel builder, builds its window, and passes the plug-in's life
 * cycle on to the fixtures controller. The builder takes its models from the controller, then
 * hands the finished views back through setPanelViews, so the view accessors have nothing to give
 * before that. Naming, deletion, inspection, snapshots and loading each run the KXPlugin step
 * first and the controller's part after it.
 */
#include "app/devices/DMXFixturesPlugin.h"

#include "app/devices/DMXFixturesInspectors.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/elements/presets/LocalPresetUIObjectControl.h"
#include "app/plugins/base/PluginKind.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/ScrollView.h"

JEXO_REGISTER_KIND(
    DMXFixturesPlugin, "KXPlugin", [] { return DMXFixturesPlugin::make(); },
    (ClassRegistry::Kind{std::nullopt, 140, PluginKind{{{140, "DMX Fixtures"}}}}))

namespace {
// The window: the preset strip (top 24 points), the modes pop-up, the panel in a scroll view.
std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<DMXFixturesPlugin>(owner);
    // An owner of another type, or one with no controller, gets no views at all.
    if (!plugin || !plugin->fixturesController()) return {};
    const Ref<DMXFixturesController>& controller = plugin->fixturesController();
    const gfx::Rect frame(0, 0, 320, 400);
    constexpr double kStrip = 24, kModes = 26;
    Ref<ui::View> content = ui::View::initWithFrame(frame);
    // The strip and the pop-up row take 50 of the 400 points, so the scroll view starts 350 high.
    // It alone stretches with the window's height.
    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(0, 0, frame.width(), frame.height() - kStrip - kModes));
    scroll->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    scroll->setHasVerticalScroller(true);
    scroll->setAutohidesScrollers(true);
    // The panel is laid out to the scroll view's content width, so it is made after the scroller
    // settings.
    Ref<UIBuilderView> builder = UIBuilderView::initWithPanel(controller->uiBuilder(), scroll->contentSize().width);
    scroll->setDocumentView(builder);
    content->addSubview(scroll);
    // With y counted upwards, the pop-up spans 352 to 374, leaving 2 points to the strip above and
    // to the scroll view below. Its flexible bottom margin keeps it under the strip when the
    // window grows.
    auto modes = PopUpButtonUIObjectControl::initWithFrame(
        gfx::Rect(4, frame.height() - kStrip - kModes + 2, frame.width() - 8, kModes - 4));
    modes->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewMinYMargin);
    controller->modesButton()->addView(modes->viewLink());
    content->addSubview(modes);
    auto strip = LocalPresetUIObjectControl::stripAlongTheTopOf(content, controller->localPresetControl());
    plugin->setPanelViews(modes, builder, strip);
    plugin->setContentView(content);
    plugin->setDefaultViewSize(frame.size);
    // At the minimum height of 160, the scroll view still keeps 110 points.
    plugin->setMinViewSize(gfx::Size{240, 160});
    return {content};
}
}  // namespace

JEXO_REGISTER_INTERFACE(DMXFixturesPlugin, buildPanel)

// The panel is built from the controller, so it exists before it.
DMXFixturesPlugin::DMXFixturesPlugin() : controller_(DMXFixturesController::make()) {}

Ref<DMXFixturesPlugin> DMXFixturesPlugin::make() {
    auto plugin = makePanel<DMXFixturesPlugin>();
    plugin->inspectButtonVisibility_ = true;
    plugin->nameFromBase("DMX Fixtures");
    // Pushed once the plug-in is named, so that the controller's items start out with its
    // description.
    plugin->pushUIItemDescriptionToItems(plugin->uiItemDescription());
    return plugin;
}

void DMXFixturesPlugin::setPanelViews(Ref<PopUpButtonUIObjectControl> modes, Ref<UIBuilderView> builder,
                                      Ref<LocalPresetUIObjectControl> strip) {
    modesPopUp_ = std::move(modes);
    builderView_ = std::move(builder);
    presetStrip_ = std::move(strip);
}

std::vector<Ref<ui::View>> DMXFixturesPlugin::controlViews() const {
    std::vector<Ref<ui::View>> views;
    if (!builderView_) return views;
    for (const std::string& key : builderView_->keys())
        if (Ref<ui::View> view = builderView_->controlForKey(key)) views.push_back(view);
    return views;
}

void DMXFixturesPlugin::pushUIItemDescriptionToItems(const std::string& description) {
    KXPlugin::pushUIItemDescriptionToItems(description);
    if (!controller_) return;
    // A description "A" gives the strip "A -> Local Presets", while the UI builder gets plain "A".
    controller_->localPresetControl()->setUIItemDescription(description + " -> Local Presets");
    controller_->uiBuilder()->setUIItemDescription(description);
}

void DMXFixturesPlugin::prepareToBeDeleted() {
    // Tested before the base call, so a plug-in already deleted does not tear down its controller
    // and panel again.
    if (deleted()) return;
    KXPlugin::prepareToBeDeleted();
    if (controller_) controller_->prepareToBeDeleted();
    if (builderView_) builderView_->prepareToBeDeleted();
}

void DMXFixturesPlugin::setInspected(bool inspected) {
    KXPlugin::setInspected(inspected);
    if (!controller_) return;
    // Reads the state back after the base call instead of using the argument, so the inspector
    // follows what the base settled on.
    if (this->inspected())
        DMXFixturesControllerInspector::shared()->inspectThisObject(controller_);
    else
        DMXFixturesControllerInspector::shared()->uninspectThisObject(controller_);
}

Value DMXFixturesPlugin::createSnapshot() {
    if (deleted()) return Value();
    Value snap = KXPlugin::createSnapshot();
    // The base may return null, and the controller's entry needs a dictionary to go into. A null
    // controller snapshot adds no key.
    if (snap.isNull()) snap = Value::dictionary();
    if (Value c = controller_->createSnapshot(); !c.isNull()) snap.set("fixturesController", std::move(c));
    return snap;
}

void DMXFixturesPlugin::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    KXPlugin::loadSnapshot(snap);
    // The key must match the one createSnapshot writes.
    controller_->loadSnapshot(snap["fixturesController"]);
}
