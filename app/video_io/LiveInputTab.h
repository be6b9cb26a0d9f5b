#pragma once
// The base of a live input's tab: a drag-tab panel that knows its input (weakly: the input owns
// the tab), is titled after it (a fallback title once it is gone), and shows in its class's
// inspector while it is in no window. LiveInputTabInspector is that inspector: named after the
// first inspected tab, it never shows a tab that is in a window. Tabs are made and torn down on
// the main thread only (madeOrTornDownOffTheMainThread counts the faults).

#include <atomic>

#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "app/foundation/windows/DragTabViewController.h"
#include "app/foundation/windows/DragTabViewControllerInspector.h"
#include "app/video_io/LiveInput.h"

class LiveInputTab : public DragTabViewController, public InspectableObjectProtocol {
public:
    Ref<LiveInput> liveInput() const { return input_.lock(); }
    // The one inspector of the tab's class.
    Ref<InspectorObject> inspectorInstance() const override = 0;
    // The input's in-app name, or the fallback once it is gone.
    std::string title() const;
    void setInspected(bool inspected) override;
    bool inspected() const override { return inspected_.load(); }
    // Taken out of its window: the lists show it again.
    void postCloseWindowCallback() override;
    void prepareToBeDeleted() override;
    // Shows the tab in its inspector (nothing while it is in a window).
    void inspect();
    static int madeOrTornDownOffTheMainThread();

protected:
    LiveInputTab(const Ref<LiveInput>& input, std::string fallbackTitle);
    static void noteThread();

private:
    WeakRef<LiveInput> input_;
    const std::string fallback_;
    std::atomic<bool> inspected_{false};
};

class LiveInputTabInspector : public DragTabViewControllerInspector {
public:
    bool refresh() override;
    void inspectThisObject(const Ref<Object>& object) override;

protected:
    LiveInputTabInspector() = default;
    friend struct ::ObjectFactory;
};

// The one inspector of a tab class, made and registered on first use.
template <class I>
Ref<InspectorObject> sharedLiveInputTabInspector() {
    static const Ref<InspectorObject> inspector = [] {
        Ref<InspectorObject> made = I::template makeElement<I>();
        InspectorChainManager::registerInspectorObject(made);
        return made;
    }();
    return inspector;
}
