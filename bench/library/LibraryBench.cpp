// Adds a folder of small movies (made once with the ffmpeg tool) to the library and prints
// how many items per second load in the background and how long until every thumbnail exists
// once a view shows every item (thumbnails are made only for items shown).
//   library_bench [--files=1000]

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXFolder.h"
#include "bench/BenchSupport.h"

namespace {

// Fills a folder with copies of one generated movie, then measures how the library lists it, loads
// its items and makes their thumbnails. One delegate is attached to the folder and to each item,
// and counts the load callbacks. The main thread polls that counter, then polls the items' icons.
// All the times run from one start, so each printed figure includes the stages before it.
class Need : public Object, public KXFileDelegateProtocol {
public:
    void fileDidLoad(const Ref<KXFile>&) override { ++loads; }
    void fileDidChange(const Ref<KXFile>&) override {}
    // The bench never calls loadIfNeeded on the items themselves; attaching this delegate, which
    // answers Loaded for any file, is all it does before waiting for their loads.
    int64_t statusForFile(const Ref<KXFile>&) override { return kxfilestatus::Loaded; }
    void fileWillBeDeleted(const Ref<KXFile>&) override {}
    std::string fileDelegateDisplayName(const Ref<KXFile>&) override { return {}; }
    // Atomic because main polls it while loads are reported from the background.
    std::atomic<int> loads{0};
};

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    int files = 1000;
    if (!bench::readOptions(argc, argv, {{"--files=", &files, 1}}, "library_bench [--files=N]")) return 2;
    char home[] = "/tmp/jexo-library-bench-XXXXXX";
    if (!::mkdtemp(home)) return 1;
    ::setenv("JEXO_HOME", home, 1);  // a fresh thumbnail cache, nothing of the user's
    std::string folder = std::string(home) + "/media";
    ::mkdir(folder.c_str(), 0755);
    // The name ends in ".tmp", so the command has to state the format with "-f mp4". The seed is
    // deleted before the folder is listed and is not among the items.
    std::string seed = folder + "/seed.mp4.tmp";
    std::string cmd =
        "ffmpeg -v error -y -f lavfi -i testsrc2=s=160x90:r=10:d=1 -c:v libx264 -pix_fmt yuv420p -f mp4 " + seed +
        " > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "library_bench: ffmpeg could not make the seed movie\n");
        return 1;
    }
    std::ifstream in(seed, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Copying the bytes means encoding only once, while each copy still has its own path and so is
    // a separate file to the library.
    for (int i = 0; i < files; ++i)
        std::ofstream(folder + "/clip" + std::to_string(i) + ".mp4", std::ios::binary) << bytes;
    ::unlink(seed.c_str());

    auto manager = KXFileManager::defaultManager();
    auto start = std::chrono::steady_clock::now();
    auto dir = KXFileManager::fileAtPath(folder);
    auto need = std::make_shared<Need>();
    dir->addDelegate(need, false);
    dir->loadIfNeeded();
    auto items = dir->contents();
    double listed = seconds(start);
    for (auto& f : items) f->addDelegate(need);
    // The 600 s limit counts from the common start, so the thumbnail wait below gets only what
    // this one leaves.
    while (need->loads.load() < int(items.size()) && seconds(start) < 600)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    double loaded = seconds(start);
    size_t withIcons = 0;
    while (seconds(start) < 600) {
        withIcons = 0;
        // Asks every item on each pass, without stopping at the first empty icon, because asking
        // stands in for a view showing the item. The count restarts each pass, so no item is
        // counted twice.
        for (auto& f : items) withIcons += !f->iconForDisplay().empty();
        if (withIcons == items.size()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    double thumbs = seconds(start);
    // The rate divides by the time since the start, listing included: 1000 items after 4 s is 250
    // items/s. The last number shows whether every thumbnail came or the limit ended the wait.
    std::printf("files %zu  listed in %.3f s  loaded in %.3f s  (%.1f items/s)  all thumbnails after %.3f s (%zu)\n",
                items.size(), listed, loaded, double(items.size()) / loaded, thumbs, withIcons);
    std::system((std::string("rm -rf ") + home).c_str());
    return 0;
}
