#pragma once
// What the shell asks of the subsystems that serve the project, the media pages and the
// preferences. Each is empty until its subsystem installs it; the shell disables the menu
// items of an empty one and an open-file request it cannot serve is reported, not lost
// silently.

#include <string>
#include <vector>

#include "platform/foundation/Hook.h"

struct ShellProviders {
    // Opens a project file; false when it could not be opened.
    static Hook<bool(const std::string& path)> openProject;
    // Opens a project file's content as a new, untitled project (Save asks for a path).
    static Hook<bool(const std::string& path)> openProjectAsNew;
    // A new empty project without asking.
    static Hook<void()> newProject;
    // Appends the files at the end of the first media page; false when there is no page.
    static Hook<bool(const std::vector<std::string>& paths)> appendFilesToFirstPage;
    static Hook<void()> openProjectPanel;
    static Hook<void()> saveProject;
    static Hook<void()> saveProjectAs;
    static Hook<void()> revertProject;
    static Hook<void()> showPreferences;
    // Whether the open project has changed since it was last opened, saved or made new.
    static Hook<bool()> projectHasUnsavedChanges;
    // The recent project files, newest first.
    static Hook<std::vector<std::string>()> recentProjects;
};
