#pragma once
// The one owner of the current project: new, open, save, save as and revert, the project's
// title, its version record and the recent-projects list. It holds no content itself: the
// content lives in the registered sections, which it resets, asks for snapshots and fills from
// a file.
//
// A section registers once (registerSection) with its key, its place in the restore order and
// the callbacks it needs; a second registration under the same key replaces the first. A
// save writes every section's snapshot under its key (an empty snapshot leaves the key out);
// an open reads, checks and decodes the whole file before any section is touched, so a file
// that cannot be used leaves the current project as it was.
//
// Saving goes through a temporary file in the project's folder that replaces the file only once
// it is written whole, and keeps the previous file beside it ("<file>.bak"); a failed save
// alerts and changes nothing (path, title, "lastProjectFile", recent list). Main thread.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Hook.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

struct ProjectSection {
    // The section's name, and the top-level key of the file when it is stored.
    std::string key;
    // False for a section that stores nothing in the file (it is only reset or told of saves).
    bool stored = true;
    // Restore order, lowest first; snapshots are written in the same order.
    int order = 0;
    // Keys of earlier files read in preference to key when present.
    std::vector<std::string> olderKeys;
    // Stored as a keyed archive and decoded through the allow-list decoder on open; a value that
    // does not decode is logged and treated as missing.
    bool archived = false;
    // Whether an open resets the section before restoring (the output setup keeps itself).
    bool resetOnOpen = true;
    std::function<Value()> snapshot;
    std::function<void(const Value& snapshot)> restore;
    // Empties the section (New, and an open before its restore).
    std::function<void()> newProject;
    // After every section was reset by New: what a new project starts with.
    std::function<void()> populateNewProject;
    // Adds the panel windows the (decoded) snapshot asks for to windows (an array, no two equal);
    // an open makes the drag-tab windows match them all before any section is restored.
    std::function<void(const Value& snapshot, Value& windows)> windowsOf;
    // After every save that wrote the file.
    std::function<void()> saved;
    // After every open that restored the sections, before any triggerFirst.
    std::function<void()> opened;
    // After an open, when "triggerPresetOnOpen" asks for it (1 or absent).
    std::function<void()> triggerFirst;
    // Work of the restore that touches no window, done ahead on a worker with the (decoded)
    // snapshot of a file read ahead, once the library is up (libraryReady); what it returns is
    // kept until the open that takes the read ahead ends.
    std::function<std::shared_ptr<const void>(const Value& snapshot)> prepare;
};

class ProjectFileManager : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kTitleChangedNotification = "ProjectTitleChangedNotification";
    static constexpr const char* kRecentProjectsChangedNotification = "RecentProjectsChangedNotification";
    static constexpr const char* kLastProjectFileKey = "lastProjectFile";
    static constexpr const char* kLastBrowsedFolderKey = "lastBrowsedProjectFolder";
    static constexpr const char* kRecentProjectsKey = "RecentProjectsArray";
    static constexpr const char* kTriggerPresetOnOpenKey = "triggerPresetOnOpen";
    static constexpr size_t kMaxRecentProjects = 10;

    // Around the restore of an opened project's sections: the media loading window.
    static Hook<void(const std::string& path)> loadingWindowOpening;
    static Hook<void()> loadingWindowClosing;

    // The instance, made on the first call (it reads the stored recent list).
    static Ref<ProjectFileManager> mainInstance();
    // Drops the instance (tests).
    static void tearDown();

    static void registerSection(ProjectSection section);
    static void unregisterSection(const std::string& key);
    // The registered sections in restore order.
    static std::vector<ProjectSection> sections();
    // The layer list, the plug-in list, the output setup and the media pages, plus carriers that
    // keep the video inputs and the workspace presets of a file until their sections exist.
    static void registerStandardSections();

    // The folder the panels start in: "lastBrowsedProjectFolder", else "~/Documents/JEXO
    // Projects/" (made when missing).
    static std::string lastBrowsedProjectFolder();

    void newProject();
    // Open and save panels; their choice is opened or saved at once.
    void open();
    void save();
    void saveAs();
    // Reopens the project's file; nothing while untitled.
    void revert();
    // False (with an alert or a log line, the current project kept) when the file cannot be used.
    // Presented as new, the content is loaded but the project stays untitled.
    bool openProject(const std::string& path, bool presentAsNewProject = false);
    // Reads and decodes the project file on a worker for the next openProject of the same path,
    // which takes it (waiting for it if need be) while the file is unchanged since: a launch that
    // names a project starts it as its windows come up. Only the latest path is kept.
    static void prefetch(const std::string& path);
    // The media library is up: from now on a read ahead also prepares its sections.
    static void libraryReady();
    // False (with an alert, nothing changed) when the file could not be written.
    bool saveProject(const std::string& path);
    // The dictionary a save writes.
    Value createProjectFileDict();
    // Whether the project differs from what it was when last opened, saved or made new (where a
    // movie is in its time line does not count: it moves by itself; nor does the value of an item
    // a receiver drives, nor what loading fills in as the file had it).
    bool hasUnsavedChanges();
    // The sections as they stand are the saved state (a launch's emptied workspace); stored gives
    // them as the opened file held them (decoded; the value is taken), when they were just opened.
    void markSaved(Value* stored = nullptr);

    // Empty while untitled.
    std::string pathToOpenProject() const;
    // The file name without extension, or "<Unsaved Project>".
    std::string title() const;
    Value projectVersion() const;

    // Newest first, at most ten, no two equal.
    std::vector<std::string> recentProjectsArray() const;
    // The listed files that exist, newest first (what the menus offer).
    std::vector<std::string> existingRecentProjects() const;
    void addProjectToRecent(const std::string& path);

protected:
    ProjectFileManager() = default;

private:
    void setPath(const std::string& path);
    bool triggerPresetOnOpen() const;
    Value sectionSnapshots();
    // The undecoded sections whose content a save would write in place of what the file held.
    std::vector<std::string> undecodedSectionsReplaced();

    mutable std::recursive_mutex projectLock_;
    mutable std::mutex recentLock_;
    std::string path_;
    Value projectDict_;
    Value savedSections_;   // what the sections held when the project was last opened, saved or made new
    Value storedSections_;  // what its file held then (the same after a save or New)
    Value projectVersion_;
    // The opened file's sections that did not decode, by key: "stored" as the file held it and
    // "held" what the section held after the open. A save writes "stored" back while the section
    // still holds "held", and asks before it writes anything else in its place.
    Value undecoded_;
    std::vector<std::string> recent_;
};
