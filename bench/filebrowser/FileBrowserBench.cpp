// Lists a folder of many files in the browser's directory table (from the load to every row's
// name read) and relinks as many missing clips of one folder moved elsewhere (Smart Relink),
// printing both times. Goals: 10 000 files listed within 1 s, 1 000 clips relinked within 10 s.
//   filebrowser_bench [--files=10000] [--clips=1000]

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "app/filebrowser/FileBrowserTableViewController.h"
#include "app/filebrowser/FileRelinkingController.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXFileClip.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "bench/BenchSupport.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"

namespace {
// Builds a throwaway home folder and times two jobs on files made there. First a directory
// controller loads the folder into a table, and each row's name is read through the controller.
// Then clips are made for paths that do not exist, and the shared relinker searches the folder
// that holds files of the same names. Both jobs are waited for by running the main queue on this
// thread until a condition holds or a time limit passes. The exit status depends on the counts of
// names and relinked clips, not on the times.
double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
// Makes one-byte files numbered from 0, so the prefix "take " and a count of 2 give "take 0.mov"
// and "take 1.mov". Each stream is a temporary that closes at the end of its statement, so a large
// count does not use up file descriptors.
void touchAll(const std::string& folder, int count, const char* prefix) {
    ::mkdir(folder.c_str(), 0755);
    for (int i = 0; i < count; ++i) std::ofstream(folder + "/" + prefix + std::to_string(i) + ".mov") << "x";
}
}  // namespace

int main(int argc, char** argv) {
    int files = 10000, clips = 1000;
    if (!bench::readOptions(argc, argv, {{"--files=", &files, 1}, {"--clips=", &clips, 1}},
                            "filebrowser_bench [--files=10000] [--clips=1000]"))
        return 2;
    // mkdtemp writes the unique name over the X characters, so this must be a writable array. The
    // environment is set from it before the application starts.
    char home[] = "/tmp/jexo-filebrowser-bench-XXXXXX";
    if (!::mkdtemp(home)) return 1;
    ::setenv("JEXO_HOME", home, 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Passes on only the program name, so Qt does not see the bench's own options.
    int qtArgc = 1;
    ui::Application::initialize(qtArgc, argv);

    const std::string listed = std::string(home) + "/listed";
    touchAll(listed, files, "file ");
    auto table = ui::TableView::initWithFrame(gfx::Rect(0, 0, 400, 400));
    table->addTableColumn(ui::TableColumn::initWithIdentifier(FileBrowserTableViewController::kNameColumn));
    auto browser = FileBrowserDirectoryController::make(table, ui::TextField::labelWithString(""));
    auto start = std::chrono::steady_clock::now();
    browser->loadFile(KXFileManager::fileAtPath(listed));
    // Waits for the exact row count, for at most 120 s. If fewer rows have arrived by then, the
    // names counted below fall short too and the run returns 1.
    dispatch::runMainQueueUntil([&] { return table->numberOfRows() == files; }, 120);
    const double loading = since(start);
    size_t named = 0;
    // Adds 1 for each row whose name is not empty. The clock still runs from before the load, so
    // the listing time includes the loading time.
    for (long row = 0; row < table->numberOfRows(); ++row)
        named +=
            !browser->objectValueForTableColumn(table.get(), table->tableColumns()[0].get(), row).toString().empty();
    const double listing = since(start);
    std::printf("listed %zu of %d files in the browser table in %.3f s (goal 1 s; the folder loaded in %.3f s)\n",
                named, files, listing, loading);

    const std::string moved = std::string(home) + "/new";
    touchAll(moved, clips, "take ");
    Ref<KXMediaPage> page = KXPageController::defaultController()->addNewEmptyPage();
    std::vector<Ref<KXFile>> missing;
    // Nothing creates the "old" folder, so these paths lead nowhere. Only the file name ties a
    // clip to its target: "old/take 7.mov" has its counterpart in "new/take 7.mov".
    for (int i = 0; i < clips; ++i)
        missing.push_back(KXFileClip::createFileClipWithFile(
            KXFileManager::fileAtPath(std::string(home) + "/old/take " + std::to_string(i) + ".mov"), nullptr));
    page->insertClips(missing, 0);
    // The relink is timed only after this wait, so the time clips take to be marked missing is not
    // part of it.
    dispatch::runMainQueueUntil(
        [&] {
            for (const Ref<KXFile>& c : missing)
                if (c->status() != kxfilestatus::Missing) return false;
            return true;
        },
        60);
    Ref<FileRelinkingController> relinker = FileRelinkingController::mainInstance();
    relinker->setSearchFolders({moved});
    start = std::chrono::steady_clock::now();
    relinker->fastRelinkAllClips();
    dispatch::runMainQueueUntil([&] { return !relinker->isRunning(); }, 600);
    const double relinking = since(start);
    int found = 0;
    // rfind with position 0 tests for a prefix: a path under "new" counts, one still under "old"
    // does not.
    for (const Ref<KXFile>& c : missing) found += c->mediaFilePath().rfind(moved, 0) == 0;
    std::printf("relinked %d of %d missing clips in %.3f s (goal 10 s): %s\n", found, clips, relinking,
                relinker->statusText().c_str());
    FileRelinkingController::tearDown();
    browser->prepareToBeDeleted();
    // Comes before the folder is removed and the application shut down, so that file work still
    // under way does not lose either beneath it.
    KXFileManager::defaultManager()->waitUntilIdle();
    std::string clean = std::string("rm -rf '") + home + "'";
    (void)std::system(clean.c_str());
    ui::Application::shutdown();
    // A run slower than the printed goals still returns 0.
    return found == clips && named == size_t(files) ? 0 : 1;
}
