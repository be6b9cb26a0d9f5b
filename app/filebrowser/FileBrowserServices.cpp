#include "app/filebrowser/FileBrowserServices.h"

#include "app/filebrowser/FileBrowser.h"
#include "app/filebrowser/FileRelinkingController.h"
#include "app/filebrowser/FileRelinkingWindow.h"
#include "app/project/ProjectFileManager.h"

namespace filebrowserservices {

void startUp() {
    ProjectSection relinking;
    relinking.key = "missing files";
    relinking.stored = false;
    relinking.order = 110;
    relinking.opened = [] { FileRelinkingController::mainInstance()->doMissingFileModalIfNeeded(); };
    ProjectFileManager::registerSection(std::move(relinking));
}

void tearDown() {
    ProjectFileManager::unregisterSection("missing files");
    FileBrowser::tearDown();
    filerelinkwindow::tearDown();
    FileRelinkingController::tearDown();
}

}  // namespace filebrowserservices
