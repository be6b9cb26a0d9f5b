#pragma once
// Plays one input node straight to one output node through a single connection, with a volume
// and an on/off switch. The nodes are chosen by strings and looked up at every change; when a
// chosen node goes away (its device was unplugged) or appears, the play-through looks again, so
// "<Default Output>" follows the default device.

#include <mutex>
#include <string>

#include "kits/audiokit/KXAudioInputNode.h"
#include "kits/audiokit/KXAudioOutputNode.h"

class KXAudioPlayThru : public Object, public KXAudioConnectionDelegateProtocol {
public:
    static Ref<KXAudioPlayThru> make();

    std::string inputNodeName() const;
    void setInputNodeByName(const std::string& uid);
    std::string outputNodeName() const;
    void setOutputNodeByName(const std::string& name);
    bool enabled() const;
    void setEnabled(bool enabled);
    double volume() const;
    void setVolume(double v);
    Ref<Object> delegate() const;
    void setDelegate(const Ref<Object>& d);
    const Ref<KXAudioConnection>& connection() const { return ioConnection_; }
    // Whether the connection is attached to both nodes.
    bool attached() const;

    void audioConnectionChanged(KXAudioConnection*) override {}
    void audioConnectionWasDisconnected(KXAudioConnection*) override {}
    void updateConnection();
    void prepareToBeDeleted() override;

protected:
    KXAudioPlayThru() = default;
    friend struct ::ObjectFactory;

private:
    mutable std::recursive_mutex propLock_;
    Ref<Object> delegate_;
    bool enabled_ = true;
    std::string inputName_, outputName_;
    Ref<KXAudioConnection> ioConnection_;
    Ref<KXAudioInputNode> source_;
    Ref<KXAudioOutputNode> destination_;
    NotificationToken inputObserver_, outputObserver_;
};
