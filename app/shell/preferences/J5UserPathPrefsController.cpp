/*
 * Lets the user type or pick the resource folder, the recording folder and the Flash plug-in path,
 * and stores them. Typed and picked folders meet in changeUserPathTo and changeRecordingPathTo,
 * which ignore empty or unchanged paths, store a new one and have TheApplication verify it. A new
 * user folder is also announced by a notification. The fields are made by makePane and must exist
 * before awakeFromNib fills them.
 */
#include "app/shell/preferences/J5UserPathPrefsController.h"

#include "app/shell/application/TheApplication.h"
#include "app/shell/preferences/PrefsSupport.h"
#include "platform/foundation/FileViewer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/OpenPanel.h"

namespace {
// Strips every trailing slash but keeps a lone "/", so "/a//" becomes "/a" and the root stays the
// root.
std::string withoutTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Runs a modal folder panel. Cancelling gives an empty string, which the callers take as "change
// nothing".
std::string chooseFolder(const std::string& message) {
    auto panel = ui::OpenPanel::openPanel();
    panel->setCanChooseDirectories(true);
    panel->setCanChooseFiles(false);
    panel->setMessage(message);
    if (panel->runModal() != ui::kModalResponseOK) return {};
    return panel->path();
}
}  // namespace

Ref<J5UserPathPrefsController> J5UserPathPrefsController::make() { return makeObject<J5UserPathPrefsController>(); }

// For example, "/Media/" loses its slash, has the last component "Media" and becomes
// "/Media/JEXO". "Work" becomes "Work/JEXO" and then "/Work/JEXO", while "/Media/JEXO" comes back
// unchanged.
std::string J5UserPathPrefsController::userFolderForPath(const std::string& typed) {
    if (typed.empty()) return {};
    std::string path = paths::expandTilde(typed);
    // The size test keeps the root "/" from becoming empty.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    // The whole last component is compared, case included, so "/a/MyJEXO" gives "/a/MyJEXO/JEXO".
    // A path still ending in "/" takes no second slash: "/" gives "/JEXO". After this line the
    // path cannot be empty, which the front() call below relies on.
    if (last != "JEXO") path += path.empty() || path.back() == '/' ? "JEXO" : "/JEXO";
    if (path.front() != '/') path = "/" + path;
    return path;
}

Ref<ui::View> J5UserPathPrefsController::makePane() {
    auto pane = ui::View::initWithFrame(gfx::Rect(0, 0, 560, 220));
    auto self = selfRef<J5UserPathPrefsController>();
    auto field = [&](void (J5UserPathPrefsController::*h)(Object*)) {
        auto f = prefsupport::editField(380, ui::Action::bind(self, h));
        return f;
    };
    auto button = [&](const char* title, void (J5UserPathPrefsController::*h)(Object*), double row) {
        auto b = ui::Button::buttonWithTitle(title, ui::Action::bind(self, h));
        prefsupport::place(pane, b, 460, row, 90);
        return b;
    };
    directoryField = field(&J5UserPathPrefsController::directoryFieldUpdated);
    recordingField = field(&J5UserPathPrefsController::recordingFieldUpdated);
    flashField = field(&J5UserPathPrefsController::flashFieldUsed);
    prefsupport::place(pane, ui::TextField::labelWithString("Resources"), 10, 0, 300);
    resourcesShowButton = button("Reveal", &J5UserPathPrefsController::resourcesShowInFinderPressed, 0);
    prefsupport::place(pane, directoryField, 10, 1, 440);
    button("Choose...", &J5UserPathPrefsController::resourcesChooseNewFolderPressed, 1);
    prefsupport::place(pane, ui::TextField::labelWithString("Recordings"), 10, 2, 300);
    recShowButton = button("Reveal", &J5UserPathPrefsController::recShowInFinderPressed, 2);
    prefsupport::place(pane, recordingField, 10, 3, 440);
    button("Choose...", &J5UserPathPrefsController::recChooseNewFolderPressed, 3);
    prefsupport::place(pane, ui::TextField::labelWithString("Flash plug-in"), 10, 4, 300);
    prefsupport::place(pane, flashField, 10, 5, 440);
    button("Browse...", &J5UserPathPrefsController::browseForFlashUsed, 5);
    return pane;
}

