#pragma once
// The web source's control strip: back and forward, the site icon and the URL field along the
// top; the page's preview below them, with the horizontal scroll slider under it and the
// vertical one (a slider control taller than wide, so it turns itself) at its right. The
// sliders show the player's scroll slider models, so a drag, a receiver and a snapshot move the
// same value. The preview and the icon are the player's own views, placed once the player has
// made them (at its first load). refresh() shows the player's URL while the field is not being
// edited. Back and forward are item controls on the player's momentary models. Main thread; the
// player is held weakly.

#include "app/players/sources/web/MediaPlayerWeb.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

class MediaPlayerWebStripView : public ui::View, public SourceStripView {
    friend struct ::ObjectFactory;

public:
    // The source tab's panel area holds it without scrolling.
    static constexpr double kWidth = 288, kHeight = 196, kRowHeight = 24, kSliderSide = 16;
    // Nothing without a player.
    static Ref<MediaPlayerWebStripView> initWithPlayer(const Ref<MediaPlayerWeb>& player);
    void refresh() override;
    void prepareToBeDeleted() override;

    const Ref<ButtonUIObjectControl>& backButton() const { return backButton_; }
    const Ref<ButtonUIObjectControl>& forwardButton() const { return forwardButton_; }
    const Ref<ui::TextField>& urlTextField() const { return urlTextField_; }
    const Ref<SliderUIObjectControl>& hScrollSlider() const { return hScrollSlider_; }
    const Ref<SliderUIObjectControl>& vScrollSlider() const { return vScrollSlider_; }
    // Where the player's preview goes.
    static gfx::Rect previewFrame();

protected:
    MediaPlayerWebStripView() : ui::View(gfx::Rect(0, 0, kWidth, kHeight)) {}

private:
    void build(const Ref<MediaPlayerWeb>& player);
    Ref<ButtonUIObjectControl> addNavButton(const char* title, gfx::Rect frame, const Ref<ButtonUIObject>& model);
    void urlTextFieldUsed();

    WeakRef<MediaPlayerWeb> player_;
    Ref<ButtonUIObjectControl> backButton_, forwardButton_;
    Ref<ui::TextField> urlTextField_;
    Ref<SliderUIObjectControl> hScrollSlider_, vScrollSlider_;
};
