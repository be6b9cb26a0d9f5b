#pragma once
// The "Misc." section: hiding the Dock, how effects are added, the starting-point window,
// quad-edge snapping, installation mode, sending crash reports without asking, the lock screen
// and its image, and the redraw rate of control views (1 to 30 per second, typed as an
// expression).

#include "app/shell/preferences/PrefsPane.h"
#include "app/shell/preferences/PrefsSupport.h"
#include "platform/basics/KXThreadLoop.h"
#include "platform/ui/TextField.h"

class MiscPrefsController : public PrefsPane {
    friend struct ::ObjectFactory;

public:
    // The rate a redraw-rate text stands for: nullopt when it is empty or not an expression,
    // else the value limited to 1-30.
    static std::optional<double> redrawRate(const std::string& text);

    // renderLoop: the control-view redraw loop whose interval the rate sets (may be nullptr).
    static Ref<MiscPrefsController> make(Ref<KXThreadLoop> renderLoop);
    void awakeFromNib() override;

    void dockButtonUsed(Object* sender);
    void fxAddOrReplaceMatrixUsed(Object* sender);
    void startingPointWindowUsed(Object* sender);
    void quadSnapButtonUsed(Object* sender);
    void installationModeButtonUsed(Object* sender);
    void sendCrashReportsButtonUsed(Object* sender);
    void lockModeToggleUsed(Object* sender);
    void lockModeImgFileFieldUsed(Object* sender);
    void lockModeImgFileChooseButtonUsed(Object* sender);
    void itemRenderingFPSFieldUsed(Object* sender);

    Ref<ui::Button> dockButton, showStartingPointWindow, quadSnapButton, installationMode, sendCrashReports,
        lockModeToggle;
    Ref<RadioMatrix> fxAddOrReplaceMatrix;
    Ref<ui::TextField> lockModeImgFileLabel, lockModeImgFileField, itemRenderingFPSField;
    Ref<ui::Button> lockModeImgFileChooseButton;

protected:
    explicit MiscPrefsController(Ref<KXThreadLoop> loop) : renderLoop_(std::move(loop)) {}
    Ref<ui::View> makePane() override;

private:
    void showLockImage();
    void showLockControls();
    Ref<KXThreadLoop> renderLoop_;
};
