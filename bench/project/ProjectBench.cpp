// Saves and opens a large project through the project file manager and prints the times against
// their goals, judged on the worst run (the save and the open's return at most 1 s, every clip
// read at most 5 s): 50 layers, 20 plug-ins and 2 000 clips on 4 pages, each clip a distinct real
// movie made by ffmpeg: H.264 at 1280 x 720 for two seconds, with 100 ProRes and 100 Hap clips of
// a second (--special=N; --small=1 makes the one-frame 64 x 36 MPEG-4 clips instead). The first
// layer plays the first clip. The open is timed until every clip has been read again. The memory
// a clip adds is printed against its goal (at most 0.1 MB).
// The first open reads every clip from its file, the later ones find the items already read: the
// first is printed alone with the processor time it took. --marks=1 prints each open's span on
// the monotonic clock, to profile one open alone:
//   perf record -k CLOCK_MONOTONIC -F 2000 -g --call-graph dwarf build/bin/project_bench --marks=1
//   perf report --time <span of "open 1">
// Then the saved project is opened through the application, named on its command line with a
// fresh home each time, on a private Xvfb (--app-runs=N launches after one not counted; 0: none):
// the launch to "opened project" and to the first layer's first frame (goal: 1 s), to every clip
// read (goal: 5 s), and the main thread's longest busy stretch meanwhile (goal: 50 ms), as the
// application's probe (JEXO_OPEN_PROBE) logs them, with the probe's stall report of the busiest
// run: the main queue's longest run of blocks and its longest blocks by name. perf record follows
// the launches too; their main thread is the thread named JEXO5.
// PROJECT_BENCH_MEDIA=<folder> keeps the movies there between runs; PROJECT_BENCH_APPS=<a>:<b>
// launches those builds of the application in turn instead of this build's.
//   project_bench [--layers=50] [--plugins=20] [--clips=2000] [--repeats=5] [--marks=1]
//                 [--app-runs=5]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXFileClip.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/project/ProjLayers.h"
#include "app/project/ProjectFileFormat.h"
#include "app/project/ProjectFileManager.h"
#include "app/render/canvas/Canvas.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/render/layers/Layer.h"
#include "bench/BenchSupport.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"

namespace {
double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The processor time of all the process's threads so far, in seconds.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto at = [](const timeval& v) { return double(v.tv_sec) + double(v.tv_usec) / 1e6; };
    return at(usage.ru_utime) + at(usage.ru_stime);
}

// A size of the process's /proc status ("VmHWM:" the peak resident size so far, "VmRSS:" the
// resident size now), in MB.
double statusMB(const char* field = "VmHWM:") {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0) return std::atof(line.c_str() + length) / 1024.0;
    return 0;
}

// The figures of one launch of the application that opens the project, in seconds from the
// launch (below zero: never seen), and the main thread's longest busy stretch while the clips
// were read, in ms.
struct Launch {
    double opened = -1, firstFrame = -1, read = -1, busiestMs = -1;
    std::vector<std::string> stalls;  // the probe's longest main-queue runs and blocks
};

// Launches the application on the display with a fresh home (no thumbnails kept from before)
// and the project named on its command line, reads its log until the probe has seen the clips
// read (or 120 s passed), then quits it with SIGTERM.
Launch launchApplication(const std::string& binary, const std::string& display, const std::string& project,
                         const std::string& home) {
    Launch f;
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    int logFd = -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = bench::spawn(binary.c_str(), display, home, {project}, logFd);
    if (pid < 0) return f;
    std::string log;
    bool reportEnded = false;  // the stall report follows the line of the clips read
    while (!reportEnded && seconds(start) < (f.read < 0 ? 120 : f.read + 5)) {
        pollfd p{logFd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) break;
            continue;
        }
        char chunk[4096];
        const ssize_t n = read(logFd, chunk, sizeof chunk);
        if (n <= 0) break;
        log.append(chunk, size_t(n));
        for (size_t end; (end = log.find('\n')) != std::string::npos; log.erase(0, end + 1)) {
            const std::string line = log.substr(0, end);
            if (f.opened < 0 && line.find("JEXO5 opened project") != std::string::npos) f.opened = seconds(start);
            if (f.firstFrame < 0 && line.find("JEXO5 probe: a layer shows its first frame") != std::string::npos)
                f.firstFrame = seconds(start);
            const size_t busy = line.find("busy at most ");
            if (line.find("JEXO5 probe: the clips are read") != std::string::npos && busy != std::string::npos) {
                f.read = seconds(start);
                f.busiestMs = std::atof(line.c_str() + busy + std::strlen("busy at most "));
            }
            if (f.read < 0) continue;
            if (line.find("JEXO5 probe: the stall report ends") != std::string::npos)
                reportEnded = true;
            else if (const size_t at = line.find("JEXO5 probe: "); at != std::string::npos)
                f.stalls.push_back(line.substr(at + std::strlen("JEXO5 probe: ")));
        }
    }
    kill(pid, SIGTERM);
    // The log keeps coming until the end: drained so the application never blocks on it.
    char chunk[4096];
    while (read(logFd, chunk, sizeof chunk) > 0) {}
    close(logFd);
    waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(home);
    return f;
}

