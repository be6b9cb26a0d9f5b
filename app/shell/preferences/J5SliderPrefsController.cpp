/*
 * Builds the slider settings pane and connects its controls to stored settings and to values
 * shared by the whole process. makePane creates the controls with their starting positions, then
 * awakeFromNib lays the stored settings over them, so that order matters. After that a control's
 * action reads the sender, updates the running value and stores the key. The two takeover groups
 * differ in their keys, variables and controls, and share the code in takeoverUsed.
 */
#include "app/shell/preferences/J5SliderPrefsController.h"

#include <cmath>

#include "app/control/ground/SliderModelProtocol.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/UserDefaults.h"

namespace {
// The position in this list is the number that is stored and put in the mode variable: "Pick up"
// is 2. Reordering the titles would change what existing settings mean.
const std::vector<std::string> kModes = {"Off", "Jump back", "Pick up", "Catch up"};
}

Ref<J5SliderPrefsController> J5SliderPrefsController::make() { return makeObject<J5SliderPrefsController>(); }

Ref<ui::View> J5SliderPrefsController::makePane() {
    auto pane = ui::View::initWithFrame(gfx::Rect(0, 0, 520, 420));
    auto self = selfRef<J5SliderPrefsController>();
    auto slider = [&](double lo, double hi, void (J5SliderPrefsController::*h)(Object*)) {
        auto s = ui::Slider::initWithFrame(gfx::Rect(0, 0, 160, 22));
        s->setRange(lo, hi);
        s->setAction(ui::Action::bind(self, h));
        return s;
    };
    smoothField = prefsupport::editField(60, ui::Action::bind(self, &J5SliderPrefsController::smoothUIItemUsed));
    smoothSlider = slider(0, 10, &J5SliderPrefsController::smoothUIItemUsed);
    prefsupport::place(pane, ui::TextField::labelWithString("Smoothing (s)"), 10, 0, 120);
    prefsupport::place(pane, smoothField, 140, 0, 60);
    prefsupport::place(pane, smoothSlider, 210, 0, 200);
    // The controller holds the matrices, so a strong reference captured in their callbacks would
    // form a cycle and keep both alive. Once the controller is gone, lock() yields nothing and the
    // callback does nothing.
    WeakRef<J5SliderPrefsController> weak = self;
    radioMatrixMIDIOSC = RadioMatrix::make(kModes, [weak](RadioMatrix* m) {
        if (auto s = weak.lock()) s->uiElementMIDIOSCUsed(m);
    });
    radioMatrixDS = RadioMatrix::make(kModes, [weak](RadioMatrix* m) {
        if (auto s = weak.lock()) s->uiElementDSUsed(m);
    });
    toleranceSliderMIDIOSC = slider(0, 0.5, &J5SliderPrefsController::uiElementMIDIOSCUsed);
    speedSliderMIDIOSC = slider(0.001, 0.5, &J5SliderPrefsController::uiElementMIDIOSCUsed);
    toleranceSliderDS = slider(0, 0.5, &J5SliderPrefsController::uiElementDSUsed);
    speedSliderDS = slider(0.001, 0.5, &J5SliderPrefsController::uiElementDSUsed);
    // These are just slider positions; the process-wide variables are not touched here. A slider
    // stays at 0.05 if awakeFromNib finds no usable stored amount for it.
    toleranceSliderMIDIOSC->setValue(0.05);
    speedSliderMIDIOSC->setValue(0.05);
    toleranceSliderDS->setValue(0.05);
    speedSliderDS->setValue(0.05);
    prefsupport::place(pane, ui::TextField::labelWithString("MIDI, OSC and DMX"), 10, 2, 200);
    prefsupport::placeTall(pane, radioMatrixMIDIOSC->view(), 10, 6, 220);
    prefsupport::place(pane, toleranceSliderMIDIOSC, 250, 4, 160);
    prefsupport::place(pane, speedSliderMIDIOSC, 250, 5, 160);
    prefsupport::place(pane, ui::TextField::labelWithString("Other sources"), 10, 8, 200);
    prefsupport::placeTall(pane, radioMatrixDS->view(), 10, 12, 220);
    prefsupport::place(pane, toleranceSliderDS, 250, 10, 160);
    prefsupport::place(pane, speedSliderDS, 250, 11, 160);
    return pane;
}

