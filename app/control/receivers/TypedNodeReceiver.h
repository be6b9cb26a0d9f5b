#pragma once
// The common body of the string and colour receivers: every value of the accepted type that
// reaches the node goes to the delegate unchanged (no threshold, latch or repeat
// suppression); values of other types are ignored. Self supplies the type and the delegate
// calls:
//   static bool accepts(const OSCValue&);  static V read(const OSCValue&);
//   static bool isPathSafe(Delegate&, Self*, const std::string&);
//   static void enableFlagChanged(Delegate&, Self*);  static void valueReceived(Delegate&, Self*, const V&);

#include <atomic>
#include <mutex>
#include <optional>

#include "app/control/receivers/KXNodeReceiver.h"
#include "platform/basics/WeakRegistry.h"

template <class Self, class Delegate, class V>
class TypedNodeReceiver : public KXNodeReceiver, public InspectableReceiverClass<Self> {
public:
    static Value createGenericSnapshot() { return Value::dictionary({{"wantsEnbl", true}, {"src", kNoSrcChosen}}); }
    // Every live receiver of the kind, held weakly.
    static const Ref<MutNRLockArray<Self>>& registry() {
        static const auto* array = weakregistry::make<Self>();
        return *array;
    }
    void prepareToBeDeleted() override {
        if (objectDeleted()) return;
        weakregistry::leave(registry(), self());
        KXNodeReceiver::prepareToBeDeleted();
    }

    Value createSnapshot() override {
        Value snap = KXNodeReceiver::createSnapshot();
        if (!snap.isNull()) snap.set("LII", listItemIndex());
        return snap;
    }
    void addSnapshotToArray(Value& array) {
        Value snap = createSnapshot();
        if (!snap.isNull()) array.push_back(std::move(snap));
    }
    void loadSnapshotAndOutput(const Value& snap, bool output) override {
        if (!snap.isDictionary()) return;
        if (snap["LII"].isNumber())
            setListItemIndex(static_cast<int32_t>(std::clamp<int64_t>(snap["LII"].toInt(), -1, INT32_MAX)));
        KXNodeReceiver::loadSnapshotAndOutput(snap, output);
    }

    bool defaultState() const override { return KXNodeReceiver::defaultState() && listItemIndex() == 0; }
    void resetToDefault() override {
        KXNodeReceiver::resetToDefault();
        listItemIndex_ = 0;
        {
            std::lock_guard lk(valueLock_);
            lastReceivedVal_.reset();
        }
        refreshInspector();
    }

    void nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>& msg) override {
        if (objectDeleted() || !msg) return;
        if (echoEnabled() && echoOutPortName().empty()) refreshEchoOutPortName();
        std::optional<V> whole;
        // A kind may read its value from the message's values together.
        if constexpr (requires { Self::readMessage(*msg); }) whole = Self::readMessage(*msg);
        const OSCValue* value = whole ? nullptr : pickValue(*msg, listItemIndex());
        if (!whole && (!value || !Self::accepts(*value))) return;
        V received = whole ? *whole : Self::read(*value);
        {
            std::lock_guard lk(valueLock_);
            lastReceivedVal_ = received;
        }
        if (auto d = delegateAs<Delegate>()) Self::valueReceived(*d, self(), received);
    }

    int32_t listItemIndex() const { return listItemIndex_.load(std::memory_order_acquire); }
    // A negative index is refused.
    void setListItemIndex(int32_t index) {
        if (objectDeleted() || index < 0) return;
        listItemIndex_ = index;
        refreshInspector();
    }
    std::optional<V> lastReceivedVal() const {
        std::lock_guard lk(valueLock_);
        return lastReceivedVal_;
    }

protected:
    explicit TypedNodeReceiver(int64_t type) { nodeType_ = type; }

    void initWithSrc(const std::string& src, bool enabled) override {
        KXNodeReceiver::initWithSrc(src, enabled);
        registry()->lockAddObject(selfRef<Self>());
    }
    void enableFlagChanged() override {
        if (auto d = delegateAs<Delegate>()) Self::enableFlagChanged(*d, self());
    }
    void echoSwitchSet() override { enableFlagChanged(); }
    bool delegateAcceptsPath(const std::string& path) override {
        auto d = delegateAs<Delegate>();
        return !d || Self::isPathSafe(*d, self(), path);
    }
    ReceiverInspectorSlot* inspectorSlot() const override {
        return &InspectableReceiverClass<Self>::inspectorInstance();
    }

private:
    Self* self() { return static_cast<Self*>(this); }
    const Self* self() const { return static_cast<const Self*>(this); }

    std::atomic<int32_t> listItemIndex_{0};
    mutable std::mutex valueLock_;
    std::optional<V> lastReceivedVal_;
};
