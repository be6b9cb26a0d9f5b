/*
 * Edits a directory without the caller having to know its kind: the insert and remove functions
 * try a cast to media page, page controller and file collection in turn and hand over to the first
 * that fits. They return false when nothing was attempted, as for a null or read-only directory,
 * an empty list or another kind. Confirmed removal puts a question in front of the plain one.
 * Separately, a key lookup supplies the values shown in table columns.
 */
#include "app/filebrowser/LibraryDirectories.h"

#include "app/library/items/KXFile.h"
#include "app/library/kinds/KXFileCollection.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/render/services/RenderContext.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Log.h"

namespace librarydirs {

bool confirmAndRemoveFiles(const Ref<KXFile>& directory, const std::vector<Ref<KXFile>>& doomed) {
    if (!directory || doomed.empty()) return false;
    // Tested before the alert is built, so no question is put while the render context says a
    // modal would be hidden.
    if (RenderContext::willFullscreenHideAModal()) {
        KXLog("err: attempted file delete when Canvas willFullscreenHideAModal");
        return false;
    }
    std::string message;
    // One file is named along with its own parent, or with the given directory if it has none:
    // "remove 'a.mov' from 'Page 1'?". Three files give "remove 3 files?".
    if (doomed.size() == 1) {
        Ref<KXFile> parent = doomed[0]->parent();
        message = "Are you sure you want to remove '" + doomed[0]->fileName() + "' from '" +
                  (parent ? parent->fileName() : directory->fileName()) + "'?";
    } else {
        message = "Are you sure you want to remove " + std::to_string(doomed.size()) + " files?";
    }
    // Any result but the default button leaves the files alone.
    if (KXRunAlertPanel("Warning!", message, "Yes", "Cancel") != kAlertDefaultReturn) return false;
    removeFiles(directory, doomed);
    KXFile::uninspectAll();
    return true;
}

// The index goes to the directory's own method unchanged; no range is checked here.
bool insertPaths(const Ref<KXFile>& directory, const std::vector<std::string>& paths, long index, bool copy) {
    if (!directory || paths.empty() || directory->isReadOnly()) return false;
    if (auto page = std::dynamic_pointer_cast<KXMediaPage>(directory)) {
        copy ? page->copyFilesAtPathsToIndex(paths, index) : page->moveFilesAtPathsToIndex(paths, index);
        return true;
    }
    if (auto pages = std::dynamic_pointer_cast<KXPageController>(directory)) {
        copy ? pages->copyFilesAtPathsToIndex(paths, index) : pages->moveFilesAtPathsToIndex(paths, index);
        return true;
    }
    if (auto collection = std::dynamic_pointer_cast<KXFileCollection>(directory)) {
        collection->moveFilesAtPathsToIndex(paths, index);
        return true;
    }
    return false;
}

bool removeFiles(const Ref<KXFile>& directory, const std::vector<Ref<KXFile>>& files) {
    if (!directory || files.empty() || directory->isReadOnly()) return false;
    if (auto page = std::dynamic_pointer_cast<KXMediaPage>(directory)) {
        page->deleteFilesFromArray(files, true);
        return true;
    }
    if (auto pages = std::dynamic_pointer_cast<KXPageController>(directory)) {
        pages->deletePages(files, false);
        return true;
    }
    if (auto collection = std::dynamic_pointer_cast<KXFileCollection>(directory)) {
        collection->deleteFilesFromArray(files);
        return true;
    }
    return false;
}

bool appendFiles(const Ref<KXFile>& directory, const std::vector<Ref<KXFile>>& files) {
    // Casting a null directory gives null, so this one test covers both a missing directory and
    // one of another kind.
    auto collection = std::dynamic_pointer_cast<KXFileCollection>(directory);
    if (!collection || files.empty()) return false;
    collection->moveFilesToIndex(files, -1);
    return true;
}

// The four keys tested first call the file's methods and win over attributes of the same name. Any
// other key, such as "fileName", is looked up in the attribute dictionary; an unknown key gives an
// empty value, as a null file does.
Value valueForKey(const Ref<KXFile>& file, const std::string& key) {
    if (!file) return {};
    if (key == "fileInfo") return Value(file->fileInfo());
    if (key == "durationInSeconds") return Value(file->durationInSeconds());
    if (key == "mediaFilePath") return Value(file->mediaFilePath());
    if (key == "extendedFileDescription") return Value(file->extendedFileDescription());
    // Held in a local so that the search and the end test below use the same dictionary.
    Value::Dictionary attributes = file->predicateAttributes();
    auto found = attributes.find(key);
    return found == attributes.end() ? Value() : found->second;
}

}  // namespace librarydirs
