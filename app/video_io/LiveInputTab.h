#pragma once
// The tab of one live input: a drag-tab panel made and owned by its input (LiveInput::controller)
// that shows in its kind's inspector in the workspace chain while it is in no window, and in a
// window of its own otherwise. While inspected it feeds the shared preview
// (AssetRefBufferViewInspector) with its input's newest frame. Its title is the input's name.
// Inspecting a tab of one kind empties the inspectors of the other kinds. Main thread, but
// previewBuffer (the render pass); madeOrTornDownOffTheMainThread counts tabs made or torn down
// elsewhere (tests keep it at 0).

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "app/assets/AssetRefBufferViewInspector.h"
#include "app/render/panels/LayerWinUIController.h"
#include "app/video_io/LiveInput.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Action.h"

class LiveInputTab : public DragTabViewController, public InspectableObjectProtocol, public BufferPreviewSource {
public:
    Ref<LiveInput> videoInput() const { return input_.lock(); }
    // The input's in-app name, or the fallback title once it is gone.
    std::string title() const;
    LiveInputKind kind() const { return kind_; }
    // The one inspector of the tab's class.
    Ref<InspectorObject> inspectorInstance() const override = 0;
    // The input's name as the title; the kind's own fields follow in refreshControls().
    void refresh();
    // The text the tab's controls describe themselves by ("Video Input '<name>'").
    virtual void setUIItemDescription(const std::string&) {}

    // Shows the tab in its kind's inspector (the other kinds' inspectors emptied first); a tab
    // in a window is not inspected.
    void inspect();
    void uninspect();
    void setInspected(bool inspected) override;
    bool inspected() const override { return inspected_.load(); }
    Ref<KXBuffer> previewBuffer() override;
    // Taken out of its window, the lists are shown afresh.
    void postCloseWindowCallback() override;
    void prepareToBeDeleted() override;

    // The inspector that shows tabs of the kind (made and registered at first use).
    static Ref<InspectorObject> inspectorOfKind(LiveInputKind kind);
    // Empties the tab inspectors of every kind but `kept` (all of them for nullopt).
    static void uninspectKindsOtherThan(std::optional<LiveInputKind> kept);
    // Each tab class names its kind's inspector once (at load).
    static void registerKindInspector(LiveInputKind kind, Ref<InspectorObject> (*getter)());
    static int madeOrTornDownOffTheMainThread();
    // The action of one of the tab's controls: `fn` runs on the main thread, at once there and
    // queued from elsewhere (a control's receiver delivers on its own thread; the actions
    // refresh the tab's views).
    template <class T>
    static ui::Action mainThreadAction(const Ref<T>& tab, void (T::*fn)()) {
        WeakRef<T> weak = tab;
        return ui::Action(tab, [weak, fn](Object*) {
            dispatch::asyncMainOrNow([weak, fn] {
                if (Ref<T> t = weak.lock()) (t.get()->*fn)();
            });
        });
    }

protected:
    LiveInputTab(const Ref<LiveInput>& input, std::string unknownTitle);
    virtual void refreshControls() {}
    // For the destructors: the outlets are let go of on the main thread (the render pass may
    // hold the last reference to a tab it previews).
    template <class... R>
    static void releaseOnMain(R&... outlets) {
        std::vector<Ref<Object>> held;
        (held.push_back(std::move(outlets)), ...);
        releaseOnMain(std::move(held));
    }
    static void releaseOnMain(std::vector<Ref<Object>> held);
    static void noteThread();

private:
    const LiveInputKind kind_;
    const WeakRef<LiveInput> input_;
    const std::string unknownTitle_;
    std::atomic<bool> inspected_{false};
};

// The inspector of one kind's tabs: named after the inspected tab; a tab in a window is refused.
class LiveInputTabInspector : public LayerWinUIControllerInspector {
public:
    void inspectThisObject(const Ref<Object>& object) override;

protected:
    LiveInputTabInspector() = default;
    friend struct ::ObjectFactory;
};

#define JEXO_LIVE_INPUT_TAB_INSPECTOR(Name) JEXO_TAB_INSPECTOR(Name, LiveInputTabInspector)
