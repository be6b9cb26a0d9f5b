#pragma once
// The application's client of one plug-in running in the FFGL helper process. Requests go out
// with increasing sequence numbers; a render waits (at most renderTimeout(), 1 s) for the
// answer with its own number, so a late answer never stands in for a later frame and a late
// load failure never ejects a newer plug-in. Three time-outs in a row drop the helper; a
// helper that ends (crash, kill) is logged, and the next request starts a new one with the
// plug-in, the size and the non-image values of before.
//
// The helper's catalogue report becomes the facade's service list (entries that do not look
// like plug-in descriptions are dropped) and is announced with
// kFFGLPluginRemoteXPCFinishedLoading on the main queue.

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "kits/glkit/ffgl/FFGLServiceProtocol.h"
#include "platform/foundation/Geometry.h"
#include "platform/ipc/ServiceProcess.h"

extern const char* const kFFGLPluginRemoteXPCFinishedLoading;

class FFGLPluginRemote : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<FFGLPluginRemote> make();

    void prepareToBeDeleted() override;

    void eject();
    void loadFileAtPath(const std::string& path, int32_t type);
    // Blocks until the answer arrives or the wait times out.
    void renderAFrame();
    void setSize(gfx::Size size);
    std::string path() const;
    gfx::Size size() const;
    void setVal(const Value& value, const std::string& key);
    void setVal(const Ref<KXBuffer>& buffer, const std::string& key);
    void addReceivedValsFromDict(const Value& dict);
    Ref<KXBuffer> allocLastReceivedBuffer();

    // Starts the helper (once there is none); false when it cannot be started or is not ours.
    bool _createConnection();
    void _killConnection();

    // For hosts and tests.
    bool isConnected() const;
    pid_t servicePid() const;
    uint64_t connTimeoutCount() const;
    // How often the helper ended without being asked to.
    uint64_t serviceFailureCount() const { return failures_.load(); }
    void setRenderTimeout(double seconds) { renderTimeout_ = seconds; }
    double renderTimeout() const { return renderTimeout_; }
    // The helper's executable (default: the frameworks folder's JEXO5FFGLHost).
    void setServiceExecutable(const std::string& path);

protected:
    FFGLPluginRemote() = default;

private:
    struct PendingVal {
        Value value;
        Ref<KXBuffer> buffer;
    };
    // Answers from the helper, on its connection's thread.
    void received(uint64_t generation, const Value& message, std::vector<ipc::UniqueFd>& fds);
    void connectionEnded(uint64_t generation);
    void serviceLoaded32BitPlugins(const Value& plugins);
    void loadFailed(int64_t seq);
    void renderedBufferString(int64_t seq, const Value& frame, std::vector<ipc::UniqueFd>& fds);
    // Starts a helper when the last one went away, and sends it the state.
    void reconnectIfNeeded();
    void restoreState();
    // With seq 0 the next sequence number is taken.
    bool send(Value message, int64_t seq = 0);
    int64_t nextSeq() { return ++seq_; }

    std::atomic<bool> deleted_{false};

    mutable std::mutex propertyLock_;
    int32_t type_ = 0;
    std::string path_;
    gfx::Size size_{320, 240};
    std::map<std::string, PendingVal> rxParamVals_;
    Value cumulativeParamVals_ = Value::dictionary();
    int64_t loadSeq_ = 0;
    std::string executable_;

    mutable std::mutex connLock_;
    Ref<ipc::ServiceProcess> process_;
    uint64_t generation_ = 0;
    bool wantsReconnect_ = false;
    uint64_t connTimeoutCount_ = 0;

    std::mutex avLock_;
    std::condition_variable avCond_;
    int64_t awaitedSeq_ = 0;
    bool renderComplete_ = false;
    Ref<KXBuffer> lastRenderedBuffer_;

    std::atomic<int64_t> seq_{0};
    std::atomic<uint64_t> failures_{0};
    std::atomic<double> renderTimeout_{1.0};
};
