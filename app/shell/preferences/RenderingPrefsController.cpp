/*
 * Connects the rendering controls to the user defaults and to the live render settings. The
 * wake-up step fills the controls from both sources, and each handler then writes its key and,
 * where a live setting exists, pushes the new value. Two kinds of change go further: the warning
 * mode starts a new project, and the display-driven and double-buffer switches tear the workspace
 * down and recall it from a snapshot. Restoring the defaults uses the same rebuild and then reads
 * the advanced controls again. The controls are made by makePane, which has to run before any
 * restore.
 */
#include "app/shell/preferences/RenderingPrefsController.h"

#include <cmath>
#include <functional>
#include <string>

#include "app/assets/AssetMgrCompModes.h"
#include "app/assets/AssetMgrTXTIMG.h"
#include "app/assets/AssetMgrVidFX.h"
#include "app/effects/core/CIQCWarningView.h"
#include "app/outputs/windows/CanvasWindowGLView.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/project/ProjPresets.h"
#include "app/render/canvas/CanvasControl.h"
#include "app/render/compositing/Compositor.h"
#include "app/render/services/RenderServices.h"
#include "app/render/services/RenderSettings.h"
#include "app/shell/application/ProjectClosing.h"
#include "app/shell/application/ShellProviders.h"
#include "app/shell/checks/KXStatChecker.h"
#include "app/shell/preferences/J5FilePrefsController.h"
#include "app/shell/workspace/WorkspaceInspector.h"
#include "kits/glkit/GLVirtualScreen.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace {
// Sizes must be whole numbers from 1 to the largest texture side; rates may be fractional, such as
// 29.97, but must be above zero and at most kMaxRate. The same test guards both typed and stored
// values.
bool validCanvasValue(double v, bool size) {
    if (!std::isfinite(v)) return false;
    return size ? v >= 1 && v <= double(J5FilePrefsController::kMaxTextureSide) && v == std::floor(v)
                : v > 0 && v <= RenderingPrefsController::kMaxRate;
}

// A stored value that is missing, not a number or out of range shows the fallback text instead.
// The stored value itself is not changed.
void showStored(const Ref<ui::TextField>& field, const char* key, bool size, const char* fallback) {
    const Value v = UserDefaults::standard().objectForKey(key);
    if (v.isNumber() && validCanvasValue(v.toDouble(), size))
        field->setDoubleValue(v.toDouble());
    else
        field->setStringValue(fallback);
}

void setState(const Ref<ui::Button>& b, bool on) { b->setState(on ? ui::ControlState::On : ui::ControlState::Off); }
bool isOn(const Ref<ui::Button>& b) { return b->state() == ui::ControlState::On; }
}  // namespace

// The cases follow the order of fenceMatrix's titles. Any other row, including the -1 of an empty
// selection, gives an empty text.
const char* RenderingPrefsController::fenceDescription(long row) {
    switch (row) {
        case 0:
            return "Every time your display refreshes, JEXO will ask your GPU to display a frame of output.  This "
                   "results in the smoothest output but the highest GPU/CPU usage and interaction.";
        case 1:
            return "Double-buffered output, but redraws are skipped if the GPU is too busy.  Frame A is drawn, frame B "
                   "is drawn, if frame A hasn't finished drawing by the next refresh the next frame will be skipped.";
        case 2:
            return "Single-buffered output- redraws are skipped if the GPU is too busy.  Frame A is drawn, and drawing "
                   "commands for frame B won't be submitted to your GPU until frame A has finished drawing.  This "
                   "results in the most consistent output.";
        default: return "";
    }
}

Ref<RenderingPrefsController> RenderingPrefsController::make() { return makeObject<RenderingPrefsController>(); }

