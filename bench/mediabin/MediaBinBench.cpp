// Cost of typing into a media bin's filter field over one page of 5 000 clips: every keystroke
// filters the page by the text typed so far and lays the grid out again. Prints milliseconds
// per keystroke (median and worst); the goal is at most 16 ms.
//
//   mediabin_bench [--clips=N] [--rounds=N]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXFileClip.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "bench/BenchSupport.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"

int main(int argc, char** argv) {
    int clipCount = 5000, rounds = 5;
    if (!bench::readOptions(argc, argv, {{"--clips=", &clipCount, 10}, {"--rounds=", &rounds, 1}},
                            "mediabin_bench [--clips=N] [--rounds=N]"))
        return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Kept for the process: tearing Qt's application down in static destruction crashes.
    static auto* app = new Ref<ui::Application>(ui::Application::initialize(argc, argv));
    (void)app;
    char folderTemplate[] = "/tmp/mediabin-bench-XXXXXX";
    if (!mkdtemp(folderTemplate)) return 1;
    const std::string folder = folderTemplate;
    static const char* const kWords[] = {"beach", "city", "forest", "night", "rain", "snow", "sunset", "traffic"};
    Ref<KXPageController> pages = KXPageController::defaultController();
    if (!pages) return 1;
    pages->removeAllPages();
    Ref<KXMediaPage> page = pages->firstPage();
    std::vector<Ref<KXFile>> clips;
    for (int i = 0; i < clipCount; ++i) {
        const std::string path = folder + "/" + kWords[i % 8] + " take " + std::to_string(i) + ".mov";
        std::ofstream(path).put('\0');
        if (Ref<KXFile> file = KXFileManager::fileAtPath(path))
            clips.push_back(KXFileClip::createFileClipWithFile(file, nullptr));
    }
    page->insertClips(clips, 0);
    Ref<ProjPlugins> list = ProjPlugins::make();
    Ref<MediaBrowser> bin = MediaBrowser::create();
    list->pluginArray()->lockAddObject(bin);
    dispatch::drainMainQueue();
    Ref<MediaBrowserTriggerView> grid = bin->triggerView();
    if (!grid) return 1;
    grid->setFrame(gfx::Rect(0, 0, 800, 600));
    grid->reloadData();
    grid->resizeView();
    const std::string typed = "sunset take 41";
    std::vector<double> millis;
    size_t shown = 0;
    for (int r = 0; r < rounds; ++r)
        for (size_t n = 0; n <= typed.size(); ++n) {
            // Each keystroke adds a letter; the last clears the field.
            const std::string text = n < typed.size() ? typed.substr(0, n + 1) : std::string();
            const auto start = std::chrono::steady_clock::now();
            grid->searchFieldUsed(text);
            grid->resizeView();
            millis.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (n + 1 == typed.size()) shown = grid->displayedFiles().size();
        }
    std::printf(
        "media bin filter, %zu clips (%zu shown for \"%s\"): %.2f ms per keystroke (median), %.2f ms (worst); "
        "goal <= 16 ms\n",
        clips.size(), shown, typed.c_str(), bench::quantile(millis, 0.5), bench::quantile(millis, 1.0));
    list->deleteAllPlugins();
    dispatch::drainMainQueue();
    KXFileManager::defaultManager()->waitUntilIdle();
    std::filesystem::remove_all(folder);
    return 0;
}
