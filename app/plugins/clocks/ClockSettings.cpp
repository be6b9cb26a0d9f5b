/*
 * Runs the one settings panel that all clocks share and keeps the list of sources in every clock's
 * mode menu up to date. The panel holds no clock of its own: each action looks up the inspected
 * controller's plug-in again, writes to its ClockDS and reads the accepted value back, either at
 * once or in the next refresh(). refresh() carries state the other way, from the clock to the
 * views, and the shown..._ members remember what was last pushed so that unchanged state does not
 * touch a control. Mode choices are read from the clock's own menu, not from the panel, so they
 * also work for a clock that is not inspected. The views must be built before refresh() or a field
 * action runs, since those use them unchecked.
 */
#include "app/plugins/clocks/ClockSettings.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <shared_mutex>
#include <tuple>

#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "app/plugins/clocks/ClockPlugin.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/audio/AudioDeviceBackend.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/gfx/Context.h"

// Pairs of menu title and full name. fillModesMenu() shows the first and attaches the second to
// the item, and applyModeChoice() passes that full name to the clock.
Hook<std::vector<std::pair<std::string, std::string>>()> ClockSettingsInspector::midiSources(
    "ClockSettingsInspector::midiSources", {});

namespace {
// Stands under both the MIDI and the audio heading, so only the item's tag tells the two apart.
// For audio this very text is stored as the device ID, so changing it would stop stored choices
// from matching their item.
constexpr const char* kDefaultItem = "<Default>";

// The level meter: a bar filled to the value (0...1).
class LevelView : public ui::View {
    friend struct ::ObjectFactory;

public:
    static Ref<LevelView> make(const gfx::Rect& frame) { return makeObject<LevelView>(frame); }
    void setValue(double v) {
        // NaN and infinities are turned into 0 first, because std::clamp would let a NaN through
        // into the bar's width. Finite values are cut to the range: 1.3 gives 1, -0.2 gives 0.
        value_ = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
        setNeedsDisplay(true);
    }
    // Paints the dark background over the full bounds, then the green part on top; at a width of
    // 312 a value of 0.5 fills 156. The order matters, as the background would otherwise cover the
    // bar.
    void drawRect(const gfx::Rect&, gfx::Context& ctx) override {
        const gfx::Rect b = bounds();
        ctx.setFillColor(ui::Color::white(0.2));
        ctx.fillRect(b);
        ctx.setFillColor(ui::Color::deviceRGB(0.3, 0.9, 0.3));
        ctx.fillRect(gfx::Rect(b.origin.x, b.origin.y, b.width() * value_, b.height()));
    }

protected:
    explicit LevelView(const gfx::Rect& frame) : ui::View(frame) {}

private:
    double value_ = 0;
};

// A MIDI source's full name, the represented object of its mode-menu item.
class FullName : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<FullName> make(std::string name) { return makeObject<FullName>(std::move(name)); }
    const std::string& name() const { return name_; }

protected:
    explicit FullName(std::string name) : name_(std::move(name)) {}

private:
    std::string name_;
};

// Empty for items without a FullName: "Internal", the headings, both "<Default>" items and the
// audio inputs.
std::string fullNameOf(const KXMenuItemRep& item) {
    auto full = std::dynamic_pointer_cast<FullName>(item.representedObject());
    return full ? full->name() : std::string();
}

std::string titleOf(const KXMenuItemRep& item) { return item.title().value_or(""); }

// With no peers the count is left out: 0 gives "Ableton Link:", 1 gives "Ableton Link (1 peer)", 3
// gives "Ableton Link (3 peers)". A text longer than the buffer would be cut by snprintf, not
// overflow.
std::string peersText(const char* base, int peers) {
    if (peers <= 0) return std::string(base) + ":";
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s (%d %s)", base, peers, peers == 1 ? "peer" : "peers");
    return buf;
}
}  // namespace

// ---- controller

