// Time from a click on a clip in a media bin to its first frame in "Main Output", on the canvas
// rendering at 60 frames a second by its own clock. Each round clicks the other of two movies of
// one codec (red, then green), so every click changes the picture; "Main Output" is read back
// about once a millisecond. Prints the median and worst times against their goals: at most two
// frames at 60 fps (33 ms) for Hap, at most 100 ms for H.264.
//
//   first_frame_bench [--rounds=N] [--width=W] [--height=H]   (1920 x 1080 unless given)

#include <unistd.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXFileClip.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "app/render/canvas/Canvas.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/render/layers/Layer.h"
#include "app/render/taps/KXTapReceive.h"
#include "bench/BenchSupport.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"
#include "platform/ui/Application.h"
#include "platform/uitoolbox/KXSprite.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
struct Codec {
    const char* name;
    const char* extension;
    const char* args;
    double goalMs;
};

// The middle pixel of "Main Output" (RGB), or -1 before the canvas has drawn. Only that pixel is
// read, so a large canvas is polled as often as a small one.
long mainOutputMiddle() {
    Ref<KXBuffer> buffer = Canvas::mainCanvas()->sTap()->allocAndSafelyGetBuffer();
    if (!buffer) return -1;
    static Ref<gl::Context> context = gl::Context::create(Canvas::sharedContext());
    gl::ContextLock lock(context);
    static GLuint fbo = 0;
    if (!fbo) glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, buffer->target(), buffer->name(), 0);
    uint8_t p[4] = {0, 0, 0, 0};
    const gfx::Rect src = buffer->srcRect();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(GLint(src.midX()), GLint(src.midY()), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, buffer->target(), 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return long(p[0]) << 16 | long(p[1]) << 8 | long(p[2]);
}

