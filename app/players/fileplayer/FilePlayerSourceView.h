#pragma once
// The view of a file player that a layer's source tab shows: a strip with the sources pop-up and
// the eject button, then, while the current source has a panel (a generator's UI builder), an
// "Inspect" button that shows the panel in the User Interface Inspector, beside it the source's
// local preset strip while it has a preset list, and in a scroll view the panel itself, its
// items stacked at the scroll view's width; a movie shows its transport strip there instead, a
// tap its strip, both refreshed from a timer while they show. It follows the player's loads and
// ejects (kFilePlayerSourceChangedNotification) and the panel's rebuilds. Main thread; it holds
// the player weakly.

#include "app/effects/views/UIBuilderView.h"
#include "app/elements/presets/LocalPresetUIObjectControl.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

class FilePlayer;
class MediaPlayer;

class FilePlayerSourceView : public ui::View {
    friend struct ::ObjectFactory;

public:
    // The panel's room: a movie's transport strip fits in it whole.
    static constexpr double kStripHeight = 24, kPanelHeight = 240;
    static Ref<FilePlayerSourceView> initWithPlayer(const Ref<FilePlayer>& player, double width);

    // Shows the current source's panel (none when the source has none or nothing plays).
    void refresh();
    void inspectUIButtonUsed();

    const Ref<PopUpButtonUIObjectControl>& sourcesPopUp() const { return sourcesPopUp_; }
    const Ref<ButtonUIObjectControl>& ejectControl() const { return eject_; }
    const Ref<ui::Button>& inspectButton() const { return inspect_; }
    // The panel's view; nullptr while no panel shows.
    Ref<UIBuilderView> panelView() const;
    // The strip of the source's local presets; nullptr while the source has no list.
    const Ref<LocalPresetUIObjectControl>& presetStrip() const { return presetStrip_; }
    // The source's own strip (a movie's transport, a tap's strip); nullptr while none shows.
    Ref<ui::View> stripView() const;
    void prepareToBeDeleted() override;

protected:
    explicit FilePlayerSourceView(const gfx::Rect& frame) : ui::View(frame) {}

private:
    WeakRef<FilePlayer> player_;
    Ref<PopUpButtonUIObjectControl> sourcesPopUp_;
    Ref<ButtonUIObjectControl> eject_;
    Ref<ui::Button> inspect_;
    void refreshPresetStrip(const Ref<LocalPresetUIObject>& list);
    // The source's strip (nullptr for kinds without one), kept while the source stays.
    Ref<ui::View> stripForSource(const Ref<MediaPlayer>& source);
    void refreshStrip();

    Ref<ui::ScrollView> scroll_;
    Ref<LocalPresetUIObjectControl> presetStrip_;
    Ref<Timer> stripTimer_;
    WeakRef<MediaPlayer> stripSource_;
    NotificationToken changed_;
};
