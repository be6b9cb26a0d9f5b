#pragma once
// One stored state of an item that the user recalls from a preset sprite on the item's views
// or through the preset's boolean trigger receiver. The preset holds its item weakly, owns its
// trigger and one labelled sprite per view of the item. Triggers from the receiver reach the
// item on the main thread, without waiting.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/control/ground/ReceiverInspectorHook.h"
#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/uiobjects/base/UIObjectText.h"
#include "app/uiobjects/base/UIObjectViewProtocol.h"

class KXUIObjectPreset;

// What a preset tells its item.
class KXUIObjectPresetDelegateProtocol {
public:
    virtual ~KXUIObjectPresetDelegateProtocol() = default;
    // The name, the trigger's enabled flag or its node changed.
    virtual void presetUpdated(const Ref<KXUIObjectPreset>& preset) = 0;
    virtual void presetTriggered(const Ref<KXUIObjectPreset>& preset) = 0;
};

class KXUIObjectPreset : public Object,
                         public BoolReceiverDelegateProtocol,
                         public InspectableReceiverClass<KXUIObjectPreset> {
    friend struct ::ObjectFactory;

public:
    // nullptr (and a log line) for no item.
    static Ref<KXUIObjectPreset> createWithObject(const Ref<KXUIObject>& item);

    void prepareToBeDeleted() override;

    // {"rcvr", "snap", "nam"}, each only when present.
    virtual Value createSnapshot();
    virtual void loadSnapshot(const Value& snap);

    virtual void setSnap(const Value& snap);
    Value snap() const;
    bool hasSnap() const;
    // Inspector texts of the stored snapshot; nullopt without one. The value ("Val:0.5000"),
    // the data senders (the first one's label or kind, and how many others) and the enabled
    // receivers (the first one's source and how many others).
    std::optional<std::string> valStringForInspector() const;
    std::optional<std::string> sendingStringForInspector() const;
    std::optional<std::string> receivingStringForInspector() const;
    void setPresetName(const std::string& name);
    std::string presetName() const;
    Ref<BoolNodeReceiver> nodeReceiver() const { return receiver_; }
    Ref<KXUIObject> item() const;

    // Sprites: one label per view of the item.
    void createSpriteForView(const Ref<UIObjectViewProtocol>& view);
    void destroySpriteForView(const UIObjectViewProtocol* view);
    void destroySprites();
    size_t spriteCount() const;
    // The labels' text attributes (the colouring rule of the item).
    void setSpriteFontAttributes(const Value& attribs);
    std::vector<Ref<UIObjectText>> spriteLabels() const;

    void setUIItemDescription(const std::string& description);
    bool inspected() const { return inspected_.load(); }
    virtual void setInspected(bool flag) { inspected_.store(flag); }
    // Inspection through the preset's class: a kind may show itself in more inspectors.
    virtual void inspectThroughClass() { inspectorInstance().inspectThisObject(shared_from_this()); }
    virtual void uninspectThroughClass() { inspectorInstance().uninspectThisObject(this); }

    // A data-source drop on the preset's sprite: its "BoolNodeReceiver" entry.
    void dataSourceDropHappened(const Value& dict);

    // BoolReceiverDelegateProtocol
    // The item's own rule: a trigger may not bind where the item's receivers may not (its
    // delegate's feedback-loop guard).
    bool boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const std::string& path) override;
    void boolReceiverEnableFlagChanged(BoolNodeReceiver*) override;
    void boolReceiverValueReceived(BoolNodeReceiver*, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver*) override;
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override;
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override;

protected:
    KXUIObjectPreset() = default;
    virtual void initWithObject(const Ref<KXUIObject>& item);
    // A preset of kind T for the item; nullptr (and the log line) for no item.
    template <class T>
    static Ref<T> makePreset(const Ref<KXUIObject>& item) {
        if (!item) {
            logMissingItem();
            return nullptr;
        }
        auto preset = makeObject<T>();
        static_cast<KXUIObjectPreset&>(*preset).initWithObject(item);
        return preset;
    }
    static void logMissingItem();
    void tellItemUpdated();
    void triggerOnMain();

private:
    struct Sprite {
        WeakRef<UIObjectViewProtocol> view;
        const UIObjectViewProtocol* identity;
        Ref<UIObjectText> label;
    };

    mutable std::mutex itemLock_;
    WeakRef<KXUIObject> item_;
    Ref<BoolNodeReceiver> receiver_;
    mutable std::mutex lock_;  // the fields below
    Value snap_;
    std::string name_;
    std::string itemDescription_;
    std::vector<Sprite> sprites_;
    std::atomic<bool> inspected_{false};
};