Ref<ClockSettingsController> ClockSettingsController::make(const Ref<ClockPlugin>& plugin) {
    return makeObject<ClockSettingsController>(plugin);
}

// Every controller gets the same inspector, and the first call builds the whole panel.
Ref<InspectorObject> ClockSettingsController::inspectorInstance() const { return ClockSettingsInspector::shared(); }

// ---- inspector

Ref<ClockSettingsInspector> ClockSettingsInspector::shared() {
    // Lives for the process: its views must not outlive the window system at exit.
    static auto* instance = new Ref<ClockSettingsInspector>([] {
        // Nothing called from this initializer may call shared(): the static is still being set
        // up, and entering it again on the same thread is undefined. The inspector is registered
        // last, when its views exist.
        Ref<ClockSettingsInspector> i = makeObject<ClockSettingsInspector>();
        i->setWorkspaceInspector(true);
        i->setName("Clock Settings");
        i->buildViews();
        i->awakeFromNib();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }());
    return *instance;
}

void ClockSettingsInspector::buildViews() {
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 320, 200));
    // The closures below hold the inspector weakly, so an action or notification that comes after
    // it is gone does nothing.
    WeakRef<ClockSettingsInspector> weak = selfRef<ClockSettingsInspector>();
    // Turns a member function into a control's action; the sender is ignored, so the methods read
    // the control they belong to themselves.
    auto act = [weak](void (ClockSettingsInspector::*method)()) {
        return ui::Action([weak, method](Object*) {
            if (Ref<ClockSettingsInspector> i = weak.lock()) ((*i).*method)();
        });
    };
    auto label = [&](const std::string& text, double x, double y, double w) {
        Ref<ui::TextField> l = ui::TextField::labelWithString(text);
        l->setFrame(gfx::Rect(x, y, w, 20));
        pane->addSubview(l);
        return l;
    };
    auto field = [&](double x, double y, void (ClockSettingsInspector::*method)()) {
        Ref<ui::TextField> f = ui::TextField::initWithFrame(gfx::Rect(x, y, 50, 20));
        f->setEditable(true);
        f->setAction(act(method));
        pane->addSubview(f);
        return f;
    };
    label("Mode:", 4, 4, 50);
    // The mode menu shows the inspected clock's own model (refresh); it, the display pop-up and
    // the Link switch are item controls: a click does not inspect them (the inspector would
    // leave the clock), a right press does.
    modeButton_ = KXPopUpButton::initWithFrame(gfx::Rect(60, 4, 250, 22));
    modeButton_->setPreventClickInspect(true);
    pane->addSubview(modeButton_);
    label("Beats:", 4, 32, 50);
    beatsField_ = field(60, 32, &ClockSettingsInspector::setBeatsPerMeasure);
    label("Divisions:", 120, 32, 70);
    divisionsField_ = field(194, 32, &ClockSettingsInspector::setDivisions);
    label("Display:", 4, 58, 60);
    displayButton_ = KXPopUpButton::initWithFrame(gfx::Rect(60, 58, 120, 22));
    displayButton_->addItemsWithTitles({"BPM", "Seconds"});
    displayButton_->popUpButtonUIObject()->setTriggerOnMain(true);
    displayButton_->popUpButtonUIObject()->setUIItemDescription("Clock Settings -> Display");
    displayButton_->setPreventClickInspect(true);
    displayButton_->setAction(act(&ClockSettingsInspector::displayTimeModeButtonUsed));
    pane->addSubview(displayButton_);
    linkLabel_ = label("Ableton Link:", 4, 86, 220);
    linkButton_ = KXButton::initWithFrame(gfx::Rect(230, 86, 80, 20));
    linkButton_->setButtonType(KXButton::kToggle);
    linkButton_->setTitle("On");
    linkButton_->setTitle2("On");
    linkButton_->setTriggerOnMain(true);
    linkButton_->setUIItemDescription("Clock Settings -> Ableton Link");
    linkButton_->setPreventClickInspect(true);
    linkButton_->setAction(act(&ClockSettingsInspector::abletonLinkButtonUsed));
    pane->addSubview(linkButton_);
    // Shown in audio mode only, like the three sliders below; refresh() hides them otherwise.
    levelView_ = LevelView::make(gfx::Rect(4, 112, 312, 8));
    pane->addSubview(levelView_);
    // The sliders show the inspected clock's own models (refresh).
    auto slider = [&](double y) {
        Ref<SliderUIObjectControl> s = SliderUIObjectControl::make(gfx::Rect(4, y, 180, 20));
        pane->addSubview(s);
        return s;
    };
    // Slider rows are 24 apart and the last one ends at 192 of the pane's 200, so a further row
    // needs a taller pane.
    gainSlider_ = slider(124);
    label("Audio Gain", 188, 124, 128);
    thresholdSlider_ = slider(148);
    label("Silence Threshold", 188, 148, 128);
    antiDelaySlider_ = slider(172);
    label("Anti Delay (ms)", 188, 172, 128);
    pane->setObject(selfRef<ClockSettingsInspector>());
    setObjectView(pane);
    // A changed MIDI setup changes what midiSources() returns, so the menus are built again. The
    // posting thread does not matter, as updateModesMenu() moves itself to the main thread.
    midiSetupChanged_ = NotificationCenter::defaultCenter().addObserver(
        "JEXO5MIDISetupChangedNotification", nullptr, [weak](const Notification&) {
            if (Ref<ClockSettingsInspector> i = weak.lock()) i->updateModesMenu();
        });
    // Fills the button's own model for now, as no clock's model is attached before refresh(), and
    // starts listening to the audio backend.
    updateModesMenu();
}

