/*
 * Builds the main window, keeps its title and canvas preview current, and passes dropped files and
 * keys on to the application. The content view accepts a drag and hands its paths to
 * openDroppedFiles, which forwards them to the callback given at creation. The loop from
 * startPreview calls updatePreview repeatedly, and shownBuffer_ carries the last picture shown
 * from one pass to the next. The title observer and the loop refer to the window weakly, and
 * prepareToBeDeleted ends both before the base class tears down.
 */
#include "app/shell/startup/MainWindow.h"

#include "app/foundation/ground/AppServices.h"
#include "app/project/ProjectFileFormat.h"
#include "app/project/ProjectFileManager.h"
#include "app/render/services/BufferReadback.h"
#include "app/render/services/RenderContext.h"
#include "app/render/taps/KXTapSend.h"
#include "app/shell/lockscreen/LockScreenController.h"
#include "app/shell/startup/MainMenuBarView.h"
#include "platform/basics/KXThreadLoop.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TableView.h"

namespace {
// The content view: takes file drops (refused while the lock screen is up).
class MainContentView : public ui::View {
    friend struct ::ObjectFactory;

public:
    // The window is held weakly, so this view alone never keeps it alive.
    static Ref<MainContentView> initWithFrame(const gfx::Rect& frame, WeakRef<MainWindow> window) {
        auto v = makeObject<MainContentView>(frame);
        v->window_ = std::move(window);
        v->registerForDraggedTypes({ui::kPasteboardTypeFileURL});
        return v;
    }
    unsigned draggingEntered(const ui::DraggingInfo& info) override {
        if (LockScreenController::isLockScreenActive() || !info.pasteboard) return ui::kDragOperationNone;
        return info.pasteboard->readFilePaths().empty() ? ui::kDragOperationNone : ui::kDragOperationCopy;
    }
    // The lock screen may come up between the drag entering and the drop, so openDroppedFiles
    // checks it again. A window already gone refuses the drop.
    bool performDragOperation(const ui::DraggingInfo& info) override {
        Ref<MainWindow> w = window_.lock();
        return w && info.pasteboard && w->openDroppedFiles(info.pasteboard->readFilePaths());
    }

protected:
    explicit MainContentView(const gfx::Rect& frame) : ui::View(frame) {}

private:
    WeakRef<MainWindow> window_;
};
}  // namespace

Ref<MainWindow> MainWindow::initWithFrame(const gfx::Rect& frame, const Ref<ui::Menu>& mainMenu, OpenFiles openFiles) {
    auto w = makeObject<MainWindow>(frame, ui::kTitledWindowMask | ui::kClosableWindowMask |
                                               ui::kMiniaturizableWindowMask | ui::kResizableWindowMask);
    w->openFiles_ = std::move(openFiles);
    const double width = frame.size.width, height = frame.size.height;
    auto content = MainContentView::initWithFrame(gfx::Rect(0, 0, width, height), w->weakSelf<MainWindow>());
    // The y axis points up, so the bar starts at height - kHeight: were the bar 24 high in a
    // window of 600, it would start at 576 and the preview would fill 0 to 576. The flexible
    // bottom margin keeps the bar at the top when the window is resized.
    w->menuBar_ = MainMenuBarView::initWithMenu(
        gfx::Rect(0, height - MainMenuBarView::kHeight, width, MainMenuBarView::kHeight), mainMenu);
    w->menuBar_->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewMinYMargin);
    w->preview_ = ui::ImageView::initWithFrame(gfx::Rect(0, 0, width, height - MainMenuBarView::kHeight));
    w->preview_->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    w->preview_->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    w->preview_->setBackgroundColor(ui::Color::white(0.15));
    content->addSubview(w->preview_);
    content->addSubview(w->menuBar_);
    w->setContentView(content);
    // The observer below hears later changes only, so the current title is set once here.
    w->setTitle(titleForProject(ProjectFileManager::mainInstance()->title()));
    WeakRef<MainWindow> weak = w->weakSelf<MainWindow>();
    w->titleToken_ = NotificationCenter::defaultCenter().addObserver(
        ProjectFileManager::kTitleChangedNotification, nullptr, [weak](const Notification& n) {
            const std::string title = titleForProject(n.userInfo["title"].toString());
            // Only the finished string goes to the main queue. By the time the block runs the
            // window may be gone or already torn down, hence both checks.
            dispatch::asyncMainOrNow([weak, title] {
                if (Ref<MainWindow> self = weak.lock(); self && !self->objectDeleted()) self->setTitle(title);
            });
        });
    return w;
}

std::string MainWindow::titleForProject(const std::string& projectTitle) {
    if (projectTitle.empty() || projectTitle == projectfile::kUntitled) return "JEXO5";
    return projectTitle + " - JEXO5";
}

// True means the paths were handed to the callback, not that they were opened.
bool MainWindow::openDroppedFiles(const std::vector<std::string>& paths) {
    if (LockScreenController::isLockScreenActive() || paths.empty() || !openFiles_) return false;
    openFiles_(paths);
    return true;
}

bool MainWindow::updatePreview() {
    Ref<RenderContext> canvas = RenderContext::current();
    if (!canvas || !canvas->sTap()) return false;
    Ref<KXBuffer> buffer = canvas->sTap()->allocAndSafelyGetBuffer();
    // Comparing before uprightRGBA spares an unchanged canvas the conversion and the push.
    if (buffer && readback::samePicture(shownBuffer_.get(), buffer)) return false;  // shown already
    std::optional<readback::RGBAFrame> frame = readback::uprightRGBA(buffer);
    const bool pushed = frame && preview_->pushFrameRGBA(frame->width, frame->height, frame->pixels.data());
    // A failed conversion or push clears the remembered buffer, so the next pass tries the same
    // picture again instead of taking it as shown.
    shownBuffer_.set(pushed ? buffer : nullptr);
    if (pushed) previewFrames_.fetch_add(1);
    return pushed;
}

// While a loop exists a further call changes nothing, not even the rate; call stopPreview first
// for a new one. The default of 10 fps gives an interval of 0.1 s.
void MainWindow::startPreview(double fps) {
    if (previewLoop_) return;
    previewLoop_ =
        KXThreadLoop::initWithTimeInterval(1.0 / fps, weakSelf<MainWindow>(), [](MainWindow& w) { w.updatePreview(); });
    previewLoop_->start();
}

void MainWindow::stopPreview() {
    // Without a loop this does nothing. Otherwise it returns once the loop has finished, and the
    // emptied member lets startPreview create another.
    if (Ref<KXThreadLoop> loop = std::move(previewLoop_)) loop->stopAndWaitUntilDone();
    previewLoop_.reset();
}

void MainWindow::keyDown(const ui::Event& e) {
    // With no first responder the cast gives null, so the key is passed on.
    if (!dynamic_cast<ui::TableView*>(firstResponder())) appservices::keyPressed(e);
}

void MainWindow::keyUp(const ui::Event& e) {
    if (!dynamic_cast<ui::TableView*>(firstResponder())) appservices::keyPressed(e);
}

// Title updates and preview passes are ended first, so neither starts work on a window the base
// class is taking down. A repeated call returns early.
void MainWindow::prepareToBeDeleted() {
    if (objectDeleted()) return;
    titleToken_.reset();
    stopPreview();
    ui::Window::prepareToBeDeleted();
}
