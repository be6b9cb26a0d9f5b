/*
 * Builds the pane of assorted settings, fills it from the stored defaults and writes each change
 * back at once. makePane has to run before awakeFromNib, which sets the controls without testing
 * that they exist. Most handlers just store a value, but quad snapping, the lock screen and the
 * redraw rate also reach running objects. Lock screen settings are read and changed through
 * LockScreenController instead of being stored here.
 */
#include "app/shell/preferences/MiscPrefsController.h"

#include <cmath>

#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "app/outputs/editors/LayerGroupSpriteManager.h"
#include "app/shell/lockscreen/LockScreenController.h"
#include "app/shell/reporting/KXCrashReportController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/OpenPanel.h"

namespace {
void setState(const Ref<ui::Button>& b, bool on) { b->setState(on ? ui::ControlState::On : ui::ControlState::Off); }
bool isOn(const Ref<ui::Button>& b) { return b->state() == ui::ControlState::On; }
void storeNow(const char* key, const Value& v) {
    UserDefaults::standard().setObject(key, v);
    UserDefaults::standard().synchronize();
}
// Gives a whole rate that can always be shown: 20 when the setting is missing, not a number or not
// finite, else the value limited to 1-30 and cut to an integer. So 12.7 gives 12, 0 gives 1 and
// 100 gives 30. NaN has to be caught first, since limiting would let it through and converting it
// to int is undefined.
int storedRate() {
    const Value v = UserDefaults::standard().objectForKey("itemRenderingFPS");
    if (!v.isNumber() || !std::isfinite(v.toDouble())) return 20;
    return int(std::clamp(v.toDouble(), 1.0, 30.0));
}
}  // namespace

// Out-of-range values are limited and not refused: "45" gives 30 and "0" gives 1. Fractions are
// kept, so "12.5" stays 12.5 and the caller does the rounding down.
std::optional<double> MiscPrefsController::redrawRate(const std::string& text) {
    if (text.empty()) return std::nullopt;
    auto v = prefsupport::expression(text);
    if (!v) return std::nullopt;
    if (*v < 1) return 1.0;
    if (*v > 30) return 30.0;
    return *v;
}

Ref<MiscPrefsController> MiscPrefsController::make(Ref<KXThreadLoop> renderLoop) {
    return makeObject<MiscPrefsController>(std::move(renderLoop));
}

Ref<ui::View> MiscPrefsController::makePane() {
    auto pane = ui::View::initWithFrame(gfx::Rect(0, 0, 560, 380));
    auto self = selfRef<MiscPrefsController>();
    // Counts the layout rows. Each call of check takes the next one, so the order of the calls is
    // the order on screen; the six boxes fill rows 0 to 5.
    double row = 0;
    auto check = [&](const char* title, void (MiscPrefsController::*h)(Object*)) {
        auto b = ui::Button::checkboxWithTitle(title, ui::Action::bind(self, h));
        prefsupport::place(pane, b, 10, row++, 400);
        return b;
    };
    dockButton = check("Hide the Dock", &MiscPrefsController::dockButtonUsed);
    showStartingPointWindow = check("Show the starting-point window", &MiscPrefsController::startingPointWindowUsed);
    quadSnapButton = check("Snap quad edges", &MiscPrefsController::quadSnapButtonUsed);
    installationMode = check("Installation mode", &MiscPrefsController::installationModeButtonUsed);
    sendCrashReports = check("Send crash reports without asking", &MiscPrefsController::sendCrashReportsButtonUsed);
    lockModeToggle = check("Lock screen", &MiscPrefsController::lockModeToggleUsed);
    lockModeImgFileLabel = ui::TextField::labelWithString("Lock screen image");
    lockModeImgFileField =
        prefsupport::editField(300, ui::Action::bind(self, &MiscPrefsController::lockModeImgFileFieldUsed));
    lockModeImgFileChooseButton = ui::Button::buttonWithTitle(
        "Choose...", ui::Action::bind(self, &MiscPrefsController::lockModeImgFileChooseButtonUsed));
    prefsupport::place(pane, lockModeImgFileLabel, 30, row, 130);
    prefsupport::place(pane, lockModeImgFileField, 160, row, 280);
    // The count moves on with the last of these three controls, which keeps the label, field and
    // button together on row 6.
    prefsupport::place(pane, lockModeImgFileChooseButton, 450, row++, 90);
    WeakRef<MiscPrefsController> weak = self;
    fxAddOrReplaceMatrix = RadioMatrix::make({"Replace effects", "Add effects"}, [weak](RadioMatrix* m) {
        if (auto s = weak.lock()) s->fxAddOrReplaceMatrixUsed(m);
    });
    // Skips a row to give the two-line matrix room: it is placed at row 8 and the redraw rate at
    // row 9.
    row += 1;
    prefsupport::placeTall(pane, fxAddOrReplaceMatrix->view(), 10, row++, 300);
    itemRenderingFPSField =
        prefsupport::editField(60, ui::Action::bind(self, &MiscPrefsController::itemRenderingFPSFieldUsed));
    prefsupport::place(pane, ui::TextField::labelWithString("Control redraw rate"), 10, row, 200);
    prefsupport::place(pane, itemRenderingFPSField, 220, row++, 60);
    return pane;
}