void J5SliderPrefsController::awakeFromNib() {
    UserDefaults& d = UserDefaults::standard();
    // A missing or non-numeric setting shows as 0.
    const double smooth = d.objectForKey("sliderSmoothing").isNumber() ? d.doubleForKey("sliderSmoothing") : 0;
    smoothField->setDoubleValue(float(smooth));
    smoothSlider->setValue(float(smooth));
    auto mode = [&](const char* key, const Ref<RadioMatrix>& m, std::atomic<int32_t>& var) {
        // A stored mode that is no row (a damaged setting) leaves the model class's own choice.
        Value v = d.objectForKey(key);
        // With four rows, 0 to 3 pass. A 4, a -1 or a string returns before the matrix or the
        // variable is touched, so the two are changed together or not at all.
        if (!v.isNumber() || v.toInt() < 0 || v.toInt() >= m->numberOfRows()) return;
        m->selectRow(long(v.toInt()));
        var = int32_t(v.toInt());
    };
    auto amount = [&](const char* key, const Ref<ui::Slider>& s, std::atomic<double>& var) {
        Value v = d.objectForKey(key);
        // NaN and infinity are refused as well as non-numbers, since the amount goes straight into
        // a variable used by running sliders. On refusal both the slider position and the variable
        // keep what they had.
        if (!v.isNumber() || !std::isfinite(v.toDouble())) return;
        s->setValue(v.toDouble());
        var = v.toDouble();
    };
    mode("sliderSoftTakeoverMode", radioMatrixMIDIOSC, gSliderSoftTakeoverMode);
    amount("sliderSoftTakeoverTolerance", toleranceSliderMIDIOSC, gSliderSoftTakeoverTolerance);
    amount("sliderSoftTakeoverSpeed", speedSliderMIDIOSC, gSliderSoftTakeoverSpeed);
    mode("sliderSoftTakeoverDSMode", radioMatrixDS, gSliderSoftTakeoverDSMode);
    amount("sliderSoftTakeoverDSTolerance", toleranceSliderDS, gSliderSoftTakeoverDSTolerance);
    amount("sliderSoftTakeoverDSSpeed", speedSliderDS, gSliderSoftTakeoverDSSpeed);
}

// Serves both the field and the slider. The sender tells which one holds the new value; any sender
// other than the slider is treated as the field.
void J5SliderPrefsController::smoothUIItemUsed(Object* sender) {
    double value = 0;
    if (sender == smoothSlider.get()) {
        value = smoothSlider->value();
    } else {
        auto typed = prefsupport::finiteNumber(smoothField->stringValue());
        // Zero is a valid time, while a negative number or text that gives no finite number leaves
        // the stored and running values as they are. A typed time has no upper limit here, so 12
        // is stored as 12 although the slider's range ends at 10.
        if (!typed || *typed < 0) {
            // Not a time: the field shows the stored one again.
            smoothField->setDoubleValue(float(UserDefaults::standard().doubleForKey("sliderSmoothing")));
            return;
        }
        value = *typed;
    }
    // The control that was not used follows the one that was, so both show the same time.
    if (sender == smoothSlider.get())
        smoothField->setDoubleValue(float(value));
    else
        smoothSlider->setValue(float(value));
    UserDefaults::standard().setObject("sliderSmoothing", Value(value));
    UserDefaults::standard().synchronize();
    SliderUIObject::setSliderGlobalSmooth(value);
}

namespace {
// Groups the keys and variables of one takeover group. The variables are held by reference, so an
// assignment through the set changes the process-wide atomics themselves.
struct TakeoverSet {
    const char *modeKey, *toleranceKey, *speedKey;
    std::atomic<int32_t>& mode;
    std::atomic<double>&tolerance, &speed;
};

// Compares the sender with the group's three controls and updates just the value belonging to the
// match; an unknown sender changes nothing. The running variable is set before the key is stored.
void takeoverUsed(Object* sender, const TakeoverSet& set, const Ref<RadioMatrix>& matrix, const Ref<ui::Slider>& tol,
                  const Ref<ui::Slider>& speed) {
    if (sender == matrix.get()) {
        set.mode = int32_t(matrix->selectedRow());
        prefsupport::store(set.modeKey, Value(int64_t(matrix->selectedRow())));
    } else if (sender == tol.get()) {
        set.tolerance = tol->value();
        // The running variable gets the full double, but the stored number is rounded through
        // float: 0.05 is stored as about 0.0500000007, and that is what awakeFromNib reads at the
        // next launch. The speed below is handled the same way.
        prefsupport::store(set.toleranceKey, Value(double(float(tol->value()))));
    } else if (sender == speed.get()) {
        set.speed = speed->value();
        prefsupport::store(set.speedKey, Value(double(float(speed->value()))));
    }
}
}  // namespace

// The matrix is recognised by its pointer, so the callback set in makePane must hand over the
// matrix itself, as it does. The order of the initialisers must follow the members of TakeoverSet:
// mode, tolerance, speed, first the keys and then the variables.
void J5SliderPrefsController::uiElementMIDIOSCUsed(Object* sender) {
    takeoverUsed(sender,
                 {"sliderSoftTakeoverMode", "sliderSoftTakeoverTolerance", "sliderSoftTakeoverSpeed",
                  gSliderSoftTakeoverMode, gSliderSoftTakeoverTolerance, gSliderSoftTakeoverSpeed},
                 radioMatrixMIDIOSC, toleranceSliderMIDIOSC, speedSliderMIDIOSC);
}

void J5SliderPrefsController::uiElementDSUsed(Object* sender) {
    takeoverUsed(sender,
                 {"sliderSoftTakeoverDSMode", "sliderSoftTakeoverDSTolerance", "sliderSoftTakeoverDSSpeed",
                  gSliderSoftTakeoverDSMode, gSliderSoftTakeoverDSTolerance, gSliderSoftTakeoverDSSpeed},
                 radioMatrixDS, toleranceSliderDS, speedSliderDS);
}
