#pragma once
// The tap source's control strip: the tap's name ("<No Src>" without one) and the button that
// brings the tap's origin into view, shown only for the taps that have one. The button is an
// item control on a momentary model of its own, torn down with the strip. It follows the
// player's label as it changes. Main thread.

#include "app/players/sources/receiver/MediaPlayerReceiver.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

class ReceiverPlayerStripView : public ui::View, public SourceStripView {
    friend struct ::ObjectFactory;

public:
    static constexpr double kWidth = kMaxWidth, kHeight = 32;
    // Nothing without a player; the player is held weakly.
    static Ref<ReceiverPlayerStripView> initWithPlayer(const Ref<MediaPlayerReceiver>& player);
    void refresh() override;
    void prepareToBeDeleted() override;

    const Ref<ui::TextField>& currentLabel() const { return currentLabel_; }
    const Ref<ButtonUIObjectControl>& showInputButton() const { return showInputButton_; }

protected:
    ReceiverPlayerStripView() : ui::View(gfx::Rect(0, 0, kWidth, kHeight)) {}

private:
    WeakRef<MediaPlayerReceiver> player_;
    Ref<ui::TextField> currentLabel_;
    Ref<ButtonUIObjectControl> showInputButton_;
    std::string description_;  // the player's, as the button was last given it
};
