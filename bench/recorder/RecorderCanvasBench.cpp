// The movie recorder beside the canvas it records, as the application runs: each run launches
// JEXO5 in a child process (a fresh user folder, the X server of DISPLAY: run under xvfb-run),
// plays a 1280 x 720, 30 fps movie made with ffmpeg (H.264, MJPEG) on a layer of the canvas (at
// the display's rate: 60 Hz under xvfb-run), and records "Main Output" with a "Movie Recorder"
// (its default options without the FPS limit, the codec asked for) for four seconds. It prints,
// per run, the frames the canvas rendered in as many seconds before the recording and during it,
// the frames recorded (handed to the exporter, and read back from the movie by ffprobe), those
// dropped by the canvas, the read-back and the exporter, and the recorder's status line. The
// movie's frames carry their index, read back from the recording. Each source frame should last
// canvas rate / 30 canvas frames: "held" counts the frames beyond that, "short" the runs below it
// (the first and last left out), "skipped" the indices never shown and "back" the frames older
// than the one before; their median and worst over the runs close each set. Goal: the frames
// that differ within 5 % of the recording's rate times its seconds, times on the frame grid, no
// held or backward frames, and no more short runs and skipped indices than frames dropped.
//
//   recorder_canvas_bench [--runs=N] [--codecs=jpeg,avc1,...] [--sources=h264,mjpeg]

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/library/items/KXFile.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/recorder/VideoCapture.h"
#include "app/project/ProjLayers.h"
#include "app/render/canvas/Canvas.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/render/taps/KXTapReceive.h"
#include "app/render/taps/TapReceiveDelegateProtocol.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/shell/workspace/WorkspaceInspector.h"
#include "bench/BenchSupport.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/platform/avfexport/FrameCodes.h"