// Only the first inspected object counts. Null when nothing is inspected or when that object is
// not a clock's controller, so every caller checks the result.
Ref<ClockPlugin> ClockSettingsInspector::plugin() const {
    auto controller = std::dynamic_pointer_cast<ClockSettingsController>(firstInspectedObject());
    return controller ? controller->plugin() : nullptr;
}

void ClockSettingsInspector::inspectThisObject(const Ref<Object>& object) {
    auto controller = std::dynamic_pointer_cast<ClockSettingsController>(object);
    if (!controller || deleted()) return;
    // The old controller must be found before the base call replaces it. When the same controller
    // is inspected again its flag goes to false here and back to true below, so it still ends up
    // set.
    if (auto old = std::dynamic_pointer_cast<ClockSettingsController>(firstInspectedObject())) old->setInspected(false);
    InspectorObject::inspectThisObject(object);
    controller->setInspected(true);
    setNeedsRefresh(true);
}

// Objects that are not clock controllers are ignored and do not reach the base class.
void ClockSettingsInspector::uninspectThisObject(const Ref<Object>& object) {
    auto controller = std::dynamic_pointer_cast<ClockSettingsController>(object);
    if (!controller || deleted()) return;
    controller->setInspected(false);
    InspectorObject::uninspectThisObject(object);
    setNeedsRefresh(true);
}

void ClockSettingsInspector::uninspectAll() {
    if (deleted()) return;
    // Looked up before the base call, after which the controller could no longer be found to clear
    // its flag.
    if (auto c = std::dynamic_pointer_cast<ClockSettingsController>(firstInspectedObject())) c->setInspected(false);
    InspectorObject::uninspectAll();
    setNeedsRefresh(true);
}

