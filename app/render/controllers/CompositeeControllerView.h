#pragma once
// A layer's composition tab as the user edits it, on three pages: opacity, visibility, the
// use-quad switch and the composition-mode pop-up; the crop rectangle (normalised x, y, width,
// height); and the size and position, either as a rectangle (the position and size modes, the
// x/y position sliders in the parent's pixels over the range the position mode gives, the width
// and height multipliers) or as a corner-pin quad (the button that opens its editor); below the pages the local presets
// and the parameter panel of an image-filter mode. Editing a
// control sets the controller (a slider is the slider control of the controller's slider
// model); every change of the controller's settings, from any thread, shows in the controls at
// the next turn of the main queue. Main thread.

#include <string>
#include <vector>

#include "app/foundation/controls/KXNSTabView.h"
#include "app/render/controllers/CompositeeController.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

class UIBuilderView;
class LocalPresetUIObjectControl;
class ElementBoxView;
class KXMenuItemRep;

class CompositeeControllerView : public ui::View {
    friend struct ::ObjectFactory;

public:
    static constexpr double kRow = 28, kTabStrip = 22;
    // The page tabs around the size-and-position style tabs around six rows.
    static constexpr double kTabsHeight = kTabStrip + 3 + kTabStrip + 3 + 8 + 6 * kRow;
    // Below the pages: the preset strip and two rows of local presets above the parameter panel
    // of an image-filter mode.
    static constexpr double kPanelHeight = 120, kStripHeight = 24, kPresetsHeight = kStripHeight + 2 * kRow;
    static constexpr double kWidth = 320, kHeight = kTabsHeight + kPresetsHeight + kPanelHeight;
    static constexpr double kMaxSizeMultiplier = CompositeeController::kMaxSizeMultiplier;
    // The controller is held weakly; nullptr without one.
    static Ref<CompositeeControllerView> initWithController(const Ref<CompositeeController>& controller);
    // Shows the controller's settings.
    void refresh();

    const Ref<SliderUIObjectControl>& alphaSlider() const { return alphaSlider_; }
    const Ref<ButtonUIObjectControl>& hideButton() const { return hideButton_; }
    const Ref<PopUpButtonUIObjectControl>& compModePopUpButton() const { return compModePopUpButton_; }
    const Ref<PopUpButtonUIObjectControl>& posModePopUpButton() const { return posModePopUpButton_; }
    const Ref<PopUpButtonUIObjectControl>& sizeModePopUpButton() const { return sizeModePopUpButton_; }
    const Ref<SliderUIObjectControl>& xPosSlider() const { return xPosSlider_; }
    const Ref<SliderUIObjectControl>& yPosSlider() const { return yPosSlider_; }
    const Ref<SliderUIObjectControl>& widthSlider() const { return widthSlider_; }
    const Ref<SliderUIObjectControl>& heightSlider() const { return heightSlider_; }
    // x, y, width, height
    const Ref<ui::TextField>& cropField(int index) const { return cropFields_[index]; }
    const Ref<ui::Button>& useQuadButton() const { return useQuadButton_; }
    const Ref<ui::Button>& quadEditorButton() const { return quadEditorButton_; }
    // The pages (composition, crop, size and position) and, on the last, the size-and-position
    // style (rectangle, quad); both follow the controller.
    const Ref<KXNSTabView>& compCropSizePosTabView() const { return compCropSizePosTabView_; }
    const Ref<KXNSTabView>& sizeQuadTabView() const { return sizeQuadTabView_; }

    // The four crop fields as numbers; text that is not a finite number, or a crop without
    // area, changes nothing and the fields show the crop in use again.
    void cropFieldUsed();

    // The parameter panel shown in the scroll view at the bottom (nullptr: none); the same panel
    // with the same items keeps its view (CompositeeControllerViewPanel.cpp).
    void showParameterPanel(const Ref<UIBuilder>& panel);
    const Ref<ui::ScrollView>& parameterScrollView() const { return parameterScrollView_; }
    Ref<UIBuilderView> parameterPanelView() const;

protected:
    CompositeeControllerView() : ui::View(gfx::Rect(0, 0, kWidth, kHeight)) {}

private:
    void build();
    void buildParameterArea();
    Ref<CompositeeController> controller() const { return controller_.lock(); }

    WeakRef<CompositeeController> controller_;
    NotificationToken changedToken_;
    Ref<SliderUIObjectControl> alphaSlider_, xPosSlider_, yPosSlider_, widthSlider_, heightSlider_;
    Ref<ButtonUIObjectControl> hideButton_;
    Ref<ui::Button> useQuadButton_, quadEditorButton_;
    Ref<PopUpButtonUIObjectControl> compModePopUpButton_, posModePopUpButton_, sizeModePopUpButton_;
    Ref<ui::TextField> cropFields_[4];
    Ref<KXNSTabView> compCropSizePosTabView_, sizeQuadTabView_;
    bool refreshing_ = false;
    Ref<ui::ScrollView> parameterScrollView_;

    // ---- the local presets (CompositeeControllerElementsView.cpp): a pop-up of the presets
    // (choosing one recalls it; it shows the one triggered last) and a name field with Save (a
    // new preset, or the named one overwritten; an empty name takes the first free number),
    // Rename (the chosen preset to the field's name) and Delete (the chosen preset).
public:
    const Ref<ui::PopUpButton>& presetPopUpButton() const { return presetPopUpButton_; }
    const Ref<ui::TextField>& presetNameField() const { return presetNameField_; }
    const Ref<ui::Button>& presetSaveButton() const { return presetSaveButton_; }
    const Ref<ui::Button>& presetRenameButton() const { return presetRenameButton_; }
    const Ref<ui::Button>& presetDeleteButton() const { return presetDeleteButton_; }
    // The strip of the controller's list ("+" adds, a click on a cell recalls).
    const Ref<LocalPresetUIObjectControl>& presetStrip() const { return presetStrip_; }
    // The crop element's box on the crop page: its title over its four edge sliders.
    const Ref<ElementBoxView>& cropElementBox() const { return cropElementBox_; }

private:
    void buildElementControls();
    // Below the crop row (at y) of the crop page.
    void buildCropElementBox(ui::View& page, double y);
    void refreshElementControls();
    void presetChosen();
    void presetSaveUsed();
    void presetRenameUsed();
    void presetDeleteUsed();
    // The typed crop goes to the crop element as the user's change.
    void cropTyped(const gfx::Rect& crop);
    Ref<ui::PopUpButton> presetPopUpButton_;
    Ref<ui::TextField> presetNameField_;
    Ref<ui::Button> presetSaveButton_, presetRenameButton_, presetDeleteButton_;
    Ref<LocalPresetUIObjectControl> presetStrip_;
    Ref<ElementBoxView> cropElementBox_;
};
