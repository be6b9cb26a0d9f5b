#pragma once
// The "Rendering" section and its advanced view: the GPU (for the next start), antialiasing
// (at once in the compositors), the default canvas size and frame rates, safe composition
// rendering, skipping the canvas render, effects on repeated frames, the Core Image / composition treatment (which starts a new project, after asking),
// and, in the advanced view, display-driven rendering, double-buffered outputs, vertical-blank
// sync and the display output mode, and restoring the rendering defaults the system checks
// derive from the GPU (the workspace rebuilt under them). Canvas fields take finite numbers only: sizes from 1 to
// the largest texture side, rates above 0 up to 240; anything else restores the field.

#include "app/shell/preferences/PrefsPane.h"
#include "app/shell/preferences/PrefsSupport.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"

class RenderingPrefsController : public PrefsPane {
    friend struct ::ObjectFactory;

public:
    static constexpr double kMaxRate = 240;
    static const char* fenceDescription(long row);

    static Ref<RenderingPrefsController> make();
    void awakeFromNib() override;
    void restoreStateFromUserDefaults();
    void restoreAdvancedStateFromUserDefaults();

    // Makes the chosen renderer current (for the next start) and asks for a restart.
    void gpuPickerPUBUsed(Object* sender);
    void aliasSliderUsed(Object* sender);
    void textFieldUsed(Object* sender);
    void buttonUsed(Object* sender);
    void matrixUsed(Object* sender);
    // Advanced view.
    void advancedButtonUsed(Object* sender);
    void fenceMatrixUsed(Object* sender);
    // Clears the four advanced keys, writes the GPU-derived defaults and rebuilds the workspace.
    void restoreDefaultsButtonUsed(Object* sender);

    Ref<ui::PopUpButton> gpuPickerPUB;
    Ref<ui::Slider> aliasSlider;
    Ref<ui::TextField> aliasTextField, canvasWidthField, canvasHeightField, canvasFPSField, layerFPSField;
    Ref<ui::Button> qcAAButton, glAAButton, safeQCButton, skipCanvasRenderButton, applyFXToDuplicateFramesButton;
    Ref<RadioMatrix> CIQCWarningMatrix;
    Ref<ui::Button> displayDrivenButton, vblButton, doubleBufferButton;
    Ref<RadioMatrix> fenceMatrix;
    Ref<ui::TextView> fenceDescriptionField;
    Ref<ui::Button> restoreDefaultsButton;

protected:
    RenderingPrefsController() = default;
    Ref<ui::View> makePane() override;

private:
    long shownWarningRow_ = 0;
};
