#pragma once
// The main window: the main menu bar along the top and, under it, the preview of the canvas
// (the "Main Output" tap read back a few times a second). Files dropped on it are handed to the
// application delegate as open-file requests. Its title names the open project (after New,
// Open, Save and Save As alike).

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/LockedValue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"

class KXBuffer;
class KXThreadLoop;
class MainMenuBarView;
namespace ui {
class ImageView;
class Menu;
}  // namespace ui

class MainWindow : public ui::Window {
    friend struct ::ObjectFactory;

public:
    using OpenFiles = std::function<void(const std::vector<std::string>& paths)>;
    static Ref<MainWindow> initWithFrame(const gfx::Rect& frame, const Ref<ui::Menu>& mainMenu, OpenFiles openFiles);

    const Ref<MainMenuBarView>& menuBar() const { return menuBar_; }
    const Ref<ui::ImageView>& preview() const { return preview_; }
    // Starts and stops the preview's read-back thread.
    void startPreview(double fps = 10);
    void stopPreview();
    // One read-back of the canvas's tap into the preview; true when a frame was shown (a
    // picture the preview shows already is not read back again).
    bool updatePreview();
    uint64_t previewFrames() const { return previewFrames_.load(); }
    // "JEXO5" for a project never saved, else "<project> - JEXO5".
    static std::string titleForProject(const std::string& projectTitle);
    // Opens what a drop carries (the drop target's work, exposed for tests).
    bool openDroppedFiles(const std::vector<std::string>& paths);

    void prepareToBeDeleted() override;
    // Keys become key messages unless a table view has the keyboard.
    void keyDown(const ui::Event& e) override;
    void keyUp(const ui::Event& e) override;

protected:
    MainWindow(const gfx::Rect& frame, unsigned styleMask) : ui::Window(frame, styleMask) {}

private:
    Ref<MainMenuBarView> menuBar_;
    Ref<ui::ImageView> preview_;
    Ref<KXThreadLoop> previewLoop_;
    OpenFiles openFiles_;
    std::atomic<uint64_t> previewFrames_{0};
    LockedValue<Ref<KXBuffer>> shownBuffer_;  // the canvas's picture the preview shows
    NotificationToken titleToken_;
};
