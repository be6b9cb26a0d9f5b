#pragma once
// The preset strip a panel shows for a local preset list: one labelled cell per preset from
// the left, split into pages when they do not fit (then "<" and ">" sit at the left end and
// the cells start right of them), the read/write toggle and "+" at the right end. A click on
// a cell triggers its preset, a click on the strip inspects the list, Shift-click toggles its
// inspection. The strip renders offscreen on the UI-item render loop like every item control.
//
// LocalPresetUIObjectControl shows a list it does not own (held weakly, like any model);
// LocalPresetControl makes and owns its list. The cell layout and the page state are made on
// the main thread (before a draw or a press) and recorded under the page lock; the render
// only draws the recorded cells, and lists ask the recorded state from any thread.

#include <mutex>
#include <vector>

#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/elements/presets/LocalPresetViewProtocol.h"
#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"

class LocalPresetUIObjectControl : public KXUIObjectControl {
public:
    // A strip of the frame showing list (held weakly, as its owner keeps it).
    static Ref<LocalPresetUIObjectControl> initWithFrame(const gfx::Rect& frame, const Ref<LocalPresetUIObject>& list);
    // A plug-in panel's strip of list along the top of content (which leaves it the top 24
    // points), following its width; nullptr without a view or a list.
    static Ref<LocalPresetUIObjectControl> stripAlongTheTopOf(const Ref<ui::View>& content,
                                                              const Ref<LocalPresetUIObject>& list);

    // The class's render list, walked by LocalPresetUIObject::_renderAllLocalPresetObjects.
    static const Ref<KXSpriteControlRenderList>& controlRenderList();
    Ref<KXSpriteControlRenderList> renderList() const override { return controlRenderList(); }
    // The layout shows and hides the page buttons.
    bool laysOutOnMainThread() const override { return true; }

    void prepareToBeDeleted() override;
    Ref<LocalPresetUIObject> list() const { return model<LocalPresetUIObject>(); }

    // Passed to the list (nothing, or empty, without one).
    void addPresetTarget(const Ref<Object>& target, const std::string& key);
    void removePresetTargetForKey(const std::string& key);
    void setPresetTypeString(const std::string& type);
    std::string presetTypeString() const;

    const Ref<ButtonUIObjectControl>& plusButtonControl() const { return plusButtonControl_; }
    const Ref<ButtonUIObjectControl>& editButtonControl() const { return editButtonControl_; }
    const Ref<ButtonUIObjectControl>& prevPageControl() const { return prevPageControl_; }
    const Ref<ButtonUIObjectControl>& nextPageControl() const { return nextPageControl_; }

    // ---- pages (any thread; what the last layout recorded)
    void prevPageButtonUsed();
    void nextPageButtonUsed();
    // Shows the page that holds the preset at that index (the last preset: the last page).
    void showPageWithPresetAtIndex(int32_t index);
    int32_t pageCount() const;
    // The page shown, from 0.
    int32_t currentPage() const;
    // The index of the first preset of each page (one page: {0}).
    std::vector<int32_t> pageFirstIndices() const;
    bool presetCellHidden(const KXUIObjectPreset* preset) const;

    // ---- view
    void setFrame(const gfx::Rect& frame) override;
    void updateBGAndPresetSprites() override;
    void mouseDown(const ui::Event& e) override;
    void drawBgSprite(const Ref<KXSprite>& sprite) override;
    void drawPresetSprite(const Ref<KXSprite>& sprite) override;
    void actionPresetSprite(const Ref<KXSprite>& sprite) override;
    void viewDidMoveToWindow() override;
    void formatSupplierMayHaveChanged() override;

protected:
    explicit LocalPresetUIObjectControl(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

    Ref<KXUIObjectControlLink> makeViewLink() override;
    void drawOffscreen(gfx::Context& ctx, const gfx::Rect& bounds) override;
    // The four button views over the list's button models, then the list shown.
    void attachList(const Ref<LocalPresetUIObject>& list);

private:
    void layOutButtons();
    void setPage(int32_t page);

    Ref<ButtonUIObjectControl> plusButtonControl_, editButtonControl_, prevPageControl_, nextPageControl_;
    NotificationToken redrawToken_;
    mutable std::mutex pageLock_;  // the three below
    int32_t pages_ = 1;
    int32_t currentPage_ = 0;
    std::vector<int32_t> pageFirstIndices_{0};
};

// The strip panels embed: it makes and owns its list.
class LocalPresetControl : public LocalPresetUIObjectControl {
public:
    static Ref<LocalPresetControl> initWithFrame(const gfx::Rect& frame);
    void prepareToBeDeleted() override;
    const Ref<LocalPresetUIObject>& localPresetUIObject() const { return ownList_; }
    Value createLocalSnapshot();

protected:
    using LocalPresetUIObjectControl::LocalPresetUIObjectControl;
    friend struct ::ObjectFactory;

private:
    Ref<LocalPresetUIObject> ownList_;
};
