#pragma once
// The three roles around a connection: the sender that produces into it, the target that
// consumes from it, and a delegate told when its ends change.

class KXAudioConnection;
class KXAudioBufferList;

class KXAudioConnectionSenderProtocol {
public:
    virtual ~KXAudioConnectionSenderProtocol() = default;
    virtual void audioConnectionChanged(KXAudioConnection* connection) = 0;
    virtual void audioConnectionWillBeDisconnected(KXAudioConnection* connection) = 0;
    // On the consumer's real-time thread, before a fill: a sender that produces on demand may
    // write into the buffer now. Must not block.
    virtual void audioConnectionIsReadyForMoreData(KXAudioConnection* connection, KXAudioBufferList* buffer) = 0;
};

class KXAudioConnectionTargetProtocol {
public:
    virtual ~KXAudioConnectionTargetProtocol() = default;
    virtual void audioConnectionChanged(KXAudioConnection* connection) = 0;
    virtual void audioConnectionWillBeDisconnected(KXAudioConnection* connection) = 0;
    virtual void audioConnectionReceivedAudioBuffer(KXAudioConnection* connection, KXAudioBufferList* buffer) = 0;
};

class KXAudioConnectionDelegateProtocol {
public:
    virtual ~KXAudioConnectionDelegateProtocol() = default;
    virtual void audioConnectionChanged(KXAudioConnection* connection) = 0;
    virtual void audioConnectionWasDisconnected(KXAudioConnection* connection) = 0;
};