namespace {
constexpr double kRecordSeconds = 4;
constexpr double kGoalFraction = 0.05;

struct Result {
    bool ok = false;
    double canvasFPS = 0;     // the canvas's nominal rate
    double recordFPS = 0;     // the recording's: the throttle's, or the canvas's
    double seconds = 0;       // between the recording's start and its stop
    long renderedBefore = 0;  // frames "Main Output" published in as many seconds before it
    long rendered = 0;        // frames "Main Output" published meanwhile
    long handed = 0;          // frames the recorder gave the exporter
    long readbackDrops = 0;   // frames the recorder's full read-back queue dropped
    long queueDrops = 0;      // frames the exporter's full queue dropped
    long canvasDrops = 0;     // slots of the canvas's grid no canvas frame reached
    long inFile = 0;          // frames ffprobe reads in the movie
    long differ = 0;          // frames whose index moves on from the one before's
    long repeats = 0;         // frames showing the index before again
    long skips = 0;           // jumps forward by more than one index
    long skipped = 0;         // indices jumped over by them
    bool regular = false;     // the frames' times lie on the grid of the canvas's rate
    long held = 0;            // frames beyond the canvas frames each source frame should last
    long shortRuns = 0;       // source frames shown for fewer (the first and last left out)
    long backwards = 0;       // frames older than the one before, or without a code
    char frameRate[24] = {};  // the file's r_frame_rate
    char status[160] = {};    // the recorder's status text and detail after the stop
};

class FrameCount : public Object, public TapReceiveDelegateProtocol, public TapReceiveEveryFrameDelegateProtocol {
public:
    void tapReceiveChanged(KXTapReceive&) override {}
    void tapReceivedNewFrame(KXTapReceive&) override { frames.fetch_add(1); }
    std::atomic<long> frames{0};
};

using probesupport::run;

// How far a recording of a 30 fps movie strays from each source frame shown `perFrame` times.
void judder(const std::vector<int>& codes, long perFrame, Result& r) {
    size_t at = 0;
    bool first = true;
    while (at < codes.size()) {
        size_t end = at;
        while (end < codes.size() && codes[end] == codes[at]) ++end;
        const long length = long(end - at);
        r.held += std::max(0L, length - perFrame);
        if (length < perFrame && !first && end < codes.size()) ++r.shortRuns;
        first = false;
        at = end;
    }
}

// Runs fn on the main queue once ready() holds (polled every 50 ms, at most `seconds`); gives up
// with failed() otherwise.
void when(std::function<bool()> ready, double seconds, std::function<void()> fn, std::function<void()> failed) {
    if (ready()) {
        fn();
        return;
    }
    if (seconds <= 0) {
        failed();
        return;
    }
    dispatch::after(0.05, dispatch::main(), [ready, seconds, fn, failed] { when(ready, seconds - 0.05, fn, failed); });
}

// The child: the application, which measures itself and writes the result to fd before quitting.
[[noreturn]] void runChild(const std::string& home, const std::string& movie, const std::string& codec, int fd) {
    setenv("JEXO_HOME", home.c_str(), 1);
    setenv("JEXO_NET_LOOPBACK_ONLY", "1", 1);
    const std::string folder = home + "/recordings";
    std::filesystem::create_directories(folder);
    auto counter = makeObject<FrameCount>();
    auto receiver = KXTapReceive::initWithTapNamed(std::string("Main Output"));
    receiver->setDelegate(counter);
    receiver->setWantsEveryFrame(true);
    auto result = std::make_shared<Result>();
    auto finish = [fd, result] {
        if (write(fd, result.get(), sizeof *result) != ssize_t(sizeof *result)) std::perror("recorder_canvas_bench");
        close(fd);
        if (Ref<AppController> c = AppController::mainInstance()) c->quitWithoutAsking();
    };
    auto failed = [finish] { finish(); };
    dispatch::after(1.0, dispatch::main(), [=] {
        UserDefaults::standard().setObject("KXCaptureDefaultDestination", Value(folder));
        UserDefaults::standard().setObject("KXAVFExportDefaultVideoCodecIdentifier", Value(codec));
        Ref<WorkspaceInspector> workspace = WorkspaceInspector::mainInstance();
        if (!workspace || !workspace->projLayers()) return failed();
        workspace->projLayers()->createLayer(nullptr);
        Ref<Layer> layer = Canvas::mainCanvas()->layerArray()->lockObjectAtIndex(0);
        auto pages = KXPageController::defaultController();
        Ref<KXMediaPage> page = pages->firstPage() ? pages->firstPage() : pages->addNewEmptyPage();
        std::vector<Ref<KXFile>> clips =
            page ? page->doThreadedCreateClipsForPaths({movie}, 0, false) : std::vector<Ref<KXFile>>{};
        auto player = layer ? std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer()) : nullptr;
        if (clips.empty() || !player) return failed();
        player->loadFile(clips.front());
        auto recorder =
            std::dynamic_pointer_cast<VideoCapture>(ProjPlugins::singleton()->createPluginWithName("Movie Recorder"));
        if (!recorder) return failed();
        recorder->options()->setThrottleFPS(false);
        // Playing for a second, then as long as the recording lasts without it, then recorded.
        auto before = std::make_shared<long>(0);
        dispatch::after(1.0, dispatch::main(), [=] { *before = counter->frames.load(); });
        dispatch::after(1.0 + kRecordSeconds, dispatch::main(), [=] {
            const long renderedFrom = counter->frames.load();
            result->renderedBefore = renderedFrom - *before;
            const auto start = std::chrono::steady_clock::now();
            recorder->recButtonUsed(true);
            if (recorder->status() != VideoCapture::kRecording) return failed();
            dispatch::after(kRecordSeconds, dispatch::main(), [=] {
                recorder->recButtonUsed(false);
                result->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                result->rendered = counter->frames.load() - renderedFrom;
                when([=] { return recorder->status() != VideoCapture::kSaving && !recorder->exporter(); }, 60,
                     [=] {
                         result->canvasFPS = Canvas::mainCanvas()->nominalRenderingFPS();
                         result->recordFPS =
                             recorder->options()->throttleFPS() ? recorder->options()->fps() : result->canvasFPS;
                         result->handed = long(recorder->framesWritten());
                         result->readbackDrops = long(recorder->framesDroppedInReadback());
                         result->queueDrops = long(recorder->framesDroppedByExporter());
                         result->canvasDrops = long(recorder->framesDroppedByCanvas());
                         const auto path = recorder->lastMoviePath();
                         if (path) {
                             const std::vector<int> codes = framecodes::read(*path);
                             const framecodes::Steps steps = framecodes::steps(codes);
                             result->backwards = steps.backwards;
                             judder(codes, std::max(1L, std::lround(result->recordFPS / 30)), *result);
                             result->inFile = steps.frames;
                             result->differ = steps.differ;
                             result->repeats = steps.repeats;
                             result->skips = steps.skips;
                             result->skipped = steps.skipped;
                             result->regular = framecodes::grid(framecodes::times(*path), result->recordFPS).regular;
                             std::snprintf(result->frameRate, sizeof result->frameRate, "%s",
                                           framecodes::frameRate(*path).c_str());
                         }
                         const auto detail = recorder->detailString();
                         std::snprintf(result->status, sizeof result->status, "%s%s%s",
                                       recorder->statusString().value_or("").c_str(), detail ? "  " : "",
                                       detail.value_or("").c_str());
                         result->ok = path.has_value();
                         finish();
                     },
                     failed);
            });
        });
    });
    char name[] = "JEXO5";
    char* argv[] = {name, nullptr};
    const int rc = shell::runApplication(1, argv);
    receiver->prepareToBeDeleted();
    _exit(rc);
}

