/*
 * Turns changes in the library's loading queue into a small progress window. queueChanged decides
 * under lock_ whether a change opens, updates or closes the window, and acts once the lock is
 * released, because the helpers take the same non-recursive mutex. Opening, progress and the
 * delayed close are posted to the main queue and check on arrival whether they still apply:
 * progress by waitingForUpdate_, the close by waitingToClose_ and a request number. Counts and
 * flags are shared between threads under lock_.
 */
#include "app/filebrowser/FileLoadingWindow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/library/items/KXFile.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXFileTypes.h"
#include "app/library/pages/KXPageController.h"
#include "app/render/services/RenderContext.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/gfx/Context.h"

namespace {
std::mutex sharedLock;
Ref<FileLoadingWindow> sharedWindow;

// The bar: filled to value / maximum, striped while the maximum is negative (counting).
class LoadingBar : public ui::View {
    friend struct ::ObjectFactory;

public:
    double value = 0, maximum = 0;
    // A maximum of 0 leaves just the background, and a negative one draws stripes 8 wide at every
    // 16 units. Otherwise the ratio is capped at 1: 3 of 4 on a bar 340 wide fills 255, and 5 of 4
    // fills 340.
    void drawRect(const gfx::Rect&, gfx::Context& ctx) override {
        const gfx::Rect b = bounds();
        ctx.setFillColor(ui::Color::white(0.2));
        ctx.fillRect(b);
        ctx.setFillColor(ui::Color::deviceRGB(0.3, 0.55, 0.95));
        if (maximum < 0) {
            for (double x = 0; x < b.size.width; x += 16) ctx.fillRect(gfx::Rect(x, 0, 8, b.size.height));
        } else if (maximum > 0) {
            ctx.fillRect(gfx::Rect(0, 0, b.size.width * std::min(1.0, value / maximum), b.size.height));
        }
    }

protected:
    explicit LoadingBar(const gfx::Rect& frame) : View(frame) {}
};

bool isClip(const Ref<KXFile>& f) { return f->type() == kxfiletype::Clip; }
}  // namespace

Ref<FileLoadingWindow> FileLoadingWindow::shared() {
    std::lock_guard guard(sharedLock);
    if (!sharedWindow) {
        sharedWindow = makeObject<FileLoadingWindow>();
        // Runs after makeObject has returned, since the Cancel action takes a weak reference to
        // the object. Other methods use window_, bar_ and the fields without a null check, so the
        // object must not be handed out before this; holding sharedLock over both steps ensures
        // it.
        sharedWindow->makeWindow();
    }
    return sharedWindow;
}

void FileLoadingWindow::observeLoadingQueue() {
    // A second call keeps the first registration, so one change is not counted twice.
    if (queueObserver_) return;
    WeakRef<FileLoadingWindow> weak = weakSelf<FileLoadingWindow>();
    queueObserver_ = NotificationCenter::defaultCenter().addObserver(
        "KXFileManagerLoadingQueueChanged", nullptr, [weak](const Notification& n) {
            Ref<FileLoadingWindow> self = weak.lock();
            auto item = std::dynamic_pointer_cast<KXFile>(n.object);
            Ref<KXFileManager> files = KXFileManager::defaultManager();
            if (!self || !item || !files) return;
            // Posted for every item queued: a count, not a walk of the queue, so a project of
            // thousands of clips is not quadratic on the main thread.
            self->queueChanged(item, item->status(), files->loadingFileCount());
        });
}

void FileLoadingWindow::tearDown() {
    Ref<FileLoadingWindow> old;
    {
        std::lock_guard guard(sharedLock);
        // Taken out under sharedLock, cleaned up after its release. A later shared() builds a new
        // window, which does not follow the queue until observeLoadingQueue is called on it.
        old.swap(sharedWindow);
    }
    if (old) old->prepareToBeDeleted();
}

