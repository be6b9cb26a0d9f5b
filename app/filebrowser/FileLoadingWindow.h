#pragma once
// The small window that shows media loading: "N of M" items, the item loading now and a bar.
// It follows the library's loading queue ("KXFileManagerLoadingQueueChanged"): a disk-based
// item starting to load opens it, unless a caller asked to skip the next one (a preview that
// loads its own item); it closes a quarter of a second after the last change that leaves at
// most one item loading, and any later change keeps it open. Never shown while a full-screen
// output would hide it. The notifications arrive on loader threads; the window is touched on
// the main thread only.

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"

class KXFile;
namespace ui {
class Button;
class TextField;
class View;
class Window;
}  // namespace ui

class FileLoadingWindow : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kWindowTitle = "Loading Media";
    static constexpr double kCloseDelay = 0.25;
    // The progress shown changes at most this often (seconds): thousands of clips read in a burst
    // repaint the window a few times a second, not once for each turn of the main thread.
    static constexpr double kProgressInterval = 0.1;

    static Ref<FileLoadingWindow> shared();
    static void tearDown();
    void prepareToBeDeleted() override;
    // Follows the library's loading queue from now on (the shell's start-up).
    void observeLoadingQueue();

    // A caller about to load an item itself keeps the next load from opening the window.
    void skipNextLoadingWindow();
    void resumeLoadingWindow();
    int pausedLoads() const;

    // Before a project's media pages load: "Opening Project <name>", "Counting Files...".
    void openForProjectLoad(const std::string& projectPath);
    void open();
    void close();
    // The Cancel button: stops every load and closes.
    void cancelFileLoading();

    // How often the progress was shown (tests).
    int progressShows() const;

    // One change of the loading queue: the item, its status and the number of items loading.
    void queueChanged(const Ref<KXFile>& item, int64_t status, size_t loading);
    // The scheduled close: closes only when no change came since it was asked for.
    void delayedClose(uint64_t request);

    bool loadingInProgress() const;
    bool waitingToClose() const;
    int loadingCount() const;
    int loadedCount() const;
    const Ref<ui::Window>& window() const { return window_; }
    const Ref<ui::TextField>& countField() const { return countField_; }
    const Ref<ui::TextField>& currentFileField() const { return currentField_; }
    // The bar's value and maximum; a negative maximum while it only spins.
    double progress() const;
    double progressMaximum() const;

protected:
    FileLoadingWindow() = default;

private:
    void makeWindow();
    void scheduleClose();
    void update(const Ref<KXFile>& item);
    // The counts against the clips loading now, and the name of the item that changed last.
    void showProgress();
    void setBar(double value, double maximum);

    mutable std::mutex lock_;
    bool loadingInProgress_ = false, waitingForUpdate_ = false, waitingToClose_ = false;
    int pauseCount_ = 0, loadingCount_ = 0, loadedCount_ = 0;
    uint64_t closeRequest_ = 0;
    std::string latestName_;  // the item whose change came last, shown by the next progress
    int64_t latestStatus_ = 0;
    std::chrono::steady_clock::time_point lastShown_{};
    int progressShows_ = 0;
    double barValue_ = 0, barMaximum_ = 0;
    NotificationToken queueObserver_;
    Ref<ui::Window> window_;
    Ref<ui::TextField> countField_, currentField_;
    Ref<ui::View> bar_;
    Ref<ui::Button> cancel_;
};
