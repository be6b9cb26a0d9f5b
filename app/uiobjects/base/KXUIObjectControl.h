#pragma once
// The window-system control that shows one item model (KXUIObject) inside ordinary panels:
// the base of the button, pop-up and slider controls. It holds its model weakly and passes
// the model's common operations through; lays out the background sprite and one small button
// per item preset; follows the offscreen-render contract of KXSpriteControl (the concrete
// controls give their class's render list and draw through their sprites' callbacks); turns
// itself sideways when taller than wide; is a data-source drag source and the drop target of
// data-source and OSC-send drags; and keeps the item's grid frame ("grdFrm" in snapshots).
//
// The model reaches the control through the control's view link (viewLink(), the object in
// the model's view list): model->addView(control->viewLink()) shows the model. Every link
// answer reads atomics or what the main thread recorded, so receiver threads may ask it.
//
// The class also carries keyPressed, the application-wide key input: every key press and
// release becomes a boolean message below /Key of the main address space.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/ground/FormatSupplier.h"
#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "app/foundation/ground/UIItemDescriptionProtocol.h"
#include "app/uiobjects/base/KXUIObject.h"
#include "platform/foundation/Hook.h"
#include "platform/uitoolbox/KXSprite.h"
#include "platform/uitoolbox/KXSpriteControl.h"

class KXUIObjectControl;

// The control as its model sees it. Concrete controls whose model asks more of its views
// derive their own link from this one (and the model's view protocol) in makeViewLink.
class KXUIObjectControlLink : public UIObjectViewProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<KXUIObjectControlLink> make(const Ref<KXUIObjectControl>& control);
    Ref<KXUIObjectControl> control() const { return control_.lock(); }

    Ref<KXUIObject> myObject() const override;
    void setMyObject(const Ref<KXUIObject>& object) override;
    void setSpritesNeedUpdate() override;
    void setNeedsRender() override;
    bool drawsInGL() const override;
    bool mouseIsDown() const override;
    uint64_t mouseDownModifierFlags() const override;
    bool envHandleInUse() const override;
    bool hasWindow() const override;
    gfx::Rect visibleRect() const override;
    double boundsWidth() const override;

protected:
    KXUIObjectControlLink() = default;
    void setControl(const Ref<KXUIObjectControl>& control) { control_ = control; }

private:
    WeakRef<KXUIObjectControl> control_;
};

// The pasteboard types a control reads and writes.
inline constexpr const char* kKXDataSourceDragType = "com.tallok.DataSourceDrag";
inline constexpr const char* kKXOSCSendDragValueType = "com.tallok.OSCSendDrag_Value";