// May be called from any thread; off the main thread it queues itself there and returns before the
// menus have changed.
void ClockSettingsInspector::updateModesMenu() {
    if (!dispatch::isMainThread()) {
        WeakRef<ClockSettingsInspector> weak = selfRef<ClockSettingsInspector>();
        dispatch::async(dispatch::main(), [weak] {
            if (auto self = weak.lock()) self->updateModesMenu();
        });
        return;
    }
    // Follows the current audio backend. The first call finds no listened backend and registers;
    // later calls with the same backend add no second listener; a replaced backend loses its
    // listener before the new one gets it.
    if (Ref<AudioDeviceBackend> backend = AudioDeviceBackend::current();
        backend && listenedBackend_.lock() != backend) {
        if (Ref<AudioDeviceBackend> old = listenedBackend_.lock()) old->removeListener(audioListener_);
        WeakRef<ClockSettingsInspector> weak = selfRef<ClockSettingsInspector>();
        audioListener_ = backend->addListener([weak](AudioDeviceBackend::Change change, uint32_t) {
            if (change != AudioDeviceBackend::Change::devices) return;
            if (Ref<ClockSettingsInspector> i = weak.lock()) i->updateModesMenu();
        });
        listenedBackend_ = backend;
    }
    // Every clock's menu, and the one shown.
    std::vector<Ref<PopUpButtonUIObject>> menus;
    // The menus are only collected under the list's lock and filled after it is released, so the
    // filling, which takes each menu's lock, does not run while the clock list is held.
    ClockPlugin::clockList()->lockForEach([&](const Ref<ClockPlugin>& clock) { menus.push_back(clock->modeMenu()); });
    for (const Ref<PopUpButtonUIObject>& menu : menus) fillModesMenu(menu);
    // Once refresh() has attached a clock's model this is one of the menus just filled; the second
    // pass then finds equal entries and returns early.
    if (modeButton_) fillModesMenu(modeButton_->popUp());
    markChosenAudioInput();
}

// Builds the complete wanted menu first, compares it with the present one and merges it only if
// they differ. Does nothing off the main thread.
void ClockSettingsInspector::fillModesMenu(const Ref<PopUpButtonUIObject>& model) {
    if (!model || !dispatch::isMainThread()) return;
    Ref<KXMenuRep> menu = KXMenuRep::make();
    // The tag is the mode that applyModeChoice() will set: 0 internal, 1 MIDI, 3 audio input.
    // Headings carry -1 and are disabled.
    auto add = [&](const std::string& title, int64_t tag, const std::string& fullName) {
        Ref<KXMenuItemRep> item = KXMenuItemRep::initWithTitle(title);
        item->setTag(tag);
        if (!fullName.empty()) {
            item->setRepresentedObject(FullName::make(fullName));
            item->setToolTip(fullName);
        }
        menu->addItem(item);
        return item;
    };
    add("Internal", 0, "");
    add("MIDI Slave", -1, "")->setEnabled(false);
    add(kDefaultItem, 1, "");
    for (const auto& [name, fullName] : midiSources()) add(name, 1, fullName);
    if (Ref<AudioDeviceBackend> backend = AudioDeviceBackend::current()) {
        std::vector<std::string> inputs;
        for (uint32_t id : backend->deviceIDs())
            if (auto info = backend->deviceInfo(id); info && info->inputChannels > 0) inputs.push_back(info->name);
        // Only devices with input channels are collected; if there are none, the heading and its
        // "<Default>" item are left out too.
        if (!inputs.empty()) {
            add("Zeroziduz", -1, "")->setEnabled(false);
            add(kDefaultItem, 3, "");
            for (const auto& name : inputs) add(name, 3, "");
        }
    }
    // Left alone when it offers the same: its items keep their receivers.
    auto entries = [](const Ref<KXMenuRep>& m) {
        // Compares title, tag and full name, so two MIDI sources with one title but different full
        // names count as different. Check marks are not compared, so the tick set by
        // markChosenAudioInput() does not cause an update.
        std::vector<std::tuple<std::string, int64_t, std::string>> out;
        for (int32_t i = 0; m && i < m->numberOfItems(); ++i)
            if (Ref<KXMenuItemRep> item = m->itemAtIndex(i))
                out.emplace_back(titleOf(*item), item->tag(), fullNameOf(*item));
        return out;
    };
    {
        // Held for the comparison only; itemAt() takes the same lock again further down.
        std::shared_lock lock(model->menuLock());
        if (entries(model->buttonMenuRep()) == entries(menu)) return;
    }
    // Noted before the update because positions shift. With sources A and B the items are
    // Internal, heading, "<Default>", A, B; when A goes, B moves from index 4 to 3.
    const PopUpButtonUIObject::Item before = model->selectedItem();
    const std::string selected = before ? titleOf(*before) : std::string();
    const int64_t selectedTag = before ? before->tag() : 0;
    // Updated in place, so the items that stay keep their receivers (equal titles pair up in
    // order); the choice is found by title and tag, as the two "<Default>" items share a title.
    model->updateButtonMenuRepWithContentsOfMenuRep(menu);
    // If the chosen item is gone nothing matches, and the selection stays as the update left it.
    for (int32_t i = 0; before && i < model->menuItemCount(); ++i)
        if (PopUpButtonUIObject::Item item = itemAt(*model, i);
            item && titleOf(*item) == selected && item->tag() == selectedTag) {
            if (model->selectedItem() != item) model->selectItemAtIndex(i, false);
            break;
        }
}

