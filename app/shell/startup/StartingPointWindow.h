#pragma once
// The window offered at launch to start a new project, open one, reopen the last one or pick a
// recent one ("showStartingPointWindow" 1 shows it; "Don't Show This Again" stores 0). It is
// shown only where projects can be made; every button closes it first.

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Window.h"

namespace ui {
class Button;
class PopUpButton;
class TextField;
}  // namespace ui

class StartingPointWindow : public ui::Window {
    friend struct ::ObjectFactory;

public:
    static Ref<StartingPointWindow> init();

    // Decides at launch: shows the window when "showStartingPointWindow" is 1 (stored as 1
    // when missing), otherwise starts a new empty project. Answers the window when shown.
    static Ref<StartingPointWindow> openStartingPointWindow();
    // The name the last-project field shows for a stored "lastProjectFile".
    static std::string lastProjectName(const std::string& path);
    // The titles of recent projects, in order: each file's name, followed by its folder
    // ("Show — ~/Tours/2026") where two listed projects share a name.
    static std::vector<std::string> recentProjectTitles(const std::vector<std::string>& paths);
    // Selects the saved output-setup tab (which may put outputs full screen).
    static void restoreOutputTab();

    void startingPointNew();
    void startingPointOpen();
    void startingPointOpenLast();
    void startingPointDontShowThisWindowAgain();
    // A recent-projects item: opens the path when a file is there, else leaves the window up.
    void startingPointRecentItem(const std::string& path);
    // Stops and hides the window and selects the saved output tab (every button does it first).
    void closeStartingPointWindow();

    const Ref<ui::PopUpButton>& recentProjects() const { return recentProjects_; }
    const Ref<ui::Button>& triggerPresetOnOpenButton() const { return triggerPresetOnOpen_; }
    const Ref<ui::TextField>& lastProjectField() const { return lastProjectField_; }

protected:
    explicit StartingPointWindow(const gfx::Rect& frame) : ui::Window(frame, ui::kTitledWindowMask) {}

private:
    void prepare();

    Ref<ui::PopUpButton> recentProjects_;
    Ref<ui::Button> triggerPresetOnOpen_;
    Ref<ui::TextField> lastProjectField_;
};