void FileLoadingWindow::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (queueObserver_) queueObserver_->invalidate();
    if (window_) window_->orderOut();
    Object::prepareToBeDeleted();
}

void FileLoadingWindow::makeWindow() {
    window_ = ui::Window::initWithContentRect(gfx::Rect(200, 200, 360, 96), ui::kTitledWindowMask);
    window_->setTitle(kWindowTitle);
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, 360, 96));
    window_->setContentView(content);
    currentField_ = ui::TextField::labelWithString("");
    currentField_->setFrame(gfx::Rect(10, 68, 340, 18));
    content->addSubview(currentField_);
    auto bar = makeObject<LoadingBar>(gfx::Rect(10, 44, 340, 14));
    bar_ = bar;
    content->addSubview(bar_);
    countField_ = ui::TextField::labelWithString("");
    countField_->setFrame(gfx::Rect(10, 12, 200, 18));
    content->addSubview(countField_);
    WeakRef<FileLoadingWindow> weak = weakSelf<FileLoadingWindow>();
    cancel_ = ui::Button::buttonWithTitle("Cancel", ui::Action([weak](Object*) {
                                              if (Ref<FileLoadingWindow> self = weak.lock()) self->cancelFileLoading();
                                          }));
    cancel_->setFrame(gfx::Rect(270, 8, 80, 26));
    content->addSubview(cancel_);
}

// Skips add up: after two calls, two load starts that would have opened the window pass without
// it. While a skip is outstanding, queued clips are not counted either. close() drops the skips
// that are left.
void FileLoadingWindow::skipNextLoadingWindow() {
    std::lock_guard guard(lock_);
    ++pauseCount_;
}

void FileLoadingWindow::resumeLoadingWindow() {
    std::lock_guard guard(lock_);
    --pauseCount_;
}

int FileLoadingWindow::pausedLoads() const {
    std::lock_guard guard(lock_);
    return pauseCount_;
}

bool FileLoadingWindow::loadingInProgress() const {
    std::lock_guard guard(lock_);
    return loadingInProgress_;
}
bool FileLoadingWindow::waitingToClose() const {
    std::lock_guard guard(lock_);
    return waitingToClose_;
}
int FileLoadingWindow::loadingCount() const {
    std::lock_guard guard(lock_);
    return loadingCount_;
}
int FileLoadingWindow::loadedCount() const {
    std::lock_guard guard(lock_);
    return loadedCount_;
}
double FileLoadingWindow::progress() const {
    std::lock_guard guard(lock_);
    return barValue_;
}
double FileLoadingWindow::progressMaximum() const {
    std::lock_guard guard(lock_);
    return barMaximum_;
}

// The numbers are kept twice: under lock_ for progress() and progressMaximum(), and in the view,
// where drawRect reads them without a lock. Call it on the main thread and without holding lock_.
void FileLoadingWindow::setBar(double value, double maximum) {
    {
        std::lock_guard guard(lock_);
        barValue_ = value;
        barMaximum_ = maximum;
    }
    auto bar = std::static_pointer_cast<LoadingBar>(bar_);
    bar->value = value;
    bar->maximum = maximum;
    bar->setNeedsDisplay();
}

// Leaves loadingInProgress_ as it is, so the first disk-based item that starts to load can still
// go through open(), which resets the counts and the bar.
void FileLoadingWindow::openForProjectLoad(const std::string& projectPath) {
    if (RenderContext::willFullscreenHideAModal()) return;
    {
        std::lock_guard guard(lock_);
        loadingCount_ = loadedCount_ = 0;
    }
    const std::string name = std::filesystem::path(projectPath).filename().string();
    // The file name keeps its extension. A path ending in a slash has an empty file name and gets
    // the plain title.
    currentField_->setStringValue(name.empty() ? "Opening Project..." : "Opening Project " + name);
    countField_->setStringValue("Counting Files...");
    setBar(0, -1);
    window_->orderFront();
}

