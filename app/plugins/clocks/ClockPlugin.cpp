/*
 * Builds clocks, lists them process-wide and steps their engines on every tick. make() wires the
 * engine, the sliders, the mode menu and the presets and then enters the clock in the weakly held
 * list, while prepareToBeDeleted() takes it out again and ends these parts. The look-ups and the
 * menu walk that list, and the tick first copies it into strong references. The tinted Zeroziduz
 * image is shared by the clocks: a button redraw drops it, and the next reload that finds a panel
 * makes it anew.
 */
#include "app/plugins/clocks/ClockPlugin.h"

#include <exception>

#include "app/elements/clocks/ClockElements.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "app/players/fileplayer/ButtonImageResources.h"
#include "app/plugins/base/PluginKind.h"
#include "app/plugins/clocks/ClockSettings.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/basics/WeakRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/LockedValue.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"

// The registry creates clocks through make(), so these get the same wiring and list entry as
// clocks made directly.
JEXO_REGISTER_KIND(
    ClockPlugin, "KXPlugin", [] { return ClockPlugin::make(); },
    (ClassRegistry::Kind{std::nullopt, 0, PluginKind{{{0, "Clock"}}}}))

namespace {
struct ClassState {
    NotificationToken redrawButtons;
    std::mutex imageLock;
    Ref<ui::Image> zeroziduzImage;  // under imageLock
};
ClassState& classState() {
    static ClassState state;
    return state;
}
}  // namespace

void ClockPlugin::classInit() {
    // Both make() and clockList() come through here, so the observer is registered whichever of
    // them runs first, and only once.
    JEXO_CLASS_INIT_ONCE([] {
        classState().redrawButtons = NotificationCenter::defaultCenter().addObserver(
            "KXRedrawButtonsNotification", nullptr, [](const Notification&) {
                {
                    // The inner block releases imageLock before the post below. A reload takes the
                    // same lock, and std::mutex is not recursive, so an observer that reloads
                    // within the post would otherwise block on it.
                    std::lock_guard g(classState().imageLock);
                    classState().zeroziduzImage = nullptr;
                }
                NotificationCenter::defaultCenter().post(kReloadZeroziduzImagesNotification);
            });
    });
}

const Ref<MutNRLockArray<ClockPlugin>>& ClockPlugin::clockList() {
    classInit();
    // The list is reached through a pointer that is never deleted, so threads still reading it at
    // process exit do not meet a destroyed object.
    static const auto* clocks = weakregistry::make<ClockPlugin>();
    return *clocks;
}

Ref<ClockPlugin> ClockPlugin::make() {
    classInit();
    auto clock = makePanel<ClockPlugin>();
    clock->inspectButtonVisibility_ = true;
    clock->makeZeroziduzSliders();
    clock->modeMenu_ = PopUpButtonUIObject::make();
    bindModelAction(clock->modeMenu_, clock, [](ClockPlugin& c, PopUpButtonUIObject&) {
        if (!c.deleted()) ClockSettingsInspector::applyModeChoice(c);
    });
    // The menu is captured weakly because the fill may run after the clock and its menu are gone;
    // it is then skipped.
    dispatch::asyncMainOrNow([menu = WeakRef<PopUpButtonUIObject>(clock->modeMenu_)] {
        if (Ref<PopUpButtonUIObject> m = menu.lock()) ClockSettingsInspector::fillModesMenu(m);
    });
    clock->nameFromBase("Clock");
    clock->clockDS_ = ClockDS::initWithClockPlugin(clock);
    // The clock owns the engine, so a strong delegate reference back to the clock would keep both
    // alive for good.
    clock->clockDS_->setDelegate(clock->weakSelf<ClockPlugin>());
    if (Ref<ClockLinkProtocol> link = ClockDS::linkFactory()) clock->clockDS_->setLink(link);
    clock->localPresets_ = LocalPresetUIObject::make();
    clock->localPresets_->setTriggerOnMain(true);
    clock->localPresets_->setPresetTypeString("CLCK");
    clock->localPresets_->addPresetTarget(clock, "clockPlugin");
    // Another thread's clock pass can step the clock as soon as it is listed, so its name, engine
    // and delegate are set before this.
    clockList()->lockAddObject(clock);
    WeakRef<ClockPlugin> weak = clock;
    // The observer and the block it sends to the main thread both hold the clock weakly, so
    // neither prolongs its life.
    clock->imagesToken_ = NotificationCenter::defaultCenter().addObserver(
        kReloadZeroziduzImagesNotification, nullptr, [weak](const Notification&) {
            dispatch::asyncMainOrNow([weak] {
                if (Ref<ClockPlugin> self = weak.lock()) self->reloadZeroziduzButtonImagesNotification();
            });
        });
    // Posted after the clock is listed, so a listener that rebuilds its menu from clockList()
    // finds it.
    NotificationCenter::defaultCenter().post(KXClockPluginsChangedNotification);
    return clock;
}

// The reference is copied under the lock, so the caller's image stays valid when a redraw clears
// the shared one. It is null until a reload has made the image.
Ref<ui::Image> ClockPlugin::sharedZeroziduzImage() {
    std::lock_guard g(classState().imageLock);
    return classState().zeroziduzImage;
}