Ref<ui::View> RenderingPrefsController::makePane() {
    auto pane = ui::View::initWithFrame(gfx::Rect(0, 0, 600, 640));
    auto self = selfRef<RenderingPrefsController>();
    // The controller holds the two matrices and they hold their callbacks, so a strong reference
    // captured there would keep the controller alive for good.
    WeakRef<RenderingPrefsController> weak = self;
    // The lambdas below advance this counter by reference, so the order of the calls is the order
    // on screen; moving a call moves its control and shifts the rest.
    double row = 0;
    auto check = [&](const char* title, void (RenderingPrefsController::*h)(Object*)) {
        auto b = ui::Button::checkboxWithTitle(title, ui::Action::bind(self, h));
        prefsupport::place(pane, b, 10, row++, 340);
        return b;
    };
    auto field = [&](const char* label) {
        auto f = prefsupport::editField(80, ui::Action::bind(self, &RenderingPrefsController::textFieldUsed));
        prefsupport::placeLabelled(pane, label, f, row++, 80);
        return f;
    };
    gpuPickerPUB = ui::PopUpButton::initWithFrame(gfx::Rect(0, 0, 300, 24));
    gpuPickerPUB->setAction(ui::Action::bind(self, &RenderingPrefsController::gpuPickerPUBUsed));
    prefsupport::place(pane, gpuPickerPUB, 10, row++, 300);
    aliasSlider = ui::Slider::initWithFrame(gfx::Rect(0, 0, 160, 22));
    aliasSlider->setRange(0, KXBufferPool::msaaMaxSamples());
    aliasSlider->setAction(ui::Action::bind(self, &RenderingPrefsController::aliasSliderUsed));
    aliasTextField = ui::TextField::labelWithString("1");
    // The slider and its number share a row, so only the second placement advances the counter.
    prefsupport::place(pane, aliasSlider, 10, row, 200);
    prefsupport::place(pane, aliasTextField, 220, row++, 40);
    qcAAButton = check("Antialias compositions", &RenderingPrefsController::buttonUsed);
    glAAButton = check("Antialias GL compositing", &RenderingPrefsController::buttonUsed);
    canvasWidthField = field("Canvas width");
    canvasHeightField = field("Canvas height");
    canvasFPSField = field("Canvas frame rate");
    layerFPSField = field("Layer frame rate");
    safeQCButton = check("Safe composition rendering", &RenderingPrefsController::buttonUsed);
    skipCanvasRenderButton = check("Skip canvas render", &RenderingPrefsController::buttonUsed);
    applyFXToDuplicateFramesButton = check("Apply effects to repeated frames", &RenderingPrefsController::buttonUsed);
    // The position of a title is the number stored under CIQCWarningKey, so reordering the titles
    // would change the meaning of saved settings.
    CIQCWarningMatrix = RadioMatrix::make({"Enabled", "Enabled with caution mark", "Disabled"}, [weak](RadioMatrix* m) {
        if (auto s = weak.lock()) s->matrixUsed(m);
    });
    // Three buttons of 22 make the matrix 66 high, and placeTall puts its bottom on the given row.
    // Skipping two rows leaves it room: the last checkbox is on row 10 with its bottom at 350, and
    // the matrix on row 13 spans 272 to 338.
    row += 2;
    prefsupport::placeTall(pane, CIQCWarningMatrix->view(), 10, row++, 300);
    displayDrivenButton = check("Displays drive rendering", &RenderingPrefsController::advancedButtonUsed);
    doubleBufferButton = check("Double-buffered outputs", &RenderingPrefsController::advancedButtonUsed);
    vblButton = check("Sync to vertical blank", &RenderingPrefsController::advancedButtonUsed);
    // The row number is stored as displayOutputMode and handed to the output windows, so this
    // order has to stay in step with fenceDescription and with saved settings.
    fenceMatrix = RadioMatrix::make({"Every refresh", "Double-buffered, skip when busy", "Single-buffered"},
                                    [weak](RadioMatrix* m) {
                                        if (auto s = weak.lock()) s->fenceMatrixUsed(m);
                                    });
    row += 2;
    prefsupport::placeTall(pane, fenceMatrix->view(), 10, row++, 300);
    restoreDefaultsButton = ui::Button::buttonWithTitle(
        "Restore Defaults", ui::Action::bind(self, &RenderingPrefsController::restoreDefaultsButtonUsed));
    prefsupport::place(pane, restoreDefaultsButton, 10, row++, 200);
    // Starts at x = 320, just right of the matrix that ends at 310, so the description sits beside
    // the modes it explains. The text is filled in by fenceMatrixUsed.
    fenceDescriptionField = prefsupport::note(pane, gfx::Rect(320, 10, 270, 150), "");
    return pane;
}

void RenderingPrefsController::awakeFromNib() {
    restoreStateFromUserDefaults();
    restoreAdvancedStateFromUserDefaults();
}