// Takes the menu lock for this one lookup, so a loop over the indexes may see the menu change
// between two steps; callers therefore check each item for null.
PopUpButtonUIObject::Item ClockSettingsInspector::itemAt(const PopUpButtonUIObject& model, int32_t index) {
    std::shared_lock lock(model.menuLock());
    Ref<KXMenuRep> menu = model.buttonMenuRep();
    return menu ? menu->itemAtIndex(index) : nullptr;
}

PopUpButtonUIObject::Item ClockSettingsInspector::modeItemAt(int32_t index) const {
    // The model shown (the inspected clock's), not the control's own.
    Ref<PopUpButtonUIObject> model = modeButton_ ? modeButton_->popUp() : nullptr;
    return model ? itemAt(*model, index) : nullptr;
}

// Ticks the audio input the inspected clock uses. Titles are compared with the device ID because
// applyModeChoice() stores the title as that ID. Without an inspected clock the name is empty and
// the named inputs lose their tick.
void ClockSettingsInspector::markChosenAudioInput() {
    Ref<ClockPlugin> p = plugin();
    const std::string chosen = p && p->clockDS() ? p->clockDS()->deviceID() : std::string();
    for (int32_t i = 0; modeButton_ && i < modeButton_->menuItemCount(); ++i) {
        PopUpButtonUIObject::Item item = modeItemAt(i);
        if (!item || item->tag() != ClockDS::kModeZeroziduz) continue;
        item->setState(titleOf(*item) == chosen ? 1 : 0);  // 1: checked
    }
}

void ClockSettingsInspector::clockModeMenuUsed() {
    if (Ref<ClockPlugin> p = plugin()) applyModeChoice(*p);
}

// Reads the choice from the clock's own menu, so the item must be selected there before this is
// called.
void ClockSettingsInspector::applyModeChoice(ClockPlugin& clock) {
    // Applied where the choice is made (any thread), so no refresh can put back the old mode
    // before it reaches the engine.
    Ref<ClockDS> ds = clock.clockDS();
    PopUpButtonUIObject::Item item = clock.modeMenu() ? clock.modeMenu()->selectedItem() : nullptr;
    if (clock.deleted() || !ds || !item) return;
    const int64_t before = ds->mode();
    // A heading's -1 is not a mode, so the present mode is kept.
    int64_t wanted = item->tag() == -1 ? before : item->tag();
    if (wanted == ClockDS::kModeMIDISlave) {
        // Sources are told apart by full name, not by the shown title; "<Default>" has none and
        // passes an empty string.
        ds->setReceiversWithMIDINodeNamed(fullNameOf(*item));
    } else if (wanted == ClockDS::kModeZeroziduz) {
        ds->setReceiversWithMIDINodeNamed("");
        ds->setAudioInputDeviceUniqueID(titleOf(*item));
        // The key names no clock, so the last input picked on any clock is the one remembered.
        UserDefaults::standard().setObject("LastZeroziduzAudioInput", Value(titleOf(*item)));
        UserDefaults::standard().synchronize();
    } else {
        ds->setReceiversWithMIDINodeNamed("");
    }
    // Comes after the source and device are set, so the mode starts with them already in place.
    ds->setMode(wanted);
    // Compares the mode the clock reports now, not the wanted one. Audio mode always counts as a
    // change, since going from one input to another leaves the mode the same. inspected() is
    // tested before shared() is called, so a choice on a clock that is not inspected does not
    // build the panel.
    if ((ds->mode() != before || wanted == ClockDS::kModeZeroziduz) && clock.inspected())
        shared()->setNeedsRefresh(true);
}

