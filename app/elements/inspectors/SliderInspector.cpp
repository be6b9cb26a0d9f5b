/*
 * Carries values between the inspected slider and the inspector's controls. refresh reads the
 * slider into whichever controls exist, and the action methods parse or clamp what a control holds
 * before they call the slider's setters. The tab pages are filled separately by
 * tabViewElementChanged, which refresh calls only while the tables are flagged as stale. install
 * makes the one shared inspector and connects it to the slider class and to the contextual menu.
 */
#include "app/elements/inspectors/SliderInspector.h"

#include <algorithm>

#include "app/control/ground/HardwareLearn.h"
#include "app/control/inspectors/InspectorControls.h"
#include "app/control/inspectors/InspectorSlotHook.h"
#include "app/elements/inspectors/TypedSliderValue.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/foundation/Log.h"

namespace {
using SliderInspectorSlotHook = TablesInspectorSlotHook<SliderInspector, SliderInspectorHook>;

// Leaves a field alone while the user is typing in it, so a refresh cannot wipe out a
// half-finished entry. An absent value shows as empty text.
void show(const Ref<ui::TextField>& field, const std::optional<std::string>& text) {
    if (field && !field->isEditing()) field->setStringValue(text.value_or(""));
}
}  // namespace

Ref<SliderInspector> SliderInspector::make() { return makeElement<SliderInspector>(); }

Ref<SliderInspector> SliderInspector::install() {
    // The static initialiser makes and registers the inspector on the first call only; later calls
    // reuse it and just install the menu hook again.
    static Ref<SliderInspector> instance = [] {
        auto i = make();
        InspectorChainManager::registerInspectorObject(i);
        SliderUIObject::inspectorInstance().set(std::make_shared<SliderInspectorSlotHook>(i));
        return i;
    }();
    // The shell resets its hooks when it stops; every start installs this one again.
    WeakRef<SliderInspector> weak = instance;
    SliderUIObjectControl::contextualCommands.install([weak](ui::Menu& menu) {
        if (auto s = weak.lock()) s->addContextualCommands(menu);
    });
    return instance;
}

bool SliderInspector::refresh() {
    if (deleted()) return false;
    const bool result = ItemInspector::refresh();
    auto s = item();
    // Without a slider the controls keep what they last showed, and the base's result is returned
    // as it is.
    if (!s) return result;
    if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView()))
        view->setRightJustifiedStringTitle(s->sliderName());
    // While the global duration is in use the number is still shown, but slider and field are
    // disabled so that it cannot be edited here.
    const bool global = s->smoothUseGlobalDuration();
    const double duration = s->smoothDuration();
    if (smoothSlider) {
        smoothSlider->setDoubleValue(duration);
        smoothSlider->setEnabled(!global);
    }
    if (smoothField) {
        if (!smoothField->isEditing()) smoothField->setStringValue(inspectorcontrols::formatNumber(duration));
        smoothField->setEnabled(!global);
    }
    if (smoothGlobalToggle) smoothGlobalToggle->setState(global ? ui::ControlState::On : ui::ControlState::Off);
    show(minEnvField, s->inspectorMinString());
    show(maxEnvField, s->inspectorMaxString());
    show(valueField, s->inspectorValueString());
    if (sliderModePopUpButton) sliderModePopUpButton->selectItemAtIndex(int32_t(s->sliderMode()), false);
    if (lockUIButton) lockUIButton->setState(s->lockUIFlag() ? ui::ControlState::On : ui::ControlState::Off);
    if (echoMarkMIDINoteOnVelField && !echoMarkMIDINoteOnVelField->isEditing())
        echoMarkMIDINoteOnVelField->setIntValue(s->echoMarkNoteOnVel());
    if (echoMarkMIDINoteOffVelField && !echoMarkMIDINoteOffVelField->isEditing())
        echoMarkMIDINoteOffVelField->setIntValue(s->echoMarkNoteOffVel());
    if (echoMarkMIDINoteOnVelStepper) echoMarkMIDINoteOnVelStepper->setIntValue(s->echoMarkNoteOnVel());
    if (echoMarkMIDINoteOffVelStepper) echoMarkMIDINoteOffVelStepper->setIntValue(s->echoMarkNoteOffVel());
    if (echoReceiversButton) {
        inspectorcontrols::Shared<bool> echo;
        s->receiverArray()->lockForEach([&](const Ref<KXNodeReceiver>& r) { echo.add(r->echoEnabled()); });
        // With no receivers nothing has been added and the value is absent. The button then shows
        // the mixed state rather than claiming on or off.
        if (!echo.value) echo.mixed = true;
        inspectorcontrols::showState(*echoReceiversButton, echo);
    }
    if (tablesNeedRefresh_.load()) tabViewElementChanged();
    return result;
}

