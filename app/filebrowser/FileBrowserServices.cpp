/*
 * Connects the relinker's missing-file alert and the loading window to the project manager through
 * a registered section and two hooks. At quit the connections are cut first and the shared objects
 * are torn down after them.
 */
#include "app/filebrowser/FileBrowserServices.h"

#include "app/filebrowser/FileBrowser.h"
#include "app/filebrowser/FileInspector.h"
#include "app/filebrowser/FileLoadingWindow.h"
#include "app/filebrowser/FileRelinkingController.h"
#include "app/filebrowser/FileRelinkingWindow.h"
#include "app/filebrowser/ProjFiles.h"
#include "app/library/items/KXFile.h"
#include "app/project/ProjectFileManager.h"

namespace filebrowserservices {

void startUp() {
    ProjectSection relinking;
    relinking.key = "missing files";
    relinking.stored = false;
    relinking.order = 110;
    relinking.opened = [] { FileRelinkingController::mainInstance()->doMissingFileModalIfNeeded(); };
    ProjectFileManager::registerSection(std::move(relinking));
    FileLoadingWindow::shared()->observeLoadingQueue();
    ProjectFileManager::loadingWindowOpening.install(
        [](const std::string& path) { FileLoadingWindow::shared()->openForProjectLoad(path); });
    ProjectFileManager::loadingWindowClosing.install([] { FileLoadingWindow::shared()->close(); });
}

void tearDown() {
    // Must be the same key that startUp() registered, since the section is named by this string
    // alone.
    ProjectFileManager::unregisterSection("missing files");
    ProjectFileManager::loadingWindowOpening.reset();
    ProjectFileManager::loadingWindowClosing.reset();
    // The hooks are already reset here: one still installed could ask for the shared loading
    // window again after its teardown.
    FileLoadingWindow::tearDown();
    FileBrowser::tearDown();
    FileInspector::tearDown();
    ProjFiles::tearDown();
    filerelinkwindow::tearDown();
    FileRelinkingController::tearDown();
}

}  // namespace filebrowserservices
