/*
 * Connects the button settings pane to the global atomics that hold the takeover modes and echo
 * values, and to the user defaults. makePane() builds the controls, and awakeFromNib() then fills
 * them, so it needs the pane to exist. From there data flows the other way: a control's handler
 * updates the matching global first and then writes the same number to the defaults. Both loading
 * and typing pass echo numbers through echoValue(), so the two paths share one range.
 */
#include "app/shell/preferences/J5ButtonPrefsController.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/UserDefaults.h"

namespace {
// The row index is the stored mode, so the order matters: 0 is "Off", 1 is "Return" and 2 is "Pick
// up".
const std::vector<std::string> kModes = {"Off", "Return", "Pick up"};
}

Ref<J5ButtonPrefsController> J5ButtonPrefsController::make() { return makeObject<J5ButtonPrefsController>(); }

int32_t J5ButtonPrefsController::echoValue(double evaluated) {
    // NaN would pass through the clamp and has no defined conversion to an integer; infinities
    // also give 0 here, not 127.
    if (!std::isfinite(evaluated)) return 0;
    // Truncation drops the fraction before the clamp: 64.9 gives 64, 200 gives 127 and -3 gives 0.
    return int32_t(std::clamp(std::trunc(evaluated), 0.0, 127.0));
}

void J5ButtonPrefsController::loadClassSettings() {
    UserDefaults& d = UserDefaults::standard();
    auto read = [&](const char* key, std::atomic<int32_t>& var) {
        // A missing, non-numeric or non-finite setting leaves the variable alone; without the
        // finite test echoValue() would turn it into 0.
        Value v = d.objectForKey(key);
        if (v.isNumber() && std::isfinite(v.toDouble())) var = echoValue(v.toDouble());
    };
    read("buttonEchoMIDINoteOn", gButtonEchoMIDINoteOn);
    read("buttonEchoMIDINoteOff", gButtonEchoMIDINoteOff);
}

Ref<ui::View> J5ButtonPrefsController::makePane() {
    auto pane = ui::View::initWithFrame(gfx::Rect(0, 0, 520, 360));
    auto self = selfRef<J5ButtonPrefsController>();
    // The controller holds the matrices, so their callbacks hold it weakly to avoid a reference
    // cycle.
    WeakRef<J5ButtonPrefsController> weak = self;
    radioMatrixMIDIOSC = RadioMatrix::make(kModes, [weak](RadioMatrix* m) {
        if (auto s = weak.lock()) s->uiElementMIDIOSCUsed(m);
    });
    radioMatrixDS = RadioMatrix::make(kModes, [weak](RadioMatrix* m) {
        if (auto s = weak.lock()) s->uiElementDSUsed(m);
    });
    auto field = [&]() {
        auto f = prefsupport::editField(60, ui::Action::bind(self, &J5ButtonPrefsController::echoFieldUsed));
        return f;
    };
    defaultEchoNoteOnField = field();
    defaultEchoNoteOffField = field();
    prefsupport::place(pane, ui::TextField::labelWithString("MIDI and OSC"), 10, 0, 200);
    prefsupport::placeTall(pane, radioMatrixMIDIOSC->view(), 10, 3, 220);
    prefsupport::place(pane, ui::TextField::labelWithString("Other sources"), 10, 5, 200);
    prefsupport::placeTall(pane, radioMatrixDS->view(), 10, 8, 220);
    prefsupport::place(pane, ui::TextField::labelWithString("Echo on"), 10, 10, 100);
    prefsupport::place(pane, defaultEchoNoteOnField, 120, 10, 60);
    prefsupport::place(pane, ui::TextField::labelWithString("Echo off"), 10, 11, 100);
    prefsupport::place(pane, defaultEchoNoteOffField, 120, 11, 60);
    return pane;
}

void J5ButtonPrefsController::awakeFromNib() {
    UserDefaults& d = UserDefaults::standard();
    auto mode = [&](const char* key, const Ref<RadioMatrix>& m, std::atomic<int32_t>& var) {
        // A stored mode that is no row (a damaged setting) leaves the model class's own choice.
        Value v = d.objectForKey(key);
        if (!v.isNumber() || v.toInt() < 0 || v.toInt() >= m->numberOfRows()) return;
        m->selectRow(long(v.toInt()));
        var = int32_t(v.toInt());
    };
    mode("buttonSoftTakeoverMode", radioMatrixMIDIOSC, gButtonSoftTakeoverMode);
    mode("buttonSoftTakeoverDSMode", radioMatrixDS, gButtonSoftTakeoverDSMode);
    // The variables are loaded before the fields are set, so the fields show the stored values.
    loadClassSettings();
    defaultEchoNoteOnField->setIntValue(gButtonEchoMIDINoteOn);
    defaultEchoNoteOffField->setIntValue(gButtonEchoMIDINoteOff);
}

void J5ButtonPrefsController::uiElementMIDIOSCUsed(Object*) {
    gButtonSoftTakeoverMode = int32_t(radioMatrixMIDIOSC->selectedRow());
    prefsupport::store("buttonSoftTakeoverMode", Value(int64_t(radioMatrixMIDIOSC->selectedRow())));
}

void J5ButtonPrefsController::uiElementDSUsed(Object*) {
    gButtonSoftTakeoverDSMode = int32_t(radioMatrixDS->selectedRow());
    prefsupport::store("buttonSoftTakeoverDSMode", Value(int64_t(radioMatrixDS->selectedRow())));
}

void J5ButtonPrefsController::echoFieldUsed(Object* sender) {
    const bool on = sender == defaultEchoNoteOnField.get();
    // A sender that is neither echo field is ignored, so the choice below is always between these
    // two.
    if (!on && sender != defaultEchoNoteOffField.get()) return;
    auto& field = on ? defaultEchoNoteOnField : defaultEchoNoteOffField;
    auto& var = on ? gButtonEchoMIDINoteOn : gButtonEchoMIDINoteOff;
    auto evaluated = prefsupport::expression(field->stringValue());
    // Text that yields no result falls back to the current value; the field is then rewritten, so
    // "2*32" becomes 64 and unusable text is replaced by the old number.
    const int32_t value = evaluated ? echoValue(*evaluated) : var.load();
    field->setIntValue(value);
    var = value;
    UserDefaults::standard().setObject(on ? "buttonEchoMIDINoteOn" : "buttonEchoMIDINoteOff", Value(int64_t(value)));
    UserDefaults::standard().synchronize();
}