// Median and worst of values (in ms once scaled), the worst against its goal.
void report(const char* what, const std::vector<double>& values, double scale, double goalMs) {
    const double worst = bench::quantile(values, 1.0) * scale;
    std::printf("%s: median %.0f ms, worst %.0f ms (goal: worst <= %.0f ms): %s\n", what,
                bench::quantile(values, 0.5) * scale, worst, goalMs, worst <= goalMs ? "met" : "missed");
}

// The figures of one application's launches.
struct Launches {
    std::string binary;
    std::vector<double> opened, firstFrame, read, busiest;
    std::vector<std::string> worstStalls;  // the stall report of the run busiest at a stretch
};

void reportLaunches(const Launches& l, bool named) {
    if (l.opened.empty()) return;
    const std::string of = named ? " " + l.binary : "";
    const auto what = [&of](const char* figure) { return "through the application" + of + ", " + figure; };
    std::printf("%s: median %.0f ms, worst %.0f ms\n", what("launch to \"opened project\"").c_str(),
                1000 * bench::quantile(l.opened, 0.5), 1000 * bench::quantile(l.opened, 1.0));
    report(what("launch to the first layer's first frame").c_str(), l.firstFrame, 1000, 1000);
    report(what("launch until every clip is read").c_str(), l.read, 1000, 5000);
    report(what("main thread's longest busy stretch while clips are read").c_str(), l.busiest, 1, 50);
    std::printf("of the run busiest at a stretch (%.1f ms):\n", bench::quantile(l.busiest, 1.0));
    for (const std::string& line : l.worstStalls) std::printf("  %s\n", line.c_str());
}

// The open through the application, runs times after one launch that is not counted. With more
// than one application (PROJECT_BENCH_APPS, paths parted by ':'), they take turns in each run, so
// an old and a new build meet the same load.
void reportApplicationOpens(const std::string& project, const std::string& home, int runs) {
    setenv("JEXO_OPEN_PROBE", "1", 1);  // the launches' probe
    bench::XServer server;
    if (!server.start()) {
        std::printf("through the application: no Xvfb to launch it on\n");
        return;
    }
    std::vector<Launches> apps;
    const char* named = std::getenv("PROJECT_BENCH_APPS");
    for (std::string list = named && *named ? named : JEXO_BENCH_BINARY; !list.empty();) {
        const size_t colon = list.find(':');
        if (colon != 0) {
            apps.emplace_back();
            apps.back().binary = list.substr(0, colon);
        }
        list.erase(0, colon == std::string::npos ? list.size() : colon + 1);
    }
    for (int r = 0; r <= runs; ++r)
        for (Launches& app : apps) {
            const Launch f = launchApplication(app.binary, server.display, project, home + "/app");
            if (r == 0) continue;  // fills the file caches
            if (f.opened < 0 || f.firstFrame < 0 || f.read < 0) {
                std::printf("through %s, run %d: not seen (open %.2f s, first frame %.2f s, read %.2f s)\n",
                            app.binary.c_str(), r, f.opened, f.firstFrame, f.read);
                continue;
            }
            app.opened.push_back(f.opened);
            app.firstFrame.push_back(f.firstFrame);
            app.read.push_back(f.read);
            if (app.busiest.empty() || f.busiestMs > bench::quantile(app.busiest, 1.0)) app.worstStalls = f.stalls;
            app.busiest.push_back(f.busiestMs);
        }
    for (const Launches& app : apps) reportLaunches(app, apps.size() > 1);
}
}  // namespace