void J5UserPathPrefsController::awakeFromNib() {
    // Both folder fields show what TheApplication reports, not the raw stored settings.
    directoryField->setStringValue(TheApplication::customUserPath());
    recordingField->setStringValue(TheApplication::customRecordingDest());
    const std::string flash = UserDefaults::standard().stringForKey("customFlashPath");
    // No Flash plug-in runs here: none is shown unless one was stored.
    flashField->setStringValue(flash);
    flashField->setPlaceholderString("No Flash plug-in");
}

void J5UserPathPrefsController::changeUserPathTo(const std::string& typed) {
    const std::string path = userFolderForPath(typed);
    if (path.empty()) return;
    // The field is rewritten before the comparison below, so the user sees the completed path even
    // when the folder turns out to be the current one.
    directoryField->setStringValue(path);
    const Value stored = UserDefaults::standard().objectForKey("UserPath");
    // The computed path has no trailing slash, so one is removed from the current path before
    // comparing. The isString test matters when nothing is stored yet: confirming the folder
    // already in use then still stores it.
    if (stored.isString() && withoutTrailingSlash(TheApplication::customUserPath()) == path) return;
    // The order counts: the path is stored and verified before the notification goes out, so
    // observers that read the setting find the new folder.
    prefsupport::store("UserPath", Value(path));
    TheApplication::verifyUserPath();
    refreshResources();
}

void J5UserPathPrefsController::refreshResources() {
    NotificationCenter::defaultCenter().post(KXUserPathChangedNotification);
}

void J5UserPathPrefsController::directoryFieldUpdated(Object*) { changeUserPathTo(directoryField->stringValue()); }

void J5UserPathPrefsController::resourcesChooseNewFolderPressed(Object*) {
    const std::string chosen = chooseFolder("Choose the folder where you want to place JEXO's resource folders");
    if (!chosen.empty()) changeUserPathTo(chosen);
}

void J5UserPathPrefsController::resourcesShowInFinderPressed(Object*) {
    fileviewer::revealPaths({TheApplication::customUserPath()});
}

void J5UserPathPrefsController::recShowInFinderPressed(Object*) {
    fileviewer::revealPaths({TheApplication::customRecordingDest()});
}

// Unlike the user folder, the recording path is taken as given, with nothing appended or trimmed.
// "/Rec" and "/Rec/" therefore count as different paths, and changing one to the other stores it
// again.
void J5UserPathPrefsController::changeRecordingPathTo(const std::string& path) {
    if (path.empty()) return;
    const Value stored = UserDefaults::standard().objectForKey("UserVideoCaptureDirectoryPath");
    if (stored.isString() && stored.toString() == path) return;
    prefsupport::store("UserVideoCaptureDirectoryPath", Value(path));
    TheApplication::verifyRecordingDest();
}

void J5UserPathPrefsController::recordingFieldUpdated(Object*) { changeRecordingPathTo(recordingField->stringValue()); }

void J5UserPathPrefsController::recChooseNewFolderPressed(Object*) {
    const std::string chosen =
        chooseFolder("Choose the folder where you want video recorded from live inputs to be recorded");
    // Leaving before the field is set keeps the shown folder when the panel is cancelled.
    if (chosen.empty()) return;
    recordingField->setStringValue(chosen);
    changeRecordingPathTo(chosen);
}

void J5UserPathPrefsController::flashFieldUsed(Object*) {
    // An empty field is stored as an empty string, so the placeholder set in awakeFromNib shows
    // again at the next launch.
    UserDefaults::standard().setObject("customFlashPath", Value(flashField->stringValue()));
    UserDefaults::standard().synchronize();
}

void J5UserPathPrefsController::browseForFlashUsed(Object*) {
    auto panel = ui::OpenPanel::openPanel();
    panel->setAllowedFileTypes({"plugin"});
    panel->setMessage("Choose the Flash Plugin you want JEXO to use");
    if (panel->runModal() != ui::kModalResponseOK || panel->path().empty()) return;
    // The field has to be filled first, because flashFieldUsed stores the field's text. It ignores
    // its sender, so nullptr will do.
    flashField->setStringValue(panel->path());
    flashFieldUsed(nullptr);
}
