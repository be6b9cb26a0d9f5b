// Fills a fresh user folder with ISF shaders and Vuo compositions, then times the video-effect
// library's first scan (until its list is in place, with the library's own start beside it), the
// rescans and the text source library's scan, while another thread builds the effect menu over and
// over: it prints each scan's time and the longest one menu took to build meanwhile (goal: a scan
// in 2 s at most, the menus usable during it). It also times the composition-mode scan over
// shaders of 4 MB of needles (median and worst).
//   asset_scan_bench [--shaders=500] [--compositions=50] [--rescans=3] [--modes=10]

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/assets/AssetMgrCompModes.h"
#include "app/assets/AssetMgrTXTIMG.h"
#include "app/assets/AssetMgrVidFX.h"
#include "bench/BenchSupport.h"
#include "kits/vuokit/VuoCache.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Paths.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string shader(int i) {
    return "/*{\"DESCRIPTION\": \"bench shader " + std::to_string(i) + "\", \"CATEGORIES\": [\"Bench " +
           std::to_string(i % 7) +
           "\"], \"INPUTS\": [{\"NAME\": \"inputImage\", \"TYPE\": \"image\"}, {\"NAME\": \"amount\", \"TYPE\": "
           "\"float\", \"DEFAULT\": 0.5, \"MIN\": 0.0, \"MAX\": 1.0}]}*/\nvoid main() { vec4 c = "
           "IMG_THIS_PIXEL(inputImage); gl_FragColor = vec4(mix(c.rgb, 1.0 - c.rgb, amount), c.a); }\n";
}

std::string composition(bool textSource) {
    return std::string(
               "digraph G\n{\nPublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<width>width\\r|"
               "<height>height\\r|<time>time\\r") +
           (textSource ? "|<txtFilePath>txtFilePath\\r" : "|<image>image\\r") +
           "\" _width_type=\"VuoInteger\" _height_type=\"VuoInteger\" _time_type=\"VuoReal\"" +
           (textSource ? " _txtFilePath_type=\"VuoText\"" : " _image_type=\"VuoImage\"") +
           "];\nPublishedOutputs [type=\"vuo.out\" label=\"PublishedOutputs|<outputImage>outputImage\\l\" "
           "_outputImage_type=\"VuoImage\"];\n}\n";
}

// Builds the effect menu until stopped; the longest build.
struct MenuProbe {
    std::atomic<bool> stop{false};
    std::atomic<double> longest{0};
    std::atomic<int> built{0};
    std::thread thread;
    explicit MenuProbe(const Ref<AssetMgrVidFX>& library) {
        thread = std::thread([this, library] {
            while (!stop.load()) {
                const Clock::time_point start = Clock::now();
                (void)library->createMenuRepForAssets();
                longest.store(std::max(longest.load(), secondsSince(start)));
                built.fetch_add(1);
            }
        });
    }
    void finish() {
        stop.store(true);
        if (thread.joinable()) thread.join();
    }
    ~MenuProbe() { finish(); }
};
}  // namespace

int main(int argc, char** argv) {
    int shaders = 500, compositions = 50, rescans = 3, modes = 10;
    const char* usage = "asset_scan_bench [--shaders=500] [--compositions=50] [--rescans=3] [--modes=10]";
    if (!bench::readOptions(argc, argv,
                            {{"--shaders=", &shaders, 0},
                             {"--compositions=", &compositions, 0},
                             {"--rescans=", &rescans, 1},
                             {"--modes=", &modes, 0}},
                            usage))
        return 2;
    char folder[] = "/tmp/jexo-asset-scan-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    setenv("JEXO_HOME", folder, 1);
    const std::string user = paths::userFolder();
    for (int i = 0; i < shaders; ++i) write(user + "/ISF/Shader " + std::to_string(i) + ".fs", shader(i));
    for (int i = 0; i < compositions; ++i) {
        write(user + "/vuoFX/Filter " + std::to_string(i) + ".vuo", composition(false));
        write(user + "/vuoTextSources/Text " + std::to_string(i) + ".vuo", composition(true));
    }
    VuoCache::configGlobalCacheWithSavePath(user);

    Clock::time_point start = Clock::now();
    Ref<AssetMgrVidFX> effects = AssetMgrVidFX::mainInstance();
    const double launched = secondsSince(start);
    // The first scan runs in the background: what the user waits for is its list in place.
    while (!effects->scanned()) {
        effects->waitForScans();
        dispatch::drainMainQueue();
    }
    const double first = secondsSince(start);
    std::printf(
        "video effects: first scan of %d shaders and %d compositions: %.3f s until its list is in place, "
        "%.3f s until the library returned (%zu assets)\n",
        shaders, compositions, first, launched, effects->rawAssets()->lockCount());
    double worst = first, menuLongest = 0;
    int menus = 0;
    {
        MenuProbe probe(effects);
        for (int i = 0; i < rescans; ++i) {
            start = Clock::now();
            effects->loadAssets();
            const double took = secondsSince(start);
            worst = std::max(worst, took);
            std::printf("video effects: rescan %d: %.3f s\n", i + 1, took);
        }
        probe.finish();
        menuLongest = probe.longest.load();
        menus = probe.built.load();
    }
    std::printf("effect menus built during the rescans: %d, the longest %.3f s\n", menus, menuLongest);

    start = Clock::now();
    Ref<AssetMgrTXTIMG> sources = AssetMgrTXTIMG::mainInstance();
    const double returned = secondsSince(start);
    dispatch::runMainQueueUntil([&] { return sources->scanned(); }, 600);
    const double listed = secondsSince(start);
    sources->waitForBuilds();
    std::printf("text sources: scan of %d compositions: %.3f s to return, %.3f s listed, %.3f s with their builds\n",
                compositions, returned, listed, secondsSince(start));

    // Composition modes whose shaders are 4 MB of needles, each renamed three times over.
    std::string needles;
    while (needles.size() < (size_t(4) << 20) - 64) needles += "CompositeTop CompositeBottom;\n";
    for (int i = 0; i < modes; ++i) write(user + "/glslCompModes/Needles " + std::to_string(i) + ".fs", needles);
    Ref<AssetMgrCompModes> modeLibrary = AssetMgrCompModes::initWithLibraryPath(user + "/BenchCompModes");
    std::vector<double> modeScans;
    for (int i = 0; i < rescans; ++i) {
        start = Clock::now();
        modeLibrary->loadAssets();
        modeScans.push_back(secondsSince(start));
    }
    const double modesWorst = bench::quantile(modeScans, 1.0);
    std::printf("composition modes: scan of %d 4 MB shaders: median %.3f s, worst %.3f s\n", modes,
                bench::quantile(modeScans, 0.5), modesWorst);
    std::printf("goal: every scan <= 2 s: %s\n", worst <= 2.0 && listed <= 2.0 && modesWorst <= 2.0 ? "met" : "missed");
    AssetMgrTXTIMG::tearDownMainInstance();
    AssetMgrVidFX::tearDownMainInstance();
    std::error_code error;
    fs::remove_all(folder, error);
    return 0;
}