void ClockSettingsInspector::displayTimeModeButtonUsed() {
    // The item's index is the display mode: 0 for BPM, 1 for Seconds. A negative index, meaning no
    // selection, becomes 0.
    if (Ref<ClockPlugin> p = plugin()) p->setDisplayTimeMode(int(std::max(0L, displayButton_->indexOfSelectedItem())));
    // Makes the next refresh() set the pop-up again from what the plug-in reports.
    shownDisplay_.forget();
}

// Reads the number at the start of the text and ignores the rest: "4.9 beats" gives 4, "abc",
// "nan" and "inf" give nothing. The sign is kept, so "-3" gives -3 and the setter has to deal with
// it.
std::optional<int> ClockSettingsInspector::countFrom(const std::string& text, const char* what) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(v)) {
        KXLog("err: refusing %s '%s'", what, text.c_str());
        return std::nullopt;
    }
    // Clamped before the cast, because converting a double outside int's range is undefined;
    // "1e300" becomes 1000000.
    return int(std::clamp(v, -1e6, 1e6));
}

void ClockSettingsInspector::setBeatsPerMeasure() {
    Ref<ClockPlugin> p = plugin();
    if (!p || !p->clockDS()) return;
    if (auto beats = countFrom(beatsField_->stringValue(), "beats per measure"))
        p->clockDS()->setBeatsPerMeasure(*beats);
    // Written back even when the text was refused, so the field shows the value in force rather
    // than what was typed.
    beatsField_->setIntValue(p->clockDS()->beatsPerMeasure());
    p->updateBeatClock();
    p->updateBPMField();
}

void ClockSettingsInspector::setDivisions() {
    Ref<ClockPlugin> p = plugin();
    if (!p || !p->clockDS()) return;
    if (auto divs = countFrom(divisionsField_->stringValue(), "divisions per beat")) p->clockDS()->setDivisions(*divs);
    // As with the beats, the field returns to the clock's own value whether or not the text was
    // accepted.
    divisionsField_->setIntValue(p->clockDS()->divisions());
    p->updateBeatClock();
}

void ClockSettingsInspector::abletonLinkButtonUsed() {
    Ref<ClockPlugin> p = plugin();
    if (p && p->clockDS()) p->clockDS()->setAbletonLinkEnabled(linkButton_->boolValue());
    // Without this a refused switch would stay visible: if Link was off and stays off, the
    // remembered state equals the clock's and refresh() would leave the button on.
    shownLink_.forget();  // shows what the engine took
    setNeedsRefresh(true);
}

void ClockSettingsInspector::updateLevelViewValue() {
    Ref<ClockPlugin> p = plugin();
    // Maps a level's distance from 0 onto the bar: 0 gives 1 (full), -5 gives 0.75, -20 gives 0.
    // At -40 level_ is -1, and the meter itself cuts that to 0. refresh() does not call this, so
    // the meter moves only when it is called separately.
    level_ = p && p->clockDS() ? 1.0 - std::fabs(p->clockDS()->audioLevel()) / 20.0 : 0.0;
    if (auto meter = std::dynamic_pointer_cast<LevelView>(levelView_)) meter->setValue(level_);
}

std::string ClockSettingsInspector::linkLabelText() const { return linkLabel_ ? linkLabel_->stringValue() : ""; }

