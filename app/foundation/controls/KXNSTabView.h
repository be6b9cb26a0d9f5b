#pragma once
// The tab view of the panels and inspectors. Its own tabs are not drawn: one button control of
// the UI objects lies over each tab title (made at creation, never rebuilt), joined into one
// segmented bar, so tabs can be themed, described, inspected, driven from hardware through the
// button's receivers and saved: the snapshot keeps each button's snapshot under its tab's
// identifier and the view's key under "key". Selecting another tab
// tells the target (with the tab view) and asks the themed views inside the newly shown tab to
// take their colours again. Keys go to the key handler unless a table has them. Main thread,
// except bang.

#include <optional>
#include <string>
#include <vector>

#include "app/foundation/controls/ButtonColorTheme.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "app/foundation/ground/UIItemDescriptionProtocol.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Action.h"
#include "platform/ui/View.h"

class KXNSTabView;

// One tab: an identifier (the snapshot key of its button), a label and the view it shows.
class KXNSTabViewItem : public Object {
public:
    static Ref<KXNSTabViewItem> initWithIdentifier(const std::string& identifier, const std::string& label = "",
                                                   const Ref<ui::View>& view = nullptr);
    const std::string& identifier() const { return identifier_; }
    const std::string& label() const { return label_; }
    void setLabel(const std::string& label) { label_ = label; }
    const Ref<ui::View>& view() const { return view_; }
    void setView(const Ref<ui::View>& view) { view_ = view; }

protected:
    KXNSTabViewItem(std::string identifier, std::string label, Ref<ui::View> view)
        : identifier_(std::move(identifier)), label_(std::move(label)), view_(std::move(view)) {}
    friend struct ::ObjectFactory;

private:
    std::string identifier_, label_;
    Ref<ui::View> view_;
};

// What the tab view asks of the button over a tab. The button control of the UI objects answers
// it and makes the tab buttons (KXNSTabView::tabButtonMaker).
class KXTabButton {
public:
    virtual ~KXTabButton() = default;
    // The action runs with the button as sender.
    virtual void setAction(const ui::Action& action) = 0;
    virtual std::string title() const = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual void setTitle2(const std::string& title) = 0;
    // 0 momentary, 1 toggle.
    virtual void setButtonType(int64_t type) = 0;
    // 0 standalone, 1 first, 2 middle, 3 last segment of a joined row.
    virtual void setButtonDrawType(int64_t type) = 0;
    virtual void setTriggerOnMain(bool on) = 0;
    virtual void setPreventClickInspect(bool on) = 0;
    virtual void setUIItemDescription(const std::string& description) = 0;
    virtual int intValue() const = 0;
    virtual void setIntValueAndOutput(int value, bool output) = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool on) = 0;
    virtual void resetToDefaultAndOutput(bool output) = 0;
    virtual Value createSnapshot() = 0;
    virtual void loadSnapshotAndOutput(const Value& snap, bool output) = 0;
    virtual void bang() = 0;
};

class KXNSTabViewDelegate {
public:
    virtual ~KXNSTabViewDelegate() = default;
    virtual void tabViewElementChanged(KXNSTabView* tabView) {}
};

