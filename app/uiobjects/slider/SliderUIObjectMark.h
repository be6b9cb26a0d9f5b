#pragma once
// A cue point of a slider at a fixed display-range value, with a boolean trigger receiver of
// its own (a pad that jumps the slider to the mark, and to which the slider echoes whether the
// mark is the current one) and one sprite per view of the slider. Holds its slider weakly.
// The receiver is made on first use (nodeReceiver, or a snapshot that sets it): until then the
// mark stores, loads and echoes as one with a fresh receiver does.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/uiobjects/base/UIObjectViewProtocol.h"

class SliderUIObject;

class SliderUIObjectMark : public Object, public BoolReceiverDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    // nullptr (and a log line) for no slider.
    static Ref<SliderUIObjectMark> createWithSlider(const Ref<SliderUIObject>& slider, double value);
    // A mark at 0 whose receiver does not echo.
    static Ref<SliderUIObjectMark> createWithSlider(const Ref<SliderUIObject>& slider);

    void prepareToBeDeleted() override;
    bool deleted() const { return objectDeleted(); }

    Value createSnapshot() const;
    void loadSnapshot(const Value& snap);
    void addSnapshotToArray(Value& array) const;

    double markValue() const { return value_.load(); }
    void setMarkValue(double value) { setMarkValueAndOutput(value, true); }
    void setMarkValueAndOutput(double value, bool output);
    // -1, 0 or 1 (ascending, same, descending); a deleted mark or a missing other sorts first.
    int markValueCompare(const SliderUIObjectMark* other) const;
    // The receiver, made now if it is not yet (nullptr once the mark is deleted).
    Ref<BoolNodeReceiver> nodeReceiver() const;
    // The receiver if it is made, else nullptr: an unmade one has no source, echoes nothing and
    // is not inspected.
    Ref<BoolNodeReceiver> madeReceiver() const;
    void setUIItemDescription(const std::string& description);

    // Sprites.
    void createSpriteForView(const Ref<UIObjectViewProtocol>& view);
    void destroySpriteForView(const UIObjectViewProtocol* view);
    void destroySprites();
    size_t spriteCount() const;
    bool spriteLockedForView(const UIObjectViewProtocol* view) const;
    void lock();
    void unlock();

    // BoolReceiverDelegateProtocol
    bool boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const std::string& path) override;
    void boolReceiverEnableFlagChanged(BoolNodeReceiver*) override;
    void boolReceiverValueReceived(BoolNodeReceiver*, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver*) override;
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver*) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override;
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override;

protected:
    SliderUIObjectMark() = default;

private:
    static Ref<SliderUIObjectMark> initWithSlider(const Ref<SliderUIObject>& slider, double value, bool echo,
                                                  const char* method);
    void jump();

    struct Sprite {
        WeakRef<UIObjectViewProtocol> view;
        const UIObjectViewProtocol* identity;
        bool locked;
    };

    // The slider, or nullptr once it or the mark is gone (read by receive threads).
    Ref<SliderUIObject> slider() const;

    mutable std::mutex sliderLock_;
    WeakRef<SliderUIObject> slider_;
    mutable std::mutex receiverLock_;
    mutable Ref<BoolNodeReceiver> receiver_;
    bool echo_ = true;         // whether the receiver, once made, may echo
    std::string description_;  // the receiver's description, for when it is made
    std::atomic<double> value_{0};
    mutable std::mutex spriteLock_;
    std::vector<Sprite> sprites_;
};