// Returns the base class's result in every case but deletion. Without an inspected clock the views
// keep their last contents.
bool ClockSettingsInspector::refresh() {
    if (deleted()) return false;
    const bool result = InspectorObject::refresh();
    Ref<ClockPlugin> p = plugin();
    Ref<ClockDS> ds = p ? p->clockDS() : nullptr;
    if (!ds) return result;
    beatsField_->setIntValue(ds->beatsPerMeasure());
    divisionsField_->setIntValue(ds->divisions());
    const int64_t mode = ds->mode();
    // Puts the panel's button on the clock's own model, so both share one selection. The
    // remembered mode is dropped because the newly attached model has not been set from here yet.
    if (const Ref<PopUpButtonUIObject>& menu = p->modeMenu(); menu && modeButton_->myObject() != menu) {
        menu->addView(modeButton_->viewLink());
        fillModesMenu(menu);
        shownMode_.forget();
    }
    // Everything the selected item depends on. While none of it changes, the selection is left
    // alone; the model's pointer serves only to notice a change of clock.
    ShownMode now{modeButton_->myObject().get(), mode, ds->lastMIDIClockDeviceName(), ds->deviceID()};
    if (shownMode_.changed(now)) {
        // Selects the item with this tag whose title or full name matches. If the device is not
        // listed, the first item with the tag is taken, which is "<Default>": a missing MIDI
        // source thus shows index 2, after Internal and the heading.
        auto selectFirst = [&](long tag, const std::string& title) {
            int32_t fallback = -1;
            for (int32_t i = 0; i < modeButton_->menuItemCount(); ++i) {
                PopUpButtonUIObject::Item item = modeItemAt(i);
                if (!item || item->tag() != tag) continue;
                if (fallback < 0) fallback = i;
                if (titleOf(*item) == title || fullNameOf(*item) == title)
                    return modeButton_->selectItemAtIndex(i, false);
            }
            modeButton_->selectItemAtIndex(fallback, false);
        };
        if (mode == ClockDS::kModeMIDISlave)
            selectFirst(1, now.midiSource.empty() ? kDefaultItem : now.midiSource);
        else if (mode == ClockDS::kModeZeroziduz)
            selectFirst(3, now.audioInput);
        else
            modeButton_->selectItemAtIndex(0, false);
    }
    markChosenAudioInput();
    const bool audio = mode == ClockDS::kModeZeroziduz;
    levelView_->setHidden(!audio);
    gainSlider_->setHidden(!audio);
    thresholdSlider_->setHidden(!audio);
    antiDelaySlider_->setHidden(!audio);
    // Attaches each slider to the inspected clock's model, so moving it acts on that clock
    // directly; a slider already on the right model is skipped.
    for (const auto& [view, model] :
         {std::pair{gainSlider_, p->zeroziduzGainSlider()}, std::pair{thresholdSlider_, p->zeroziduzThresholdSlider()},
          std::pair{antiDelaySlider_, p->zeroziduzAntiDelaySlider()}})
        if (model && view->myObject() != model) model->addView(view->viewLink());
    // The Link controls are hidden while the clock follows MIDI; in audio mode they stay, with a
    // label that speaks of publishing.
    const bool midi = mode == ClockDS::kModeMIDISlave;
    linkLabel_->setHidden(midi);
    linkButton_->setHidden(midi);
    linkLabel_->setStringValue(
        peersText(audio ? "publish to Ableton Link" : "Ableton Link", ds->abletonLinkNumPeers()));
    // The plug-in's pointer is part of the remembered state, so switching to another clock sets
    // the button even if both have the same Link state. The display pop-up below works the same
    // way.
    if (shownLink_.changed({p.get(), ds->abletonLinkEnabled()}))
        linkButton_->setBoolValueAndOutput(ds->abletonLinkEnabled(), false);
    if (shownDisplay_.changed({p.get(), p->displayTimeMode()}))
        displayButton_->selectItemAtIndex(p->displayTimeMode(), false);
    return result;
}
