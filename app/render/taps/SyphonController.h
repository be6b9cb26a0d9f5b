#pragma once
// Frames other programs share become taps: the controller follows the frame-sharing server
// directory and keeps one receiver per server of another program, each publishing the server's
// frames in a tap of the shared-frame receiver type named "<program>-<server>" (made unique).
// Servers of this program ("JEXO5") get none.
//
// Threads: the directory's reports and every frame arrive on the frame-sharing thread; the
// receiver list is a locked array read from anywhere. A receiver's client is ended (and waited
// for) on that thread before its tap is torn down, and a vanished server's receiver is removed
// from the list under its lock and torn down after it was released.

#include <mutex>
#include <optional>
#include <string>

#include "app/render/taps/KXTapSend.h"
#include "platform/basics/MutLockArray.h"
#include "platform/framesharing/FrameSharing.h"

class SyphonReceiver : public Object {
    friend struct ::ObjectFactory;

public:
    // nullptr for a server of this program.
    static Ref<SyphonReceiver> initWithServerDescription(const framesharing::ServerDescription& server);
    std::string uuidString() const;
    Ref<KXTapSend> sTap() const;
    void prepareToBeDeleted() override;

protected:
    SyphonReceiver() = default;

private:
    void newFrame(const framesharing::Frame& frame);

    mutable std::mutex clientTapLock_;
    Ref<KXTapSend> sTap_;
    std::string uuidString_;
};

class SyphonController : public Object {
    friend struct ::ObjectFactory;

public:
    // Made on first use: takes the directory and makes a receiver per listed server.
    static Ref<SyphonController> mainController();
    Ref<SyphonReceiver> findReceiverWithUUIDString(const std::optional<std::string>& uuid) const;
    void deleteReceiverWithUUIDString(const std::optional<std::string>& uuid);
    std::vector<Ref<SyphonReceiver>> receivers() const { return receivers_->lockCreateArrayCopy(); }

protected:
    SyphonController() = default;

private:
    void serverAppeared(const framesharing::ServerDescription& server);
    Ref<MutLockArray<SyphonReceiver>> receivers_ = MutLockArray<SyphonReceiver>::make();
};

// Publication of taps to other programs: a ticked tap (its enableSyphon) is a server named after
// it, fed with each new frame read back on the thread that publishes the tap.
namespace syphonpublish {
void tapEnableChanged(KXTapSend& tap, bool enabled);
void publish(KXTapSend& tap, const Ref<KXBuffer>& buffer);
// Taps published now (tests).
size_t publishedCount();
}  // namespace syphonpublish