// Does nothing before the panel exists, as there is no button model then. The first clock to get
// here after a redraw tints the image and the others reuse it. The image is a strip of three tiles
// side by side: one of 90 by 24 gives tiles of 30 by 24.
void ClockPlugin::reloadZeroziduzButtonImagesNotification() {
    Ref<ButtonUIObject> button = buttonModel("zeroziduzActiveButton");
    if (deleted() || !button) return;
    if (!sharedZeroziduzImage())
        if (std::optional<Ref<ui::Image>> tinted = buttonimages::tintedStrip(
                *button, "Clock-AltZeroziduzEnableButton", "-[ClockPlugin _loadButtonImageResources]")) {
            std::lock_guard g(classState().imageLock);
            classState().zeroziduzImage = *tinted;
        }
    // Missing colours keep the image the button has.
    if (Ref<ui::Image> image = sharedZeroziduzImage())
        button->useThisImageTile(image, {image->width() / 3.0, double(image->height())});
}

// A call on a clock already deleted returns at once. The base class comes last, after the clock's
// own parts have been ended.
void ClockPlugin::prepareToBeDeleted() {
    if (deleted()) return;
    if (imagesToken_) NotificationCenter::defaultCenter().removeObserver(imagesToken_);
    if (outlets_.settings) ClockSettingsInspector::shared()->uninspectThisObject(outlets_.settings);
    for (const auto& [key, model] : outlets_.buttonModels) model->prepareToBeDeleted();
    for (const auto& [key, model] : zeroziduzSliders()) model->prepareToBeDeleted();
    if (modeMenu_) modeMenu_->prepareToBeDeleted();
    if (localPresets_) {
        localPresets_->removePresetTargetForKey("clockPlugin");
        localPresets_->prepareToBeDeleted();
    }
    // The clock leaves the list before the post, so rebuilt menus no longer show it, and before
    // its engine ends, so a tick that starts later does not pick it up.
    weakregistry::leave(clockList(), this);
    NotificationCenter::defaultCenter().post(KXClockPluginsChangedNotification);
    if (clockDS_) clockDS_->prepareToBeDeleted();
    KXPlugin::prepareToBeDeleted();
}

void ClockPlugin::setPluginName(const std::string& name) {
    // A false result ends the call without a post, so the pickers are not told of a change.
    if (!setPluginNameMovingNodes(name)) return;
    NotificationCenter::defaultCenter().post(KXClockPluginsChangedNotification);
}

Ref<KXMenuRep> ClockPlugin::menuRepOfClockPlugins() {
    auto menu = KXMenuRep::initWithTitle(std::string("QWER"));
    menu->setAutoenablesItems(false);
    // Works on a copy, so the menu is built without holding the list's lock. An entry whose clock
    // has died meanwhile gives null and is left out. Clocks "A" and "B" give the items "-", "A"
    // and "B".
    auto clocks = clockList()->lockCreateArrayCopy();
    if (clocks.empty()) {
        menu->addItem(
            KXMenuItemRep::initWithTitle(std::string("No clocks- you need to create one if you want to use this!")));
        return menu;
    }
    menu->addItem(KXMenuItemRep::initWithTitle(std::string("-")));
    for (const auto& holder : clocks)
        if (auto clock = basics::fromObject<ClockPlugin>(holder->object()))
            menu->addItem(KXMenuItemRep::initWithTitle(clock->pluginName()));
    return menu;
}

void ClockPlugin::installServices() {
    // ClockElement has its own constant for this notification's name. Comparing the characters at
    // compile time stops the two from drifting apart, which would leave the pickers without
    // updates.
    static_assert(std::string_view(KXClockPluginsChangedNotification) == ClockElement::kClocksChangedNotification);
    ClockElement::clockMenu.install([] { return menuRepOfClockPlugins(); });
}

Ref<ClockPlugin> ClockPlugin::findClockNamed(const std::string& name) {
    Ref<ClockPlugin> found;
    // Returning true goes on to the next clock and false stops, so of several clocks with one name
    // the earliest in the list is found. No match gives null.
    clockList()->lockForEach([&](const Ref<ClockPlugin>& clock) {
        if (clock->pluginName() != name) return true;
        found = clock;
        return false;
    });
    return found;
}

Ref<ClockPlugin> ClockPlugin::firstClockPluginInstance() {
    Ref<ClockPlugin> first;
    clockList()->lockForEach([&](const Ref<ClockPlugin>& clock) {
        first = clock;
        return false;
    });
    return first;
}

namespace {
LockedValue<std::vector<std::function<void()>>>& followerPasses() {
    static auto* passes = new LockedValue<std::vector<std::function<void()>>>();
    return *passes;
}
}  // namespace

void ClockPlugin::addFollowerPass(std::function<void()> pass) {
    auto passes = followerPasses().get();
    passes.push_back(std::move(pass));
    followerPasses().set(std::move(passes));
}

void ClockPlugin::startEvaluatingClocks() {
    // Strong references are gathered under the list's lock and the engines run after it is
    // released, so a step may itself use the list.
    std::vector<Ref<ClockPlugin>> clocks;
    clockList()->lockForEach([&](const Ref<ClockPlugin>& clock) { clocks.push_back(clock); });
    // The try encloses the whole loop: if the second of three clocks throws, the third is not
    // stepped in this tick, but the passes below still run.
    try {
        for (const auto& clock : clocks)
            if (auto& ds = clock->clockDS()) ds->clockDSProc();
    } catch (const std::exception& e) {
        KXLog("\t\terr in %s, caught exception %s", "+[ClockPlugin startEvaluatingClocks]", e.what());
    } catch (...) {
        KXLog("\t\terr in %s, caught exception %s", "+[ClockPlugin startEvaluatingClocks]", "unknown");
    }
    for (const auto& pass : followerPasses().get()) pass();
    // The reset of the completion flags, then the cue-list, LFO, step-sequencer and data-looper
    // passes, in that order (the timecode pass is a follower pass above).
    controltick::startEvaluatingClocks();
    // A clock deleted meanwhile is held by this pass alone; its views go on the main thread.
    threadeddraw::releaseAfterPass(clocks);
}