void RenderingPrefsController::restoreStateFromUserDefaults() {
    UserDefaults& d = UserDefaults::standard();
    // Emptied first so that another restore does not list the renderers twice.
    gpuPickerPUB->removeAllItems();
    gpuPickerPUB->addItemsWithTitles(GLVirtualScreen::rendererNames());
    gpuPickerPUB->selectItemAtIndex(GLVirtualScreen::currentVirtualScreenIndex());
    const Value msaa = d.objectForKey("MSAAAmount");
    KXLog("\t\tQCAA is %s", msaa.isNumber() ? std::to_string(msaa.toInt()).c_str() : "(null)");
    // A missing, non-numeric or non-finite amount starts the slider at 1.
    aliasSlider->setValue(msaa.isNumber() && std::isfinite(msaa.toDouble()) ? double(msaa.toInt()) : 1);
    // Calling the handler directly limits the amount to what the buffer pool allows, passes it to
    // the compositor, updates the number beside the slider and stores the result. The key is
    // therefore written even when it was missing.
    aliasSliderUsed(aliasSlider.get());
    // Both switches show the compositor's current state, not the stored QCAA and GLAA keys.
    setState(qcAAButton, Compositor::compositionMSAASwitch());
    setState(glAAButton, Compositor::msaaSwitch());
    showStored(canvasFPSField, "defaultCanvasFPS", false, "30");
    showStored(canvasWidthField, "defaultCanvasWidth", true, "");
    showStored(canvasHeightField, "defaultCanvasHeight", true, "");
    showStored(layerFPSField, "defaultLayerFPS", false, "");
    setState(safeQCButton, d.boolForKey("safeQCRenderFlag"));
    const Value skip = d.objectForKey("skipCanvasRender");
    // Only a stored 1 counts as on; any other number is off, and without a number the running flag
    // is shown.
    setState(skipCanvasRenderButton, skip.isNumber() ? skip.toInt() == 1 : RenderSettings::skipCanvasRenderFlag());
    const Value fx = d.objectForKey("applyFXToDuplicateFrames");
    setState(applyFXToDuplicateFramesButton, fx.isNull() ? RenderSettings::applyFXToDuplicateFrames() : fx.toBool());
    const int64_t warning = d.integerForKey("CIQCWarningKey");
    // Remembers the row in effect, so that matrixUsed can return to it when the user declines to
    // close the project. A stored number outside 0 to 2 counts as 0.
    shownWarningRow_ = warning >= 0 && warning <= 2 ? long(warning) : 0;
    // selectRow does not run the matrix's action, which matters here because that action starts a
    // new project.
    CIQCWarningMatrix->selectRow(shownWarningRow_);
}

void RenderingPrefsController::restoreAdvancedStateFromUserDefaults() {
    UserDefaults& d = UserDefaults::standard();
    const Value vbl = d.objectForKey("VBLSync");
    // Sync counts as on until the user has stored a choice.
    setState(vblButton, vbl.isNull() ? true : vbl.toBool());
    KXLog("\t\tVBL is %d", int(isOn(vblButton)));
    const int64_t mode = d.integerForKey("displayOutputMode");
    fenceMatrix->selectRow(mode >= 0 && mode <= 2 ? long(mode) : 0);
    // Fills in the description and also repairs a bad stored mode. With 7 stored, row 0 is
    // selected, the handler sees 7 != 0, and mode 0 is applied and saved. The log line below still
    // prints the 7 that was read.
    fenceMatrixUsed(fenceMatrix.get());
    KXLog("\t\tdisplay output mode is %d", int(mode));
    // These two come from the live settings, not from the defaults, so code that changes the
    // stored keys must update RenderSettings before calling this.
    setState(displayDrivenButton, RenderSettings::displayDrivenRenderer());
    setState(doubleBufferButton, RenderSettings::doubleBufferedOutputs());
    KXLog("\t\tdisplayDrivenRenderer is %d", int(RenderSettings::displayDrivenRenderer()));
    KXLog("\t\tdoubleBufferedOutputs is %d", int(RenderSettings::doubleBufferedOutputs()));
}

void RenderingPrefsController::gpuPickerPUBUsed(Object*) {
    const long index = gpuPickerPUB->indexOfSelectedItem();
    if (index < 0) return;
    // The menu was filled from rendererNames in order, so the menu index serves as the virtual
    // screen index.
    GLVirtualScreen::setCurrentVirtualScreenIndex(int32_t(index));
    KXRunAlertPanel("JEXO must be restarted", "You must restart JEXO for this change to take effect!", "OK");
}

void RenderingPrefsController::aliasSliderUsed(Object*) {
    // The limit depends on the buffer pool, so an amount stored under a higher limit is brought
    // down here: 16 becomes 8 where the maximum is 8. The cast drops fractions, so a slider at 3.7
    // means 3 samples.
    const int samples = int(std::clamp(aliasSlider->value(), 0.0, double(KXBufferPool::msaaMaxSamples())));
    KXLog("\t\tQC AA is %d", samples);
    Compositor::setMSAASampleCount(samples);
    aliasTextField->setIntValue(samples);
    prefsupport::store("MSAAAmount", Value(int64_t(samples)));
}