void SliderInspector::tabViewElementChanged() {
    // Without a tab view the settings page is assumed, which has no table to fill.
    const int page = tabView ? tabView->selectedTabViewIndex() : kSettings;
    auto s = item();
    if (s) {
        // The flags tell which of the three pages is showing; settings and marks pass false for
        // all of them. This comes before the switch, so that the chosen page sets up its own
        // selection after the others have been dealt with.
        clearOtherPages(*s, page == kReceivers, page == kSenders, page == kPresets);
        // A mark stays inspected only while the marks page is showing.
        if (page != kMarks) s->inspectMarkAtIndex(cellinspector::kNone);
        FloatNodeReceiver::inspectorInstance().setNeedsRefresh();
        BoolNodeReceiver::inspectorInstance().setNeedsRefresh();
    }
    switch (page) {
        case kReceivers: showReceiversPage(s); break;
        case kSenders: showSendersPage(); break;
        case kMarks:
            if (marksController) {
                // The order matters: the rows must be current before the remembered selection is
                // restored, and the selection must be restored before it is pushed to the
                // inspector.
                marksController->refresh();
                marksController->popLatentTableSelectionIndex();
                marksController->pushTableSelectionToInspector();
            }
            // During hardware learn a marks table without a selection gets its first row selected,
            // provided that the slider has a mark at all.
            if (hardwarelearn::hardwareLearnFlag() && s && marksTable && marksTable->selectedRow() == kNotFound &&
                s->markArray()->lockCount() > 0)
                tableviews::selectRowIndex(*marksTable, 0);
            break;
        case kPresets: showPresetsPage(s); break;
        default: break;
    }
    tablesNeedRefresh_.store(false);
}

void SliderInspector::setUIItemDescription(const std::string& description) {
    ItemInspector::setUIItemDescription(description);
    // The description is read back after the base has set it, so the tables, the mode button and
    // the marks page build on the text that the base holds.
    const std::string d = uiItemDescription();
    describeTables(d);
    if (Ref<PopUpButtonUIObject> mode = sliderModePopUpButton ? sliderModePopUpButton->popUpButtonUIObject() : nullptr)
        mode->setUIItemDescription(d + " -> Slider Mode");
    if (marksController) marksController->setUIItemDescription(d);
}

// ---- the page's own controls

void SliderInspector::sliderModePopUpButtonUsed(Object*) {
    if (sliderModePopUpButton) sliderModeChosen(sliderModePopUpButton->indexOfSelectedItem());
}

void SliderInspector::sliderModeChosen(long mode) {
    auto s = item();
    if (deleted() || !s) return;
    // Any index other than 0 or 1 is ignored and the slider keeps its mode.
    if (mode == 0 || mode == 1) s->setSliderMode(mode);
}

// Shared action of the minimum, maximum and value fields; the sender decides which setter runs.
// The text is parsed according to the slider's SMPTE mode and frame rate, and text that does not
// parse leaves the slider unchanged.
void SliderInspector::sliderValFieldUsed(Object* sender) {
    auto s = item();
    auto* field = dynamic_cast<ui::TextField*>(sender);
    if (!s || !field) return;
    const bool smpte = s->SMPTEMode();
    auto v =
        typedslidervalue::parse(field->stringValue(), smpte, s->SMPTEFPS(), "-[SliderInspector sliderValFieldUsed:]");
    if (!v) return;
    if (field == minEnvField.get())
        s->setRangedMinEnv(*v);
    else if (field == maxEnvField.get())
        s->setRangedMaxEnv(*v);
    else if (field == valueField.get()) {
        s->setValueWithRangedValue(*v);
        // The refresh puts the slider's own string in place of the typed text.
        if (smpte) setNeedsRefresh(true);
    }
}