class KXNSTabView : public ui::View,
                    public KXSnapshotProtocol,
                    public UIItemDescriptionProtocol,
                    public FormatSupplierConsumer {
public:
    // Tab view types: tabs at the top, left, bottom or right (with a bezel), no tabs with a
    // bezel, a line border, or no border.
    enum Type {
        kTopTabsBezelBorder = 0,
        kLeftTabsBezelBorder,
        kBottomTabsBezelBorder,
        kRightTabsBezelBorder,
        kNoTabsBezelBorder,
        kNoTabsLineBorder,
        kNoTabsNoBorder
    };

    static Ref<KXNSTabView> initWithFrame(const gfx::Rect& frame, std::vector<Ref<KXNSTabViewItem>> items,
                                          int type = kTopTabsBezelBorder);
    void prepareToBeDeleted() override;
    void awakeFromNib();
    bool isFlipped() const override { return true; }

    // Tabs.
    const std::vector<Ref<KXNSTabViewItem>>& tabViewItems() const { return items_; }
    // A later tab gets no button.
    void addTabViewItem(const Ref<KXNSTabViewItem>& item);
    int tabViewType() const { return type_; }
    void setTabViewType(int type);
    Ref<KXNSTabViewItem> selectedTabViewItem() const;
    // -1 without a selection.
    int selectedTabViewIndex() const;
    // A copy of the selected tab's button title, or nullopt.
    std::optional<std::string> selectedTabViewTitle() const;
    // The override every selection goes through (main thread; logged and passed to the main
    // queue from elsewhere).
    void selectTabViewItem(const Ref<KXNSTabViewItem>& item);
    void selectTabViewItemAtIndex(long index);
    void selectTabViewWithTitle(const std::string& title);
    // Bit i enables the button of tab i (buttons past the 32nd stay enabled).
    void setButtonEnableMask(int mask);

    // The receiver of a change of the selected tab (called with the tab view).
    void setAction(ui::Action action);
    // The receiver of a click on the tab that is selected already (called with the tab view).
    void setReselectAction(ui::Action action) { reselectAction_ = std::move(action); }
    // Tells the target; from another thread it hops to the main thread without waiting.
    void bang();
    void setDelegate(const Ref<KXNSTabViewDelegate>& d) { delegate_ = d; }
    std::optional<std::string> key() const { return key_; }
    void setKey(const std::optional<std::string>& key) { key_ = key; }
    void setPreventClickInspect(bool on);
    std::string uiItemDescription() const override { return uiItemDescription_; }
    void setUIItemDescription(const std::string& description) override;
    void resetToDefault();
    void paramSnapUpdated();
    // One button per tab, in tab order; each is a KXTabButton.
    const Ref<MutLockArray<ui::View>>& buttonArray() const { return buttonArray_; }
    static KXTabButton* asTabButton(const Ref<ui::View>& view) { return dynamic_cast<KXTabButton*>(view.get()); }
    // Makes the button over a tab: a view that is a KXTabButton. Installed when the button
    // control's library loads; without it the tabs get no buttons.
    static Hook<Ref<ui::View>(const gfx::Rect& frame)>& tabButtonMaker();

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override { loadSnapshotAndOutput(snap, true); }
    void loadSnapshotAndOutput(const Value& snap, bool output);

    // The button machinery.
    void createButtonsForTabs();
    void pushSelectedTabStateToButtons();
    void updateButtonPositions();
    void buttonUsed(Object* sender);

    // Geometry (flipped): the title rectangle of a tab, the content area and the bezel.
    gfx::Rect titleRectForTabViewItem(const KXNSTabViewItem& item) const;
    gfx::Rect contentRect() const;
    gfx::Rect bezelFrame() const;
    static gfx::Rect buttonFrameForTitleRect(const gfx::Rect& titleRect) { return titleRect.insetBy(-7, -2); }

    // Colours: the supplier's table frame colour; the border in the button theme's stroke colour.
    void tableRedrawNotification();
    void formatSupplierMayHaveChanged() override;
    std::optional<ui::Color> frameColor() const { return frameColor_; }
    bool needsColors() const { return needsColors_; }
    Ref<ColorDict> getRelevantColorDict() const;
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    void drawBorder(gfx::Context& ctx);
    void setFrame(const gfx::Rect& frame) override;
    std::optional<gfx::Path> bezelPath() const;
    void setBezelPath(const std::optional<gfx::Path>& path);

    // Events.
    void keyDown(const ui::Event& e) override;
    void keyUp(const ui::Event& e) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event&) override {}
    void mouseUp(const ui::Event&) override {}
    bool becomeFirstResponder() override;
    bool acceptsFirstResponder() const override { return true; }
    bool acceptsFirstMouse() const { return true; }
    bool needsPanelToBecomeKey() const { return false; }
    bool deleted() const { return objectDeleted(); }

protected:
    KXNSTabView(const gfx::Rect& frame, std::vector<Ref<KXNSTabViewItem>> items, int type);
    friend struct ::ObjectFactory;
    void generalInit();
    // The platform part of a selection: the tab's view shown in the content area.
    void showSelected(long index);

private:
    std::vector<Ref<KXNSTabViewItem>> items_;
    long selected_ = kNotFound;
    int type_;
    Ref<MutLockArray<ui::View>> buttonArray_ = MutLockArray<ui::View>::make();
    std::optional<std::string> key_;
    ui::Action action_, reselectAction_;
    WeakRef<KXNSTabViewDelegate> delegate_;
    bool preventClickInspect_ = false;
    bool needsColors_ = true;
    std::optional<ui::Color> frameColor_;
    mutable std::mutex bezelLock_;
    std::optional<gfx::Path> bezelPath_;
    std::string uiItemDescription_;
    NotificationToken redrawObserver_;
};

// Index queries on tab views.
namespace tabviews {
// -1 without a selection.
int indexOfSelectedTabViewItem(const KXNSTabView& tabView);
}  // namespace tabviews
