#pragma once
// The application-drawn window that hosts panels as tabs: the ordered panel list (the window
// holds its panels), a tab strip along the bottom edge and the selected panel, whose content
// view fills the panel area. An open window stays alive until it is closed; closing releases
// it on the next turn of the main loop, so a call that closed it (a drop of its last tab) can
// still use it. Panels keep their place in a window in their desired index. Main thread, but
// selectController may be called from any thread (it waits for the main thread).

#include <functional>

#include "app/foundation/windows/ModularWindow.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/Value.h"

class DragTabDestView;
class DragTabViewController;
class DragTabWindowContentView;

inline constexpr const char* kDragTabWindowSelectedTabChanged = "DragTabWindowSelectedTabChanged";

class DragTabWindow : public ModularWindow {
public:
    static Ref<DragTabWindow> create();
    static Ref<DragTabWindow> createWithFrame(const gfx::Rect& frame);
    // nullptr for a snapshot without "frm" or with a frame that is not finite.
    static Ref<DragTabWindow> createWithSnapshot(const Value& snap);
    // The open drag-tab window whose frame equals the rectangle exactly.
    static Ref<DragTabWindow> findWindowMatchingFrame(const gfx::Rect& frame);
    // The windows that are open, in order of creation.
    static std::vector<Ref<DragTabWindow>> openWindows();
    // What inspectSelectedController does with the selected panel (the workspace inspector's
    // layer or plug-in list shows its owner); installed by the application.
    static Hook<void(DragTabWindow&, DragTabViewController&)> selectedControllerInspector;
    // The frame a new window of that size opens at: cascaded past the open windows
    // (windowgeom::cascadedFrame) in the largest part of the primary screen that holds it clear
    // of the menu bar, the inspector windows (InspectorChainManager::framesToKeepClear) and the
    // visible windows the user placed (the open windows and those of keepNewWindowsClearOf);
    // where no part holds it, clear of fewer of them, the oldest kept.
    static gfx::Rect cascadedFrame(gfx::Size size);
    // A window besides the drag-tab windows that new windows keep clear of while it is visible
    // and covers no whole screen (an output window); held weakly.
    static void keepNewWindowsClearOf(const Ref<ui::Window>& window);
    // Moves each open window the least that puts it and its title bar on its screen, clear of
    // the main window's menu bar: after windows came back from a project or a preset, whose
    // frames were saved on other screens or beside another main window. The visible windows of
    // keepNewWindowsClearOf then come to the front, over the windows that came back.
    static void moveOpenWindowsIntoFreeArea();

    std::string description() const override;
    void prepareToBeDeleted() override;

    Value createSnapshot();
    void loadSnapshot(const Value& snap);

    void addController(const Ref<DragTabViewController>& panel, bool resetDesiredIndices = true);
    void insertController(const Ref<DragTabViewController>& panel, long index, bool resetDesiredIndices = true);
    void removeController(const Ref<DragTabViewController>& panel, bool closeIfEmpty = true,
                          bool resetDesiredIndices = true);
    void removeAllControllers();
    void removeAllControllersAndClose();
    void selectController(const Ref<DragTabViewController>& panel);
    void inspectSelectedController();
    void _resetDesiredIndices();
    void updateMinControllerSize();
    gfx::Rect selectedControllerRect();

    const Ref<MutLockArray<DragTabViewController>>& dragTabViewControllers() const { return controllers_; }
    const Ref<DragTabDestView>& tabView() const { return tabView_; }
    Ref<DragTabViewController> selectedController() const;
    DragTabWindowContentView* dragTabContentView() const;
    bool closed() const { return closed_; }

protected:
    explicit DragTabWindow(const gfx::Rect& frame) : ModularWindow(frame) {}
    friend struct ::ObjectFactory;
    bool setUp();

private:
    void closeWindow();
    void sortByDesiredIndex();

    Ref<MutLockArray<DragTabViewController>> controllers_ = MutLockArray<DragTabViewController>::initWithCapacity(0);
    Ref<DragTabDestView> tabView_;
    mutable std::mutex selectionLock_;
    WeakRef<DragTabViewController> selectedController_;
    bool closed_ = false;
};
