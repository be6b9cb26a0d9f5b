#pragma once
// The preferences window: the section list on the left and, on the right, a scroll view that
// shows the chosen section's pane. Every pane is made, and its awake step run, when the window
// controller is made at start-up, so stored settings reach the running system whether or not
// the window is ever opened. Closing the window ends a pending MIDI or OSC learn. Main thread.

#include "app/devices/J5DMXManager.h"
#include "app/devices/J5MIDIManager.h"
#include "app/devices/J5OSCManager.h"
#include "app/shell/preferences/PrefsPane.h"
#include "platform/basics/KXThreadLoop.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

class J5PrefsListController;
class J5MIDIPrefsController;
class J5OSCPrefsController;

class J5PrefsController : public Object, public ui::WindowDelegate {
    friend struct ::ObjectFactory;

public:
    // What the panes reach in the running application; any of it may be missing.
    struct Context {
        Ref<J5MIDIManager> midiManager;
        Ref<J5OSCManager> oscManager;
        Ref<J5DMXManager> dmxManager;
        Ref<OSCAddressSpace> addressSpace;
        Ref<KXThreadLoop> itemRenderLoop;
    };

    static Ref<J5PrefsController> initWithContext(const Context& context);
    // Makes the application's window controller (its panes awake now) and lets the
    // application menu's preferences item show it.
    static Ref<J5PrefsController> installShared(const Context& context);
    static Ref<J5PrefsController> sharedController();
    static void removeShared();
    void prepareToBeDeleted() override;

    const Ref<ui::Window>& window() const { return window_; }
    void showWindow();

    // The pane of a section (in list order), nullptr outside 0-14.
    Ref<PrefsPane> paneForIndex(long index) const;
    Ref<ui::View> viewForIndex(long index) const;
    // Shows the section's pane and selects its row in the list.
    void displayPrefsForIndex(long index);
    // The section whose pane the scroll view shows, -1 for none.
    long shownIndex() const { return shown_; }

    bool windowShouldClose(ui::Window* window) override;

    const Ref<J5PrefsListController>& listController() const { return list_; }
    const Ref<ui::ScrollView>& scrollView() const { return scrollView_; }

protected:
    J5PrefsController() = default;

private:
    void build(const Context& context);
    // Selects the shown section's row in the list (none when no pane is shown).
    void highlightShownRow();

    Ref<ui::Window> window_;
    Ref<ui::ScrollView> scrollView_;
    Ref<J5PrefsListController> list_;
    std::vector<Ref<PrefsPane>> panes_;
    Ref<Object> hosted_;  // the object that builds a hosted pane
    std::vector<gfx::Size> viewMinSizes_;
    long shown_ = -1;
};