void FileLoadingWindow::open() {
    // Tested before anything changes, so a refused call leaves counts, flags and bar alone.
    if (RenderContext::willFullscreenHideAModal()) return;
    {
        std::lock_guard guard(lock_);
        loadingCount_ = loadedCount_ = 0;
        loadingInProgress_ = true;
    }
    setBar(0, 0);
    window_->orderFront();
}

void FileLoadingWindow::close() {
    {
        std::lock_guard guard(lock_);
        // With waitingForUpdate_ cleared, a showProgress still waiting in the main queue returns
        // without painting.
        waitingForUpdate_ = loadingInProgress_ = false;
        pauseCount_ = 0;
    }
    window_->orderOut();
    setBar(0, 0);
}

void FileLoadingWindow::cancelFileLoading() {
    {
        std::lock_guard guard(lock_);
        waitingToClose_ = false;
        // The new number and the cleared flag both make a delayed close that is already on its way
        // return without effect.
        ++closeRequest_;
    }
    if (Ref<KXFileManager> files = KXFileManager::defaultManager()) files->cancelLoading();
    close();
    if (Ref<KXPageController> pages = KXPageController::defaultController()) pages->finishCancelLoad();
}

// Runs on the thread that posted the change, so it touches no view: it sets flags under lock_ and
// passes the work on below. The loading count comes from the caller, and the close tests treat a
// count of 1 like 0.
void FileLoadingWindow::queueChanged(const Ref<KXFile>& item, int64_t status, size_t loading) {
    if (!item || objectDeleted()) return;
    bool doClose = false, doUpdate = false, doOpen = false;
    {
        std::lock_guard guard(lock_);
        if (item->isDeleted() || status == kxfilestatus::NotLoaded) {
            if (loadingInProgress_) {
                KXLog(item->isDeleted() ? "\t\tchanged file ref obj was being deleted during load: %s"
                                        : "\t\tchanged file ref obj is now offline during load: %s",
                      item->fileName().c_str());
                // No update is asked for here, so this change does not take back its own close.
                doClose = loading < 2;
            }
        } else if (status >= kxfilestatus::WaitingToLoad && status <= kxfilestatus::WaitingToLoadAndCache) {
            // Clips are counted when they are queued; items that are neither clips nor directories
            // are counted as loaded when they finish, further down.
            if (!item->isBuiltInFile() && pauseCount_ == 0 && isClip(item)) {
                ++loadingCount_;
                doUpdate = true;
            }
        } else if (status == kxfilestatus::Loading) {
            if (loading > 0) {
                doUpdate = true;
                if (!loadingInProgress_ && item->isDiskBased() && !item->isBuiltInFile()) {
                    if (pauseCount_ > 0) {
                        --pauseCount_;  // one skip used up
                    } else {
                        KXLog("\t\tfile %s started load", item->fileName().c_str());
                        // Set here and not left to the posted open(): another item may start
                        // before the main thread gets there, and it must neither open the window
                        // again nor use up a skip.
                        loadingInProgress_ = true;
                        loadingCount_ = loadedCount_ = 0;
                        doOpen = true;
                    }
                }
            }
        } else if (status == kxfilestatus::LoadingAndCaching) {
            doUpdate = loading > 0;
        } else if (status == kxfilestatus::Loaded || status == kxfilestatus::LoadedAndCached) {
            if (isClip(item)) {
                doUpdate = true;
            } else if (!item->isDirectory()) {
                ++loadedCount_;
                doUpdate = true;
            }
            if (loading <= 1 && loadingInProgress_) doClose = doUpdate = true;
        }
    }
    if (doOpen) {
        WeakRef<FileLoadingWindow> weak = weakSelf<FileLoadingWindow>();
        dispatch::async(dispatch::main(), [weak] {
            if (Ref<FileLoadingWindow> self = weak.lock(); self && !self->objectDeleted()) self->open();
        });
    }
    // update() takes back the close scheduled just before it. The showProgress it leads to asks
    // for the close again when at most one clip is loading, so the last count is painted before
    // the full delay runs.
    if (doClose) scheduleClose();
    if (doUpdate) update(item);
}

