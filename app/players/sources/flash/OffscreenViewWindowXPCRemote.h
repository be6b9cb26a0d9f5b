#pragma once
// The application's side of the link to the out-of-process renderer: it starts the service,
// tells it what to host and at what size, remembers the file and every on/off, number and text
// value it sent, and replays them when the link is rebuilt. Frames arrive as shared memory and
// become GPU buffers of the global pool; a frame request is answered one request later.
//
// A link that ends is rebuilt after a back-off (reconnectBaseDelay, doubled after each failure)
// and given up after kMaxReconnects consecutive failures; a link that stayed up for
// kStableLinkSeconds counts as a success. Three locks, never nested: connLock_ (the link),
// flashLock_ (file, size, values, list), bufferLock_ (frames). Messages are sent outside
// flashLock_. Answers and the link's end run on the connection's reader thread.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "platform/bufferpool/KXBuffer.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/Connection.h"

class OffscreenViewWindowXPCRemote : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr int kMaxReconnects = 5;
    static constexpr double kStableLinkSeconds = 10;
    static constexpr double kParameterWaitSeconds = 3;

    // A started service: its connection (not resumed) and what keeps the service alive.
    struct Link {
        Ref<ipc::Connection> connection;
        Ref<Object> owner;
    };
    // Starts the service of that name; the default launches the helper of the frameworks folder.
    using Connector = std::function<Link(const std::string& serviceName)>;
    static void setConnector(Connector connector);

    // nullptr without a service name. Connects at once.
    static Ref<OffscreenViewWindowXPCRemote> createWithContentMode(int64_t contentMode, const std::string& serviceName,
                                                                   gfx::Size size = {80, 60});
    static Ref<OffscreenViewWindowXPCRemote> initWithContentMode(int64_t contentMode, const std::string& serviceName,
                                                                 const Ref<Object>& delegate, int64_t uploadMode,
                                                                 gfx::Size size = {80, 60});

    void prepareToBeDeleted() override;
    ~OffscreenViewWindowXPCRemote() override;

    gfx::Size size() const;
    void setSize(gfx::Size size);
    // Content mode 2 only. An empty path asks for no file.
    void useFlashFile(const std::string& path);
    // The loaded file's parameters; asked of the service when not yet known, waiting up to
    // kParameterWaitSeconds (null on time-out).
    Value getFlashParameterArray();
    void setEventForFlashParam(int32_t index);
    void setFlashParamFloatVal(int32_t index, double value);
    void setFlashParamBoolVal(int32_t index, bool value);
    void setFlashParamStringVal(int32_t index, const std::string& value);
    // index (decimal string) → value; held back while a file loads and sent when it has.
    void pushValsToFlashView(const Value& values);
    Value attribDictForParam(int64_t index) const;
    // Asks for a frame and answers the latest one received (nullptr before the first).
    Ref<KXBuffer> allocAndSafelyGetBuffer();

    void establishConnection();
    void killConnection();
    bool connEstablished() const;
    std::string serviceName() const;
    int64_t contentMode() const { return contentMode_; }
    int64_t uploadMode() const { return uploadMode_; }
    bool flashViewBusyLoadingFile() const { return busyLoading_.load(); }
    void setFlashViewBusyLoadingFile(bool flag) { busyLoading_ = flag; }
    // The remembered values (index → value).
    Value flashViewVals() const;
    // Reconnecting was given up.
    bool gaveUp() const { return gaveUp_.load(); }
    void setReconnectBaseDelay(double seconds) { reconnectBaseDelay_ = seconds; }

protected:
    OffscreenViewWindowXPCRemote(int64_t contentMode, const std::string& serviceName, int64_t uploadMode,
                                 gfx::Size size);

private:
    bool send(const Value& message);
    void sendEstablish();
    void handleMessage(const Value& message, std::vector<ipc::UniqueFd>& fds);
    void linkEnded(uint64_t generation);
    void replay();
    void _pushValsToFlashView(const Value& values);
    void remember(int32_t index, const Value& value);
    void renderedSurface(uint64_t surfaceID, gfx::Size size, int rowBytes, std::vector<ipc::UniqueFd>& fds);

    const int64_t contentMode_;
    const int64_t uploadMode_;
    std::atomic<bool> deleted_{false};

    mutable std::mutex connLock_;
    Link link_;
    uint64_t generation_ = 0;
    bool connEstablished_ = false;
    double establishedAt_ = 0;
    int failures_ = 0;
    std::string serviceName_;
    std::atomic<bool> gaveUp_{false};
    std::atomic<double> reconnectBaseDelay_{0.25};

    mutable std::mutex flashLock_;
    std::condition_variable paramsArrived_;
    gfx::Size flashViewSize_;
    std::string flashViewFilePath_;
    Value flashViewVals_ = Value::dictionary();
    Value flashViewParamArray_;
    std::atomic<bool> busyLoading_{false};

    mutable std::mutex bufferLock_;
    Ref<KXBuffer> bufferIOSurface_;
};
