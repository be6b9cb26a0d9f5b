#pragma once
// The element view of one numeric filter: the common effect view with the filter's "On"
// switch in the title bar and one labelled slider row per filter slider under it. The
// switch and the sliders are item controls showing the filter's own item models, so clicking
// one inspects it; with plain models (no item floor installed) the switch drives the filter's
// model and the rows stay empty. Using the switch sets the filter's bypass to the inverse and
// makes the chain re-check whether it runs on every tick and run once more. Main thread.

#include <functional>
#include <vector>

#include "app/control/numfx/core/NumFXObject.h"
#include "app/foundation/chains/FXObjectView.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nibslider/KXSliderControl.h"
#include "platform/ui/TextField.h"

class NumFXObjectView : public FXObjectView {
public:
    static constexpr double kRowHeight = 24;

    static Ref<NumFXObjectView> initWithFrame(const gfx::Rect& frame);
    // A view for the filter, made its element view, sized for its slider rows.
    static Ref<NumFXObjectView> createForElement(const Ref<NumFXObject>& element);
    // Gives every numeric filter kind without an interface of its own this view, and makes
    // the filters' controls item models (the shell, at start-up).
    static void install();
    // A filter's interface: the view make() makes, awoken. Without a window system a filter has
    // no view; one made on another thread (a loading project) gets it on the main thread, and
    // joins its chain's view when it is in a shown chain.
    using ViewMaker = std::function<Ref<NumFXObjectView>(const Ref<NumFXObject>& filter)>;
    static std::vector<Ref<Object>> buildInterface(const Ref<Object>& owner, const ViewMaker& make);

    void prepareToBeDeleted() override;
    // The controls are bound once the filter has connected them (they come after its view).
    void viewDidMoveToSuperview() override;
    void enableButtonUsed(Object* sender);
    bool viewDeleted() const { return deleted(); }
    // The slider control showing the filter's slider key, or nullptr.
    Ref<KXSliderControl> sliderControl(const std::string& key) const;

    // Outlet.
    Ref<KXButton> enableButton;

protected:
    using FXObjectView::FXObjectView;
    friend struct ::ObjectFactory;
    // Makes the "On" switch (the layout places it in the title bar).
    void addEnableButton();
    // Shows the filter's item models in the switch and the slider rows; once only.
    void bindControls();
    void setElementEnabled(ObjectChainObject& element, bool on) override;
    ui::View* enableSwitchView() const override;

private:
    struct Row {
        std::string key;
        Ref<ui::TextField> label;
        Ref<KXSliderControl> control;
    };
    std::vector<Row> rows_;
    bool buttonBound_ = false;
};