class KXUIObjectControl : public KXSpriteControl,
                          public KXSnapshotProtocol,
                          public UIItemDescriptionProtocol,
                          public FormatSupplierConsumer {
public:
    // A control of class T (a subclass) with its frame, set up.
    template <class T = KXUIObjectControl>
    static Ref<T> makeControl(const gfx::Rect& frame) {
        return KXSpriteView::makeView<T>(frame);
    }

    void generalInit() override;
    void prepareToBeDeleted() override;
    std::string description() const override;

    // ---- model link
    const Ref<KXUIObjectControlLink>& viewLink() const { return link_; }
    Ref<KXUIObject> myObject() const;
    // The model as its concrete class (nullptr for another class or none): the way to reach
    // every model operation the control does not pass through itself.
    template <class M>
    Ref<M> model() const {
        return deleted() ? nullptr : std::dynamic_pointer_cast<M>(myObject());
    }
    // Called by the model's addView and removeView; also on a torn-down control.
    virtual void setMyObject(const Ref<KXUIObject>& object);
    // Makes this control show the model (nullptr: none).
    void showModel(const Ref<KXUIObject>& object);

    // ---- operations passed to the model (no model: nothing, NO, 0, nil or YES for defaultState)
    void bang();
    void setEnabled(bool flag);
    bool enabled() const;
    void setKey(const std::string& key);
    std::string key() const;
    void setTriggerOnMain(bool flag);
    bool triggerOnMain() const;
    void setParameterIndex(int32_t index);
    int32_t parameterIndex() const;
    void setUIItemDescription(const std::string& description) override;
    std::string uiItemDescription() const override;
    void setLastPublishedOSCQMsg(const Ref<Object>& msg);
    Ref<Object> lastPublishedOSCQMsg() const;
    void setDelegate(const Ref<Object>& delegate);
    Ref<Object> delegate() const;
    bool ignoreReceiversIfNotVisible() const;
    Ref<MutLockArray<KXNodeReceiver>> receiverArray() const;
    bool allowPresets() const;
    Value getRelevantColorDict() const;
    bool defaultState() const;
    void resetToDefault();
    void resetToDefaultAndOutput(bool output);
    void inspecteSenderAtIndex(int64_t index);
    void inspectPresetAtIndex(int64_t index);
    void setDSDragSourceSnapshot(const Value& snap, const std::string& key);
    void clearDSDragSourceSnapshotsDict();
    void dataSourceDropHappened(const Value& dict);
    void oscSendDropHappened(const Value& dict);
    // The dictionary of an OSC-send drag the item can take: a known server, the first value of
    // a node with fewer than two values, of a type among the item's sender types.
    static std::optional<Value> acceptableOSCSendDrop(const ui::Pasteboard& pb, const KXUIObject& item);
    // In hardware-learn mode a press on an inspected item shows its inspector's receive page
    // (presetRow -1) or, for a preset button, its presets page with that preset's row (main
    // thread; installed by the shell with the item inspectors).
    static Hook<void(const Ref<KXUIObject>& item, long presetRow)> learnFollowUp;
    static void followLearn(const Ref<KXUIObject>& item, long presetRow);

    // ---- geometry and grid
    void setGridFrame(const gfx::Rect& r);
    gfx::Rect gridFrame() const;
    static gfx::Size minGridSize() { return {4, 1}; }
    static gfx::Size initialGridSize() { return {8, 2}; }
    bool preventClickInspect() const { return preventClickInspect_.load(); }
    void setPreventClickInspect(bool flag) { preventClickInspect_.store(flag); }
    Ref<KXSprite> bgSprite() const;
    // The preset buttons, in preset order (one per preset of the model).
    std::vector<Ref<KXSprite>> presetSprites() const;
    Ref<KXSprite> presetSpriteFor(const KXUIObjectPreset* preset) const;

    // ---- drawing
    void setClearColor(const ui::Color& c);
    void viewDidMoveToSuperview() override;
    void formatSupplierMayHaveChanged() override;
    void updateSprites() override;
    virtual void updateBGAndPresetSprites();
    // Sprite callbacks (empty here but for the preset action; the concrete controls fill them).
    virtual void drawBgSprite(const Ref<KXSprite>& sprite) {}
    virtual void actionBgSprite(const Ref<KXSprite>& sprite) {}
    virtual void drawPresetSprite(const Ref<KXSprite>& sprite) {}
    virtual void actionPresetSprite(const Ref<KXSprite>& sprite);
    // What the link answers for the slider's envelope handles.
    virtual bool envHandleInUse() const { return false; }
    // A text the control draws now, with the width it needs and the width it is given.
    struct ShownText {
        std::string text;
        double needed = 0, room = 0;
    };
    // The texts it draws (none here): what a check of clipped labels measures.
    virtual std::vector<ShownText> shownTexts() const { return {}; }

    // ---- data-source drag source
    // Starts a drag of the model's data-source snapshots (right-button drag on the background).
    void beginDataSourceDrag();
    void endDataSourceDrag();
    // The drag data: a property list of the model's data-source snapshots (empty without).
    Value::Data dataSourceDragData() const;
    // The drag pasteboard's data as data-source drag dictionary: a dictionary whose keys name
    // receiver kinds and whose values are receiver snapshots with a string "src". nullopt for
    // anything else.
    static std::optional<Value> decodeDataSourceDrag(const Value::Data& data);
    void draggingSessionWillBegin() override;
    void draggingSessionEnded(unsigned operation) override;

    // ---- drop target
    unsigned draggingEntered(const ui::DraggingInfo& info) override;
    unsigned draggingUpdated(const ui::DraggingInfo& info) override;
    void draggingExited() override;
    bool prepareForDragOperation(const ui::DraggingInfo&) override { return true; }
    bool performDragOperation(const ui::DraggingInfo&) override { return true; }
    void concludeDragOperation(const ui::DraggingInfo& info) override;
    bool targetOfDataSourceDrop() const;
    bool targetOfOSCSendDrop() const;
    // Whether drops may land: not torn down, clicks inspect, the model exists, is enabled and
    // is not the drag's own source.
    bool dropGatePasses() const;
    // The drop-target answer for pasteboard contents: a data-source drag naming the model's
    // receiver kind, or an OSC-send drag of a value the model can send.
    unsigned acceptedOperationForPasteboard(const ui::Pasteboard& pb);

    // ---- snapshots
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void loadSnapshotAndOutput(const Value& snap, bool output);
    void loadLocalSnapshot(const Value& snap);
    void loadLocalSnapshotAndOutput(const Value& snap, bool output);

    // ---- key input (main thread)
    static void keyPressed(const ui::Event& e);
    // The node path of a key event ("/Key/Return", "/Key/a", ...); the characters are escaped
    // so that every key names one node directly below /Key.
    static std::string keyPathForEvent(const ui::Event& e);
    // Leaves full screen on screen 0 when it is on there (installed by the shell).
    static Hook<void()> leaveMainScreenFullscreen;

protected:
    explicit KXUIObjectControl(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

    // The link the model holds; subclasses return their own kind of link.
    virtual Ref<KXUIObjectControlLink> makeViewLink();
    // The receiver-kind names a model's receiver class matches in a data-source drag.
    virtual bool acceptsReceiverKind(const std::string& kind) const;
    void setDropFlags(bool dataSource, bool oscSend);

private:
    // Moves the drag arrow to the pointer on every few main-loop turns while a drag runs.
    void followDragWithArrow(gfx::Point startInScreen);
    // The grid frame from the snapshot, then the model's load.
    void loadIntoModel(const Value& snap, const std::function<void(KXUIObject&)>& load);
    Ref<KXSprite> makeBgSprite();
    // The width of a preset button's label.
    double presetLabelWidth(const KXUIObjectPreset& preset);

    Ref<KXUIObjectControlLink> link_;
    mutable std::mutex modelLock_;
    WeakRef<KXUIObject> myObject_;
    std::atomic<bool> preventClickInspect_{false};
    std::atomic<bool> dragArrowRunning_{false};
    mutable std::mutex spriteLock_;  // bgSprite_, presetSprites_
    WeakRef<KXSprite> bgSprite_;
    struct PresetSprite {
        WeakRef<KXUIObjectPreset> preset;
        const KXUIObjectPreset* identity;
        Ref<KXSprite> sprite;
    };
    std::vector<PresetSprite> presetSprites_;
    struct LabelWidth {
        std::string name;
        Value font;  // the label's font attribute
        double width;
    };
    static constexpr size_t kLabelWidthsKept = 32;
    std::vector<LabelWidth> labelWidths_;  // the layout's measurements, under the layout lock
    mutable std::mutex dsDropLock_;
    bool targetOfDataSourceDrop_ = false;
    bool targetOfOSCSendDrop_ = false;
    mutable std::mutex gridLock_;
    gfx::Rect gridFrame_;
};
