#pragma once
// What the shell asks of the subsystems that serve the project, the media pages and the
// preferences. Each is empty until its subsystem exists; the shell disables the menu items of
// an empty one and an open-file request it cannot serve is reported, not lost silently.

#include <functional>
#include <string>
#include <vector>

struct ShellProviders {
    // Opens a project file; false when it could not be opened.
    std::function<bool(const std::string& path)> openProject;
    // A new empty project without asking.
    std::function<void()> newProject;
    // Appends the files at the end of the first media page; false when there is no page.
    std::function<bool(const std::vector<std::string>& paths)> appendFilesToFirstPage;
    std::function<void()> openProjectPanel, saveProject, saveProjectAs, revertProject;
    std::function<void()> showPreferences;
    // The recent project files, newest first.
    std::function<std::vector<std::string>()> recentProjects;

    static ShellProviders& shared();
};