Result launch(const std::string& home, const std::string& movie, const std::string& codec) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        runChild(home, movie, codec, fds[1]);
    }
    close(fds[1]);
    Result r;
    if (read(fds[0], &r, sizeof r) != ssize_t(sizeof r)) r = {};
    close(fds[0]);
    int status = 0;
    for (int i = 0; i < 300 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(50000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return r;
}
}  // namespace

// The words of a "--name=a,b,c" argument.
std::vector<std::string> listOption(const std::string& arg, size_t prefix) {
    std::vector<std::string> words;
    for (size_t at = prefix; at <= arg.size();) {
        const size_t comma = std::min(arg.find(',', at), arg.size());
        if (comma > at) words.push_back(arg.substr(at, comma - at));
        at = comma + 1;
    }
    return words;
}

// The median and the worst of a figure over the runs of a set.
void printSpread(const char* name, std::vector<double> values) {
    if (values.empty()) return;
    std::printf("  %s %.0f / %.0f", name, bench::quantile(values, 0.5),
                *std::max_element(values.begin(), values.end()));
}

int main(int argc, char** argv) {
    int runs = 5;
    std::vector<std::string> codecs = {"jpeg"}, sources = {"h264", "mjpeg"};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--runs=", 0) == 0) {
            runs = std::max(1, std::atoi(a.c_str() + 7));
        } else if (a.rfind("--codecs=", 0) == 0) {
            codecs = listOption(a, 9);
        } else if (a.rfind("--sources=", 0) == 0) {
            sources = listOption(a, 10);
        } else {
            std::fprintf(stderr, "usage: %s [--runs=N] [--codecs=jpeg,avc1,...] [--sources=h264,mjpeg]\n", argv[0]);
            return 2;
        }
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "recorder_canvas_bench: no DISPLAY (run it under xvfb-run)\n");
        return 2;
    }
    const auto dir = std::filesystem::temp_directory_path() / ("recorder_canvas_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::printf("recorder_canvas_bench: a 1280x720 30 fps movie on a layer, %.0f s recorded per run (load %s)\n",
                kRecordSeconds, bench::loadAverage().c_str());
    std::printf(
        "rendered: frames \"Main Output\" published, before and during the recording; recorded: frames the\n"
        "recorder handed over and those read back from the movie; differ: frames whose index moves on from\n"
        "the one before's (the first counts); held / short / skipped / back: see above; r_frame_rate and whether\n"
        "the times are on the canvas's frame grid; dropped: by the canvas (late), the read-back and the exporter\n");
    std::printf("%-6s %-6s %8s %9s %9s %9s %9s %9s %6s %6s %8s %5s %8s %9s %17s %9s  %s\n", "movie", "codec", "canvas",
                "rendered", "rendered", "handed", "recorded", "differ", "held", "short", "skipped", "back", "r_frame",
                "times", "dropped", "goal", "status");
    std::printf("%-6s %-6s %8s %9s %9s %9s %9s %9s %6s %6s %8s %5s %8s %9s %17s %9s\n", "", "", "rate", "before",
                "during", "", "in file", "", "", "", "", "", "_rate", "", "cnv / rb / exp", "");
    bool allMet = true;
    for (const std::string& source : sources) {
        const std::string movie = (dir / ("moving-" + source + ".mov")).string();
        const std::string encoder =
            source == "mjpeg" ? "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p" : "-c:v libx264 -preset veryfast -g 30";
        if (!framecodes::makeMovie(movie, 1280, 720, 30, 30, encoder)) {
            std::fprintf(stderr, "recorder_canvas_bench: ffmpeg could not make the %s movie\n", source.c_str());
            return 1;
        }
        for (const std::string& codec : codecs) {
            std::vector<double> held, shortRuns, skipped, back;
            for (int r = 0; r < runs; ++r) {
                const std::string home = (dir / ("home-" + source + "-" + codec + "-" + std::to_string(r))).string();
                std::filesystem::create_directories(home);
                const Result res = launch(home, movie, codec);
                if (!res.ok) {
                    std::printf("%-6s %-6s the run failed\n", source.c_str(), codec.c_str());
                    allMet = false;
                    continue;
                }
                const double want = res.recordFPS * res.seconds;
                const long perFrame = std::max(1L, std::lround(res.recordFPS / 30));
                // The first frame has none before it: it counts as differing.
                const long differ = res.differ + 1;
                const bool met = std::abs(double(differ * perFrame) - want) <= kGoalFraction * want && res.regular &&
                                 res.held == 0 && res.backwards == 0 &&
                                 res.shortRuns + res.skipped <= res.canvasDrops + res.readbackDrops + res.queueDrops;
                allMet = allMet && met;
                held.push_back(double(res.held));
                shortRuns.push_back(double(res.shortRuns));
                skipped.push_back(double(res.skipped));
                back.push_back(double(res.backwards));
                char goal[32];
                std::snprintf(goal, sizeof goal, "%.0f+-5%%", want / double(perFrame));
                char drops[48];
                std::snprintf(drops, sizeof drops, "%ld / %ld / %ld", res.canvasDrops, res.readbackDrops,
                              res.queueDrops);
                std::printf(
                    "%-6s %-6s %5.1ffps %9ld %9ld %9ld %9ld %9ld %6ld %6ld %8ld %5ld %8s %9s %17s %9s  %s (%s)\n",
                    source.c_str(), codec.c_str(), res.canvasFPS, res.renderedBefore, res.rendered, res.handed,
                    res.inFile, differ, res.held, res.shortRuns, res.skipped, res.backwards, res.frameRate,
                    res.regular ? "regular" : "irregular", drops, goal, met ? "met" : "missed", res.status);
                std::fflush(stdout);
            }
            std::printf("%-6s %-6s median / worst of %d:", source.c_str(), codec.c_str(), runs);
            printSpread("held", held);
            printSpread("short", shortRuns);
            printSpread("skipped", skipped);
            printSpread("back", back);
            std::printf("  (goal 0 each)\n");
        }
    }
    std::filesystem::remove_all(dir);
    return allMet ? 0 : 1;
}
