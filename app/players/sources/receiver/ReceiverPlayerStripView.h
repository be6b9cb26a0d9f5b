#pragma once
// The tap source's control strip: the tap's name ("<No Src>" without one) and the button that
// brings the tap's origin into view, shown only for the taps that have one. It follows the
// player's label as it changes. Main thread.

#include "app/players/sources/receiver/MediaPlayerReceiver.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

class ReceiverPlayerStripView : public ui::View, public SourceStripView {
    friend struct ::ObjectFactory;

public:
    static constexpr double kWidth = 480, kHeight = 32;
    // Nothing without a player; the player is held weakly.
    static Ref<ReceiverPlayerStripView> initWithPlayer(const Ref<MediaPlayerReceiver>& player);
    void refresh() override;

    const Ref<ui::TextField>& currentLabel() const { return currentLabel_; }
    const Ref<ui::Button>& showInputButton() const { return showInputButton_; }

protected:
    ReceiverPlayerStripView() : ui::View(gfx::Rect(0, 0, kWidth, kHeight)) {}

private:
    WeakRef<MediaPlayerReceiver> player_;
    Ref<ui::TextField> currentLabel_;
    Ref<ui::Button> showInputButton_;
};