void RenderingPrefsController::textFieldUsed(Object* sender) {
    // The field is held by reference to the controller's member, which is fine because the table
    // lives only for this call. The key, the kind of check and the fallback match those used in
    // restoreStateFromUserDefaults.
    struct Entry {
        const Ref<ui::TextField>& field;
        const char* key;
        bool size;
        const char* fallback;
    };
    const Entry entries[] = {{canvasWidthField, "defaultCanvasWidth", true, ""},
                             {canvasHeightField, "defaultCanvasHeight", true, ""},
                             {canvasFPSField, "defaultCanvasFPS", false, "30"},
                             {layerFPSField, "defaultLayerFPS", false, ""}};
    for (const Entry& e : entries) {
        if (e.field.get() != sender) continue;
        auto typed = prefsupport::finiteNumber(e.field->stringValue());
        // Refused text is replaced by the last valid stored value, or by the fallback, so the
        // field does not go on showing something that was never accepted.
        if (!typed || !validCanvasValue(*typed, e.size)) {
            KXLog("\t\terr: refused %s for %s", e.field->stringValue().c_str(), e.key);
            showStored(e.field, e.key, e.size, e.fallback);
            return;
        }
        // Only the canvas frame rate is pushed into the running settings here; the other three
        // fields are just stored.
        if (e.field.get() == canvasFPSField.get()) RenderSettings::setDefaultCanvasFPS(*typed);
        // Stored at float precision, so 29.97 is saved as about 29.9699993. The live rate above
        // receives the unrounded number.
        UserDefaults::standard().setObject(e.key, Value(double(float(*typed))));
    }
}

void RenderingPrefsController::buttonUsed(Object* sender) {
    UserDefaults& d = UserDefaults::standard();
    if (sender == skipCanvasRenderButton.get()) {
        // Written as the integer 1 or 0, because the restore compares the stored number with 1.
        d.setObject("skipCanvasRender", Value(int64_t(isOn(skipCanvasRenderButton) ? 1 : 0)));
        RenderSettings::setSkipCanvasRenderFlag(isOn(skipCanvasRenderButton));
    } else if (sender == safeQCButton.get()) {
        d.setObject("safeQCRenderFlag", Value(isOn(safeQCButton)));
    } else if (sender == qcAAButton.get() || sender == glAAButton.get()) {
        const bool qc = sender == qcAAButton.get(), on = isOn(qc ? qcAAButton : glAAButton);
        if (qc)
            Compositor::setCompositionMSAASwitch(on);
        else
            Compositor::setMSAASwitch(on);
        // The anti-aliasing switches take their own path: the compositor is changed and the key
        // written before the outputs are refreshed, so the refresh runs with the new state.
        d.setObject(qc ? "QCAA" : "GLAA", Value(on));
        d.synchronize();
        renderservices::forceDisplayRefresh();
        return;
    } else if (sender == applyFXToDuplicateFramesButton.get()) {
        RenderSettings::setApplyFXToDuplicateFrames(isOn(applyFXToDuplicateFramesButton));
        d.setObject("applyFXToDuplicateFrames", Value(isOn(applyFXToDuplicateFramesButton)));
    } else {
        // An unknown sender changes nothing and skips the write to disk.
        return;
    }
    d.synchronize();
}

void RenderingPrefsController::matrixUsed(Object*) {
    // The click has already moved the selection, so this is the requested row, while
    // shownWarningRow_ still holds the previous one.
    const long row = CIQCWarningMatrix->selectedRow();
    // A new project discards the current one: ask first, as the menu's new-project action does.
    if (!projectclosing::mayCloseProject(projectclosing::WhenSaved::AskToClose)) {
        CIQCWarningMatrix->selectRow(shownWarningRow_);
        return;
    }
    // Updated only after the user has agreed, and the setting is stored and applied before the new
    // project is made, so that the project starts under the new mode.
    shownWarningRow_ = row;
    prefsupport::store("CIQCWarningKey", Value(int64_t(row)));
    CIQCWarningView::setWarningType(uint64_t(row));
    ShellProviders::newProject();
    // The lists read the setting as they load: Core Image and composition assets come or go
    // when their folders are read again, off the main thread (each saves its library first).
    if (auto vidFX = AssetMgrVidFX::existingInstance()) vidFX->fileChanged("");
    if (auto compModes = AssetMgrCompModes::existingInstance()) compModes->fileChanged("");
    if (auto sources = AssetMgrTXTIMG::existingInstance()) sources->fileChanged("");
}

