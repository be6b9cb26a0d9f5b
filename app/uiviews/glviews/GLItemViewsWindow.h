#pragma once
// A window that shows the GL item views in a sprite GL container drawn on the shared draw
// thread: a bar slider, a tall (vertical) bar, a dial, a toggle button and a pop-up, each with
// its own model. The data
// looper's rows place these views in its own container; until then this window shows them.

#include "app/uiviews/glviews/ButtonUIObjectView.h"
#include "app/uiviews/glviews/PopUpButtonUIObjectView.h"
#include "app/uiviews/glviews/SliderUIObjectView.h"
#include "app/uiviews/glviews/UIObjectViewContainer.h"
#include "platform/ui/Window.h"

class GLItemViewsWindow : public Object {
public:
    // Makes the window and its views (main thread); show it with window()->orderFront().
    static Ref<GLItemViewsWindow> make();
    void prepareToBeDeleted() override;

    const Ref<ui::Window>& window() const { return window_; }
    const Ref<UIObjectViewContainer>& container() const { return container_; }
    const Ref<SliderUIObjectView>& bar() const { return bar_; }
    const Ref<SliderUIObjectView>& dial() const { return dial_; }
    const Ref<SliderUIObjectView>& tallBar() const { return tallBar_; }
    const Ref<ButtonUIObjectView>& button() const { return button_; }
    const Ref<PopUpButtonUIObjectView>& popUp() const { return popUp_; }

    // Frames of the views in the container, in points.
    static gfx::Rect barFrame() { return {10, 10, 200, 30}; }
    static gfx::Rect dialFrame() { return {220, 10, 60, 60}; }
    static gfx::Rect tallBarFrame() { return {290, 10, 24, 100}; }
    static gfx::Rect buttonFrame() { return {10, 50, 80, 24}; }
    static gfx::Rect popUpFrame() { return {10, 84, 160, 24}; }

protected:
    GLItemViewsWindow() = default;
    friend struct ::ObjectFactory;

private:
    Ref<ui::Window> window_;
    Ref<UIObjectViewContainer> container_;
    Ref<SliderUIObjectView> bar_, dial_, tallBar_;
    Ref<ButtonUIObjectView> button_;
    Ref<PopUpButtonUIObjectView> popUp_;
};