void MiscPrefsController::awakeFromNib() {
    UserDefaults& d = UserDefaults::standard();
    // Absent settings for the Dock, the effects mode and the starting-point window are stored with
    // their defaults before being read, so the reads below find a real value.
    if (d.objectForKey("hideDock").isNull()) storeNow("hideDock", Value(false));
    setState(dockButton, d.boolForKey("hideDock"));
    if (d.objectForKey("fxAddOrReplace").isNull()) storeNow("fxAddOrReplace", Value(true));
    // The row stands for the boolean: row 1, "Add effects", is true and row 0, "Replace effects",
    // is false. fxAddOrReplaceMatrixUsed applies the same mapping in reverse.
    fxAddOrReplaceMatrix->selectRow(d.boolForKey("fxAddOrReplace") ? 1 : 0);
    if (d.objectForKey("showStartingPointWindow").isNull()) storeNow("showStartingPointWindow", Value(int64_t(1)));
    setState(showStartingPointWindow, d.integerForKey("showStartingPointWindow") == 1);
    // Absent snapping shows as on, but unlike the defaults above it is not written back.
    const Value snap = d.objectForKey("layerGroupSpriteManagerSnapGlobal");
    setState(quadSnapButton, snap.isNull() ? true : snap.toBool());
    setState(installationMode, d.boolForKey("installationMode"));
    setState(sendCrashReports, d.boolForKey(KXCrashReportController::kSendWithoutAskingKey));
    setState(lockModeToggle, LockScreenController::lockScreenEnabled());
    // Reads the state of the lock box, so it must follow the line that sets it.
    showLockControls();
    showLockImage();
    itemRenderingFPSField->setIntValue(storedRate());
}

void MiscPrefsController::showLockControls() {
    const bool on = isOn(lockModeToggle);
    lockModeImgFileLabel->setHidden(!on);
    lockModeImgFileField->setHidden(!on);
    lockModeImgFileChooseButton->setHidden(!on);
}

void MiscPrefsController::showLockImage() {
    auto path = LockScreenController::lockScreenImageFilePath();
    lockModeImgFileField->setStringValue(path && !path->empty() ? *path : "<Default image>");
}

// The Dock has no counterpart here; the choice is kept for the launch that reads it.
void MiscPrefsController::dockButtonUsed(Object*) { storeNow("hideDock", Value(isOn(dockButton))); }

void MiscPrefsController::fxAddOrReplaceMatrixUsed(Object*) {
    storeNow("fxAddOrReplace", Value(fxAddOrReplaceMatrix->selectedRow() != 0));
}

void MiscPrefsController::startingPointWindowUsed(Object*) {
    // Stored as an integer and not a boolean, matching the comparison with 1 in awakeFromNib.
    storeNow("showStartingPointWindow", Value(int64_t(isOn(showStartingPointWindow) ? 1 : 0)));
}

void MiscPrefsController::quadSnapButtonUsed(Object*) {
    // Snapping changes for the running layer groups at once; the store below keeps it for later
    // launches.
    LayerGroupSpriteManager::setSnapGlobal(isOn(quadSnapButton));
    storeNow("layerGroupSpriteManagerSnapGlobal", Value(isOn(quadSnapButton)));
}

void MiscPrefsController::installationModeButtonUsed(Object*) {
    storeNow("installationMode", Value(isOn(installationMode)));
}

void MiscPrefsController::sendCrashReportsButtonUsed(Object*) {
    storeNow(KXCrashReportController::kSendWithoutAskingKey, Value(isOn(sendCrashReports)));
}

void MiscPrefsController::lockModeToggleUsed(Object*) {
    LockScreenController::setLockScreenEnabled(isOn(lockModeToggle));
    showLockControls();
}

void MiscPrefsController::lockModeImgFileFieldUsed(Object*) {
    const std::string text = lockModeImgFileField->stringValue();
    // Confirming the field while it shows the default text must not turn that text into a file
    // name, so it is passed on as an empty path. Clearing the field has the same result.
    LockScreenController::setLockScreenImageFilePath(text == "<Default image>" ? std::string() : text);
    // Reads the path back from LockScreenController, so an emptied field shows the default text
    // again.
    showLockImage();
}

void MiscPrefsController::lockModeImgFileChooseButtonUsed(Object*) {
    auto panel = ui::OpenPanel::openPanel();
    panel->setMessage("Select a new \"Lock Screen\" image file:");
    if (panel->runModal() != ui::kModalResponseOK || panel->path().empty()) return;
    LockScreenController::setLockScreenImageFilePath(panel->path());
    showLockImage();
}

void MiscPrefsController::itemRenderingFPSFieldUsed(Object*) {
    auto rate = redrawRate(itemRenderingFPSField->stringValue());
    // Empty text or text that is no expression changes nothing; the field returns to the stored
    // rate.
    if (!rate) {
        itemRenderingFPSField->setIntValue(storedRate());
        return;
    }
    // The loop and the views run at the whole rate, while the default keeps the fraction: typing
    // 12.5 shows 12, stores 12.5 and sets an interval of 1/12 second. redrawRate never gives less
    // than 1 for a number, so the division below has no zero divisor.
    const int whole = int(*rate);
    // Replaces the text when it differs from the rate in use, for example "45" by 30.
    if (itemRenderingFPSField->stringValue() != std::to_string(whole)) itemRenderingFPSField->setIntValue(whole);
    storeNow("itemRenderingFPS", Value(*rate));
    // The loop is optional; without one the rate is still stored and passed to the views.
    if (renderLoop_) renderLoop_->setInterval(1.0 / double(whole));
    ThreadedCallbackSpriteGLView::setMaxDrawFPSForAllViews(double(whole));
}