void SliderInspector::smoothElementUsed(Object* sender) {
    auto s = item();
    if (!s || !sender) return;
    if (sender == smoothGlobalToggle.get()) {
        s->setSmoothUseGlobalDuration(smoothGlobalToggle->state() == ui::ControlState::On);
        return;
    }
    // Stays empty for an unknown sender, which is ignored silently, and for field text that is not
    // a number, which is logged.
    std::optional<double> seconds;
    if (sender == smoothSlider.get()) seconds = smoothSlider->doubleValue();
    if (sender == smoothField.get()) seconds = inspectorcontrols::parseNumber(smoothField->stringValue());
    if (!seconds) {
        if (sender == smoothField.get())
            KXLog("\t\terr: smoothing duration is not a number, %s", "-[SliderInspector smoothElementUsed:]");
        return;
    }
    // A number can still be turned down here; without a result the slider keeps its old duration.
    if (auto d = typedslidervalue::smoothingDuration(*seconds, "-[SliderInspector smoothElementUsed:]"))
        s->setSmoothDuration(*d);
}

void SliderInspector::lockUIUsed(Object*) {
    if (auto s = item(); s && lockUIButton) s->setLockUIFlag(lockUIButton->state() == ui::ControlState::On);
}

void SliderInspector::echoReceiverUIItemUsed(Object*) {
    auto s = item();
    if (!s || !echoReceiversButton || s->receiverArray()->lockCount() == 0) return;
    // The mixed state counts as on, so only a button that is plainly off turns echo off.
    setEcho(*s, echoReceiversButton->state() != ui::ControlState::Off);
}

void SliderInspector::echoVelocityUIItemUsed(Object* sender) {
    auto s = item();
    auto* control = dynamic_cast<ui::Control*>(sender);
    if (!s || !control) return;
    // MIDI velocities run from 0 to 127: a typed 200 is passed on as 127 and -5 as 0.
    const int32_t v = std::clamp(control->intValue(), 0, 127);
    if (control == echoMarkMIDINoteOnVelField.get() || control == echoMarkMIDINoteOnVelStepper.get())
        s->setEchoMarkNoteOnVel(v);
    else if (control == echoMarkMIDINoteOffVelField.get() || control == echoMarkMIDINoteOffVelStepper.get())
        s->setEchoMarkNoteOffVel(v);
    else
        return;
    // Field and stepper both show what was set.
    const std::pair<ui::Control*, int32_t> shown[] = {{echoMarkMIDINoteOnVelField.get(), s->echoMarkNoteOnVel()},
                                                      {echoMarkMIDINoteOnVelStepper.get(), s->echoMarkNoteOnVel()},
                                                      {echoMarkMIDINoteOffVelField.get(), s->echoMarkNoteOffVel()},
                                                      {echoMarkMIDINoteOffVelStepper.get(), s->echoMarkNoteOffVel()}};
    // Unlike refresh, this also overwrites a field that is still being edited, so an entry outside
    // the range is replaced at once by the slider's value.
    for (const auto& [c, value] : shown)
        if (c) c->setIntValue(value);
}

// ---- contextual menu

void SliderInspector::menuAddMark() {
    auto s = item();
    if (!s) return;
    // One command works both ways: a mark found for the current value is deleted, otherwise one is
    // created. The search takes the plain value, the creation the ranged one.
    if (auto m = s->findMarkObjectClosestToVal(s->value(), 0))
        s->deleteMark(m);
    else
        s->createMarkWithRangedValue(s->rangedValue());
    // The marks table is not rebuilt here but by the next refresh, which sees the flag.
    setTablesNeedRefresh(true);
}

void SliderInspector::menuLockSlider() {
    if (auto s = item()) s->setLockUIFlag(!s->lockUIFlag());
}

void SliderInspector::menuDisableAllNumFXChains() {
    if (auto s = item())
        s->receiverArray()->lockForEach([](const Ref<KXNodeReceiver>& r) {
            // Receivers of other kinds fail the cast and are skipped. The command only switches
            // the chains off; using it again does not bring them back.
            if (auto f = std::dynamic_pointer_cast<FloatNodeReceiver>(r)) f->setUseNumFX(false);
        });
}

// S is passed to the shared helpers so that they can bind menu items to this class's member
// functions.
void SliderInspector::addContextualCommands(ui::Menu& menu) {
    using S = SliderInspector;
    addDetectCommands<S>(menu);
    addCommand<S>(menu, "Add/Remove Mark", &S::menuAddMark);
    addCommand<S>(menu, "Create Preset", &S::menuCreatePreset);
    addCommand<S>(menu, "Lock/Unlock Slider", &S::menuLockSlider);
    addEchoAndSourceCommands<S>(menu);
    addCommand<S>(menu, "Disable All Num FX Chains", &S::menuDisableAllNumFXChains);
    addCommand<S>(menu, "Copy Slider", &S::menuCopy);
    addCommand<S>(menu, "Paste Slider", &S::menuPaste);
}
