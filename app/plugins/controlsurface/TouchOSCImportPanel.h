#pragma once
// The TouchOSC import of "Control Surface Options": a file panel picks a layout file
// ("touchosc"), the layout is read (tosc::readLayoutFile) and a panel lets the user choose one of
// its pages and whether the new items get receivers for what TouchOSC sends, ignore it while
// hidden and echo their values to an OSC output (and holds a name for the surface, kept unique,
// and an other-pages switch, neither of which the import reads); "Import" rebuilds the inspected canvas from the
// page (ControlSurfaceView::loadTouchOSCDict). Layouts of version 12 or lower are refused with
// an alert. Remembers "lastTouchOSCImportLocation", "lastTouchOSCImportFile" and
// "toscDefaultEchoPortName". Main thread.

#include <functional>
#include <string>

#include "app/plugins/controlsurface/ControlSurfaceView.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

class TouchOSCImportPanel : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kNoOutputs =
        "No OSC outputs- start using TouchOSC and/or create an output in the OSC prefs!";
    // canvas answers the canvas an import goes to (nullptr: none).
    static Ref<TouchOSCImportPanel> make(std::function<Ref<ControlSurfaceView>()> canvas);
    void prepareToBeDeleted() override;

    // The import button: a file panel, then the chosen file read.
    void importTouchOSCButtonUsed();
    // Reads a layout file and opens the panel (an alert instead for a layout too old); false
    // (logged, and an alert naming the file and why) for a file that holds no layout. The file
    // and its folder are remembered.
    bool readTouchOSCLayoutFile(const std::string& path);
    void openTouchOSCImportPanel();
    void refreshTOSCImportPanel();
    // A toggle of the panel was used.
    void toscUIItemUsed();
    void toscCancelClicked();
    // Imports the chosen page and closes the panel; false when nothing was imported (the echo
    // warning keeps the panel open).
    bool toscImportClicked();

    const Value& importDict() const { return importDict_; }
    const Ref<ui::Window>& window() const { return window_; }
    const Ref<ui::PopUpButton>& pagePopUp() const { return pagePUB_; }
    const Ref<ui::Button>& createReceiversButton() const { return createReceivers_; }
    const Ref<ui::Button>& ignoreReceiversButton() const { return ignoreReceivers_; }
    const Ref<ui::Button>& enableEchoButton() const { return enableEcho_; }
    const Ref<ui::PopUpButton>& echoPopUp() const { return echoPUB_; }
    const Ref<ui::Button>& namePluginButton() const { return namePlugin_; }
    const Ref<ui::TextField>& namePluginField() const { return nameField_; }
    const Ref<ui::Button>& processOtherPagesButton() const { return otherPages_; }
    const Ref<ui::Button>& importButton() const { return import_; }
    const Ref<ui::Button>& cancelButton() const { return cancel_; }

protected:
    TouchOSCImportPanel() = default;

private:
    void buildWindow();
    void fillEchoPopUp();
    std::function<Ref<ControlSurfaceView>()> canvas_;
    Value importDict_;
    Ref<ui::Window> window_;
    Ref<ui::PopUpButton> pagePUB_, echoPUB_;
    Ref<ui::Button> createReceivers_, ignoreReceivers_, enableEcho_, import_, cancel_;
    // Kept consistent with the surface's name, but not read by the import.
    Ref<ui::Button> namePlugin_, otherPages_;
    Ref<ui::TextField> nameField_;
};