int main(int argc, char** argv) {
    int layers = 50, plugins = 20, clips = 2000, repeats = 5, marks = 0, small = 0, special = 100, appRuns = 5;
    if (!bench::readOptions(argc, argv,
                            {{"--layers=", &layers, 1},
                             {"--plugins=", &plugins, 0},
                             {"--clips=", &clips, 0},
                             {"--repeats=", &repeats, 1},
                             {"--marks=", &marks, 0},
                             {"--small=", &small, 0},
                             {"--special=", &special, 0},
                             {"--app-runs=", &appRuns, 0}},
                            "project_bench [--layers=N] [--plugins=N] [--clips=N] [--repeats=N] [--marks=1] "
                            "[--small=1] [--special=N] [--app-runs=N]"))
        return 2;
    special = std::min(special, clips / 3);
    // A home of its own, so the user's settings and libraries stay untouched.
    char home[] = "/tmp/project-bench-XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("JEXO_HOME", home, 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int uiArgc = 1;
    ui::Application::initialize(uiArgc, argv);
    setAlertTestAnswer(kAlertDefaultReturn);

    UserDefaults::standard().setObject("displayDrivenRenderer", false);
    Canvas::initialize();
    FilePlayer::installLayerPlayerMaker();
    Ref<Canvas> canvas = Canvas::mainCanvas();
    Ref<ProjLayers> layerList = ProjLayers::make();
    Ref<ProjPlugins> pluginList = ProjPlugins::make();
    ProjectFileManager::registerStandardSections();
    Ref<ProjectFileManager> manager = ProjectFileManager::mainInstance();
    manager->newProject();

    for (int i = 0; i < layers; ++i) {
        Ref<Layer> layer = Layer::create();
        layer->setLayerName("Bench Layer " + std::to_string(i + 1));
        canvas->insertLayers({layer}, 0, nullptr);
    }
    for (int i = 0; i < plugins; ++i) pluginList->createPluginWithName("Clock");
    // Distinct movies cut from one ffmpeg run per kind: H.264 at 1280 x 720 for two seconds each,
    // with sets of ProRes and Hap clips of a second beside them, or the small one-frame MPEG-4 set.
    struct Set {
        const char* encoder;
        int count;
        double seconds;
    };
    std::vector<Set> sets;
    if (small == 0) {
        sets.push_back({"-c:v libx264 -preset ultrafast -g 30 -pix_fmt yuv420p", clips - 2 * special, 2});
        sets.push_back({"-c:v prores_ks -profile:v 0", special, 1});
        sets.push_back({"-c:v hap -format hap", special, 1});
    } else {
        sets.push_back({"-c:v mpeg4 -g 1", clips, 0.1});
    }
    // Movies kept between runs are made only when missing.
    const char* kept = std::getenv("PROJECT_BENCH_MEDIA");
    const std::string folder = kept && *kept ? std::string(kept) : std::string(home) + "/media";
    std::filesystem::create_directories(folder);
    std::vector<std::string> files;
    for (size_t k = 0; k < sets.size(); ++k) {
        const Set& set = sets[k];
        if (set.count <= 0) continue;
        const std::string last = folder + "/set" + std::to_string(k) + "-" + std::to_string(set.count - 1) + ".mov";
        const std::string pattern = folder + "/set" + std::to_string(k) + "-%d.mov";
        const std::string source = small == 0 ? "testsrc2=size=1280x720:rate=30" : "testsrc=size=64x36:rate=10";
        char length[32];
        std::snprintf(length, sizeof length, "%.1f", set.seconds * set.count + set.seconds / 2);
        char cut[32];
        std::snprintf(cut, sizeof cut, "%g", set.seconds);
        const std::string make = "ffmpeg -loglevel error -y -threads 4 -f lavfi -i " + source + " -t " + length + " " +
                                 set.encoder + " -f segment -segment_time " + cut + " -reset_timestamps 1 '" + pattern +
                                 "' < /dev/null";
        if (!std::filesystem::exists(last) && std::system(make.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg could not make the test movies (%s)\n", set.encoder);
            return 1;
        }
        for (int i = 0; i < set.count; ++i)
            files.push_back(folder + "/set" + std::to_string(k) + "-" + std::to_string(i) + ".mov");
    }
    const double baseMB = statusMB(), baseResidentMB = statusMB("VmRSS:");
    Ref<KXPageController> pages = KXPageController::defaultController();
    const int perPage = 500;
    for (int i = 0; i < clips; i += perPage) {
        Ref<KXMediaPage> page = i == 0 ? pages->firstPage() : pages->addNewEmptyPage();
        std::vector<Ref<KXFile>> items;
        for (int j = i; j < std::min(clips, i + perPage); ++j) {
            const std::string& file = files[size_t(j)];
            if (!std::filesystem::exists(file)) {
                std::fprintf(stderr, "ffmpeg made fewer movies than %d\n", clips);
                return 1;
            }
            items.push_back(KXFileClip::createFileClipWithFile(KXFileManager::fileAtPath(file), nullptr));
        }
        page->insertClips(items, 0);
        // The first layer plays the first clip, as a show starts.
        if (i == 0 && !items.empty())
            if (Ref<Layer> first = canvas->layerArray()->lockObjectAtIndex(0))
                if (auto player = std::dynamic_pointer_cast<FilePlayer>(first->srcController()->filePlayer()))
                    player->loadFile(items.front());
    }

    // The clips are read in the background; the figures are those of a workspace at rest.
    KXFileManager::defaultManager()->waitUntilIdle();
    const std::string path = std::string(home) + "/Bench.jexo5";
    std::vector<double> saves, opens, loaded;
    double firstCPU = 0;
    for (int r = 0; r < repeats; ++r) {
        auto t = std::chrono::steady_clock::now();
        if (!manager->saveProject(path)) return 1;
        saves.push_back(seconds(t));
        t = std::chrono::steady_clock::now();
        const double cpu = cpuSeconds();
        if (!manager->openProject(path)) return 1;
        opens.push_back(seconds(t));
        dispatch::drainMainQueue();
        KXFileManager::defaultManager()->waitUntilIdle();
        loaded.push_back(seconds(t));
        if (r == 0) firstCPU = cpuSeconds() - cpu;
        if (marks)  // the open's span on the monotonic clock, for `perf record -k CLOCK_MONOTONIC`
            std::printf("open %d: %.6f,%.6f\n", r + 1, std::chrono::duration<double>(t.time_since_epoch()).count(),
                        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
    }
    {
        // Where the save's time goes: the sections' snapshots, then the file.
        auto t = std::chrono::steady_clock::now();
        const Value dict = manager->createProjectFileDict();
        const double snapshot = seconds(t);
        t = std::chrono::steady_clock::now();
        const std::optional<Value::Data> bytes = plist::serialize(dict);
        const double encode = seconds(t);
        t = std::chrono::steady_clock::now();
        const projectfile::ReadResult read = projectfile::readFile(path);
        const double decode = seconds(t);
        for (const ProjectSection& section : ProjectFileManager::sections()) {
            if (!section.snapshot) continue;
            t = std::chrono::steady_clock::now();
            section.snapshot();
            std::printf("  %s snapshot %.0f ms\n", section.key.c_str(), 1000 * seconds(t));
        }
        std::printf("of which: snapshots %.0f ms, XML encoding %.0f ms; reading and checking %.0f ms\n",
                    1000 * snapshot, 1000 * encode, 1000 * decode);
        if (!bytes || !read.dictionary) return 1;
    }
    std::printf("project of %d layers, %d plug-ins, %d clips: %.1f MB\n", layers, plugins, clips,
                double(std::filesystem::file_size(path)) / 1e6);
    report("save", saves, 1000, 1000);
    report("open, until it returns", opens, 1000, 1000);
    report("open, until every clip is read", loaded, 1000, 5000);
    std::printf("first open, until every clip is read: %.0f ms, %.0f ms of processor time\n", 1000 * loaded.front(),
                1000 * firstCPU);
    if (clips > 0) {
        const double perClip = (statusMB() - baseMB) / clips;
        std::printf("peak memory a clip adds: %.3f MB (goal <= 0.1 MB): %s\n", perClip,
                    perClip <= 0.1 ? "met" : "missed");
        // What stays once the reads are over and the heap had time to settle.
        usleep(2000000);
        const double residentPerClip = (statusMB("VmRSS:") - baseResidentMB) / clips;
        std::printf("resident memory a clip adds 2 s after the reads: %.3f MB (goal <= 0.1 MB): %s\n", residentPerClip,
                    residentPerClip <= 0.1 ? "met" : "missed");
    }
    std::printf("load average: %s\n", bench::loadAverage().c_str());
    if (appRuns > 0) {
        reportApplicationOpens(path, home, appRuns);
        std::printf("load average: %s\n", bench::loadAverage().c_str());
    }
    pluginList->deleteAllPlugins();
    KXFileManager::defaultManager()->waitUntilIdle();
    layerList->prepareToBeDeleted();
    ProjectFileManager::tearDown();
    ui::Application::shutdown();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
