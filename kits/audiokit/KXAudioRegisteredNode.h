#pragma once
// What input and output nodes share: a type, a name unique within their registry, the device
// identifiers, and a lock-free connection list. Each subclass keeps its own registry (Registry
// below), sorted by type, lowest first; changes post the subclass's notification.

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "kits/audiokit/KXAudioConnection.h"
#include "kits/audiokit/KXAudioNode.h"
#include "kits/audiokit/KXAudioSnapshotList.h"
#include "platform/foundation/NotificationCenter.h"

class KXAudioRegisteredNode : public KXAudioNode {
public:
    int64_t type() const { return type_; }
    std::string name() const;
    std::string UIDString() const;
    void setUIDString(const std::string& uid);
    uint32_t audioDeviceID() const { return deviceID_.load(); }
    void setAudioDeviceID(uint32_t id) { deviceID_.store(id); }
    size_t connectionCount() const { return connections_.count(); }
    std::vector<Ref<KXAudioConnection>> connections() const;
    // -1 when the other's type is greater, 1 when smaller or absent, 0 when equal.
    int audioStreamTypeCompare(const Ref<KXAudioRegisteredNode>& other) const;

    // A registry of one node class.
    class Registry {
    public:
        explicit Registry(const char* notification) : notification_(notification) {}
        void add(const Ref<KXAudioRegisteredNode>& node);
        void remove(const KXAudioRegisteredNode* node);
        void resort();
        std::vector<Ref<KXAudioRegisteredNode>> nodes() const;
        Ref<KXAudioRegisteredNode> find(const std::function<bool(const KXAudioRegisteredNode&)>& match) const;
        std::vector<Ref<KXAudioRegisteredNode>> matchingType(int64_t mask) const;
        void post(const Ref<Object>& object) const;

    private:
        const char* notification_;
        mutable std::mutex lock_;
        std::vector<WeakRef<KXAudioRegisteredNode>> nodes_;
    };

protected:
    KXAudioRegisteredNode() = default;
    virtual Registry& registry() const = 0;
    // Stores the name and re-sorts the registry; posts unless quiet.
    void storeName(const std::string& name);

    KXAudioSnapshotList<KXAudioConnection> connections_;
    int64_t type_ = 0;

private:
    mutable std::mutex nameLock_;
    std::string name_;
    std::string uid_;
    std::atomic<uint32_t> deviceID_{0};
};

// "%@ %d" with 2, 3, 4, ... until taken() says no.
std::string KXAudioUniqueName(const std::string& base, const std::function<bool(const std::string&)>& taken);