// Every request restarts the delay; a later update cancels it.
void FileLoadingWindow::scheduleClose() {
    uint64_t request;
    {
        std::lock_guard guard(lock_);
        waitingToClose_ = true;
        // Numbers the request so that an older timer can tell it was overtaken: if request 3 is
        // waiting and 4 is made, the timer of 3 finds closeRequest_ at 4 and returns.
        request = ++closeRequest_;
    }
    WeakRef<FileLoadingWindow> weak = weakSelf<FileLoadingWindow>();
    dispatch::after(kCloseDelay, dispatch::main(), [weak, request] {
        if (Ref<FileLoadingWindow> self = weak.lock(); self && !self->objectDeleted()) self->delayedClose(request);
    });
}

void FileLoadingWindow::delayedClose(uint64_t request) {
    {
        std::lock_guard guard(lock_);
        if (request != closeRequest_ || !waitingToClose_) return;
        waitingToClose_ = false;
    }
    close();
}

void FileLoadingWindow::update(const Ref<KXFile>& item) {
    bool queue = false;
    double wait = 0;
    {
        std::lock_guard guard(lock_);
        // Recorded even when no new paint is queued, so a paint already waiting shows the newest
        // item.
        latestName_ = item->fileName();
        latestStatus_ = item->status();
        if (loadingInProgress_ && !waitingForUpdate_) queue = waitingForUpdate_ = true;
        waitingToClose_ = false;
        const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - lastShown_).count();
        // With the last paint 0.03 s ago the next one waits 0.07 s; after 0.1 s or more it is
        // posted at once.
        wait = std::max(0.0, kProgressInterval - since);
    }
    if (!queue) return;
    // Queued even on the main thread, so that one update covers the changes made meanwhile; the
    // next one waits out the rest of the interval since the last.
    WeakRef<FileLoadingWindow> weak = weakSelf<FileLoadingWindow>();
    auto show = [weak] {
        if (Ref<FileLoadingWindow> self = weak.lock(); self && !self->objectDeleted()) self->showProgress();
    };
    if (wait > 0)
        dispatch::after(wait, dispatch::main(), show);
    else
        dispatch::async(dispatch::main(), show);
}

int FileLoadingWindow::progressShows() const {
    std::lock_guard guard(lock_);
    return progressShows_;
}

void FileLoadingWindow::showProgress() {
    Ref<KXFileManager> files = KXFileManager::defaultManager();
    // Asked before lock_ is taken, so the lock is not held during a call into the file manager.
    const size_t clipsLoading = files ? files->loadingClipCount() : 0;
    int loaded, count;
    bool close = false;
    std::string currentName;
    int64_t status;
    {
        std::lock_guard guard(lock_);
        if (!waitingForUpdate_) return;  // closed meanwhile
        waitingForUpdate_ = false;
        lastShown_ = std::chrono::steady_clock::now();
        ++progressShows_;
        currentName = latestName_;
        status = latestStatus_;
        // Raises the total when more clips are loading than were counted, and never lowers it:
        // with 3 loaded, 4 clips loading and a total of 5 it becomes 7, shown as "3 of 7". This
        // also makes up for the reset when the window opened.
        loadingCount_ = std::max(loadingCount_, loadedCount_ + int(clipsLoading));
        loaded = loadedCount_;
        count = loadingCount_;
        if (clipsLoading > 1)
            waitingToClose_ = false;
        else
            close = true;
    }
    setBar(loaded, count);
    char text[64];
    std::snprintf(text, sizeof text, "%d of %d", loaded, count);
    countField_->setStringValue(text);
    currentField_->setStringValue((status == kxfilestatus::LoadedAndCached ? "Cached: " : "Loading: ") + currentName);
    // Called after the block above, because scheduleClose locks lock_ itself.
    if (close) scheduleClose();
}