bool near(long rgb, long expected) {
    if (rgb < 0) return false;
    for (int shift : {16, 8, 0})
        if (std::abs(int((rgb >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 40) return false;
    return true;
}

// The grid's sprite of that cell (nullptr when it has none).
Ref<KXSprite> cellSprite(MediaBrowserTriggerView& grid, long cell) {
    grid.resizeView();
    for (const Ref<KXSprite>& s : grid.spriteManager()->spriteArray()->lockCreateArrayCopy())
        if (s->userInfo().toInt(-1) == cell) return s;
    return nullptr;
}

void click(const Ref<KXSprite>& sprite) {
    const gfx::Point p{sprite->rect().midX(), sprite->rect().midY()};
    sprite->receivedEvent(kKXSpriteMouseDown, p, 0);
    sprite->receivedEvent(kKXSpriteMouseUp, p, 0);
}

// Drains the main queue and reads "Main Output" until it shows the colour; the seconds taken,
// or a negative number after the timeout.
double untilShown(long rgb, std::chrono::steady_clock::time_point since, double timeout = 5) {
    for (;;) {
        dispatch::drainMainQueue();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
        if (near(mainOutputMiddle(), rgb)) return elapsed;
        if (elapsed > timeout) return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}
}  // namespace

int main(int argc, char** argv) {
    int rounds = 20, width = 1920, height = 1080;
    if (!bench::readOptions(argc, argv,
                            {{"--rounds=", &rounds, 1}, {"--width=", &width, 16}, {"--height=", &height, 16}},
                            "first_frame_bench [--rounds=N] [--width=W] [--height=H]"))
        return 2;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // A home of its own, so the user's settings and libraries stay untouched.
    char home[] = "/tmp/first-frame-bench-XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("JEXO_HOME", home, 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int uiArgc = 1;
    // Kept for the process: tearing Qt's application down in static destruction crashes.
    static auto* app = new Ref<ui::Application>(ui::Application::initialize(uiArgc, argv));
    (void)app;

    const Codec codecs[] = {{"Hap", "mov", "-c:v hap -format hap", 1000.0 * 2 / 60},
                            {"H.264", "mp4", "-c:v libx264 -pix_fmt yuv420p -preset fast", 100}};
    const long colours[] = {0xFF0000, 0x00FF00};
    std::vector<std::string> movies;
    for (const Codec& codec : codecs)
        for (const char* colour : {"red", "lime"}) {
            const std::string path = std::string(home) + "/" + colour + "-" + codec.name + "." + codec.extension;
            const std::string command = "ffmpeg -v error -y -f lavfi -i color=c=" + std::string(colour) + ":s=" + size +
                                        ":r=60:d=10 " + codec.args + " '" + path + "'";
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "ffmpeg could not write %s\n", path.c_str());
                return 1;
            }
            movies.push_back(path);
        }

    UserDefaults::standard().setObject("displayDrivenRenderer", false);
    Canvas::initialize();
    Ref<Canvas> canvas = Canvas::mainCanvas();
    if (!canvas || !Canvas::bufferPool()) {
        std::fprintf(stderr, "no canvas (GL through surfaceless EGL is needed)\n");
        return 1;
    }
    canvas->setCanvasSize({double(width), double(height)});
    canvas->setRenderRate(60);
    canvas->loadDisplayArray({});  // no displays: the canvas's own thread renders
    FilePlayer::installLayerPlayerMaker();
    Ref<Layer> layer = Layer::create();
    LayerSrcController::filePlayerMaker.reset();
    layer->setLayerName("Bench Layer");
    layer->setLayerSize(canvas->canvasSize());
    canvas->insertLayers({layer}, 0, nullptr);

    Ref<KXPageController> pages = KXPageController::defaultController();
    pages->removeAllPages();
    std::vector<Ref<KXFile>> clips;
    for (const std::string& movie : movies)
        clips.push_back(KXFileClip::createFileClipWithFile(KXFileManager::fileAtPath(movie), nullptr));
    pages->firstPage()->insertClips(clips, 0);
    Ref<ProjPlugins> list = ProjPlugins::make();
    Ref<MediaBrowser> bin = MediaBrowser::create();
    list->pluginArray()->lockAddObject(bin);
    dispatch::drainMainQueue();
    KXFileManager::defaultManager()->waitUntilIdle();
    Ref<MediaBrowserTriggerView> grid = bin->triggerView();
    if (!grid) return 1;
    grid->setFrame(gfx::Rect(0, 0, 400, 300));
    grid->reloadData();

    int status = 0;
    for (size_t c = 0; c < std::size(codecs); ++c) {
        std::vector<double> millis;
        for (int r = 0; r < rounds + 1; ++r) {
            const size_t which = size_t(r % 2);
            Ref<KXSprite> cell = cellSprite(*grid, long(c * 2 + which));
            if (!cell) {
                std::fprintf(stderr, "no cell for %s\n", movies[c * 2 + which].c_str());
                return 1;
            }
            const auto t = std::chrono::steady_clock::now();
            click(cell);
            const double seconds = untilShown(colours[which], t);
            if (seconds < 0) {
                std::fprintf(stderr, "%s: no frame of %s within 5 s\n", codecs[c].name, movies[c * 2 + which].c_str());
                status = 1;
                break;
            }
            // The first click of a codec opens its decoder for the first time: not counted.
            if (r > 0) millis.push_back(1000 * seconds);
            // The movie plays on a while before the next click.
            untilShown(colours[which], std::chrono::steady_clock::now(), 0.2);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        if (millis.empty()) continue;
        const double worst = bench::quantile(millis, 1.0);
        std::printf(
            "%s %s: click to first frame in Main Output: median %.1f ms, worst %.1f ms over %zu clicks "
            "(goal: worst <= %.0f ms: %s)\n",
            codecs[c].name, size.c_str(), bench::quantile(millis, 0.5), worst, millis.size(), codecs[c].goalMs,
            worst <= codecs[c].goalMs ? "met" : "missed");
    }
    list->deleteAllPlugins();
    KXFileManager::defaultManager()->waitUntilIdle();
    canvas->canvasRenderThread()->pause();
    canvas->deleteAllLayers();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return status;
}