namespace {
// Rebuilds the workspace under a changed rendering flag: a snapshot of it as a preset kept out of
// the list, the plug-ins and layers deleted, the change made, the outputs refreshed and the
// snapshot recalled. Without a workspace only the change is made.
void rebuildWorkspace(const std::function<void()>& change) {
    // The snapshot has to be taken before anything is deleted, and it is recalled last so that the
    // layers and plug-ins come back under the changed setting.
    Ref<WorkspaceInspector> workspace = WorkspaceInspector::mainInstance();
    Ref<ProjPresets> presets = workspace ? workspace->projPresets() : nullptr;
    Ref<KXMasterPreset> snapshot = presets ? presets->_justCreatePreset() : nullptr;
    // Nothing is deleted without a snapshot, since there would be nothing to bring it back from.
    if (snapshot) {
        if (Ref<ProjPlugins> plugins = ProjPlugins::singleton()) plugins->deleteAllPlugins();
        canvascontrol::deleteAllLayers();
    }
    // Runs exactly once, with or without a snapshot, and before this function returns. Callers may
    // therefore capture their local variables by reference.
    change();
    renderservices::forceDisplayRefresh();
    if (snapshot) presets->_actuallyTriggerPreset(snapshot);
}
}  // namespace

void RenderingPrefsController::advancedButtonUsed(Object* sender) {
    UserDefaults& d = UserDefaults::standard();
    if (sender == vblButton.get()) {
        d.setObject("VBLSync", Value(isOn(vblButton)));
        KXLog("\t\tsetting VBL to %d", int(isOn(vblButton)));
        d.synchronize();
        // Vertical sync needs only a display refresh; the workspace is left standing.
        renderservices::forceDisplayRefresh();
        return;
    } else if (sender == displayDrivenButton.get() || sender == doubleBufferButton.get()) {
        // Each switch rebuilds the workspace under its new value.
        const bool driven = sender == displayDrivenButton.get();
        // Read before the rebuild starts, so the value applied is the one the user clicked.
        const bool on = isOn(driven ? displayDrivenButton : doubleBufferButton);
        // The key is saved and the live setting changed while the workspace is empty, between the
        // deletion and the recall.
        rebuildWorkspace([&] {
            d.setObject(driven ? "displayDrivenRenderer" : "doubleBufferedOutputs", Value(on));
            d.synchronize();
            KXLog(driven ? "\t\tsetting displayDrivenRenderer to %d" : "\t\tsetting doubleBufferedOutput to %d",
                  int(on));
            if (driven)
                RenderSettings::setDisplayDrivenRenderer(on);
            else
                RenderSettings::setDoubleBufferedOutputs(on);
        });
    } else {
        return;
    }
    d.synchronize();
}

void RenderingPrefsController::fenceMatrixUsed(Object*) {
    const long row = fenceMatrix->selectedRow();
    // The description is updated on every call, even when the mode is unchanged and nothing is
    // stored below.
    fenceDescriptionField->setString(fenceDescription(row));
    // Stored without a registered default: the system checks fill the key in only while it is
    // missing, and a registered value would keep it from ever looking missing again.
    UserDefaults& d = UserDefaults::standard();
    const Value stored = d.objectForKey("displayOutputMode");
    // Writing only on a difference lets the restore call this handler without applying and saving
    // an unchanged mode again. A missing key counts as a difference, so the selected row is then
    // stored.
    if (stored.isNull() || stored.toInt() != row) {
        CanvasWindowGLView::setOutputMode(int(row));
        d.setObject("displayOutputMode", Value(int64_t(row)));
        d.synchronize();
    }
}

void RenderingPrefsController::restoreDefaultsButtonUsed(Object*) {
    // The old keys are cleared before the defaults are filled in, because the fill only supplies
    // keys that are missing. The results are then read back and pushed into the live settings, all
    // before the snapshot is recalled.
    rebuildWorkspace([] {
        KXStatChecker::clearAdvancedRenderingPrefs();
        KXStatChecker::populateDefaultRenderingPrefs();
        UserDefaults& d = UserDefaults::standard();
        // A key that is still missing after the fill leaves the current live value alone.
        if (const Value v = d.objectForKey("displayDrivenRenderer"); !v.isNull())
            RenderSettings::setDisplayDrivenRenderer(v.toBool());
        if (const Value v = d.objectForKey("doubleBufferedOutputs"); !v.isNull())
            RenderSettings::setDoubleBufferedOutputs(v.toBool());
        if (const Value v = d.objectForKey("displayOutputMode"); v.isNumber())
            CanvasWindowGLView::setOutputMode(int(v.toInt()));
    });
    // Comes after the rebuild because the display-driven and double-buffer checkboxes are read
    // from RenderSettings, which the change above has just updated.
    restoreAdvancedStateFromUserDefaults();
}
