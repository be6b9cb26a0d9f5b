#pragma once
// Network video sources and their receivers, on a transport of our own (NDIWire.h): a sender
// listens on TCP (127.0.0.1 while loopback-only is on, every interface otherwise), announces
// itself by a file in the source directory ($JEXO_NDI_DIR, else $JEXO_HOME/ndi-sources, else
// $XDG_RUNTIME_DIR/jexo-ndi, else /tmp/jexo-ndi-<uid>) and sends its newest frames and its
// audio blocks to every receiver that connects. The finder lists the announcements of running
// processes and the senders that answer at the extra addresses ("a.b.c.d" or "a.b.c.d:port",
// port 5960 when none is given).
//
// Threads: the finder scans on its own thread (at a change of the source directory, seen through
// inotify, and at a backstop interval) and posts its notifications there; a receiver
// reads on its own thread and calls its delegate there; a sender writes on its own thread, so
// uploads (any thread) only hand the newest frame over. Every setter may be called on any
// thread. Names are any text; duplicates are listed once (the first found).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/bufferpool/KXBuffer.h"
#include "platform/ndi/NDIWire.h"
#include "platform/net/Sockets.h"

inline constexpr const char* kKXNDIServerCreatedNotification = "kKXNDIServerCreatedNotification";
inline constexpr const char* kKXNDIServerDeletedNotification = "kKXNDIServerDeletedNotification";
inline constexpr const char* kKXNDIServersUpdatedNotification = "kKXNDIServersUpdatedNotification";
// The created and deleted notifications carry the source's name under this user-info key.
inline constexpr const char* kKXNDIServerNameKey = "name";

namespace ndikit {
std::string sourceDirectory();
inline constexpr uint16_t kDefaultPort = 5960;
}  // namespace ndikit

class KXNDIServerFinder {
public:
    // Starts the search (once; again after stop).
    static void start();
    // Ends the search and joins its thread (the application's teardown, tests).
    static void stop();
    static std::vector<std::string> allServerNames();
    static void setIPAddressArray(const std::vector<std::string>& addresses);
    static std::optional<net::Endpoint> endpointForServerName(const std::string& name);
    // The most seconds between two scans (default 2, clamped to 0.01 ... 3600); a change of the
    // source directory or of the addresses starts a scan at once.
    static void setScanInterval(double seconds);
    // Completed scans since the process began (tests wait on it).
    static uint64_t scanCount();
};

class KXNDIClient;
class KXNDIClientDelegate {
public:
    virtual ~KXNDIClientDelegate() = default;
    virtual void clientHasNewVideoFrame(KXNDIClient* client) = 0;
    virtual void clientHasNewAudioBufferList(KXNDIClient* client) = 0;
};

// A receiver of one source.
class KXNDIClient : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<KXNDIClient> make();
    // A delegate cleared or replaced here is not called once this returns (unless this runs
    // inside its own callback).
    void setDelegate(KXNDIClientDelegate* delegate);
    void setServerName(const std::string& name);
    std::string serverName() const;
    // Receives while enabled: connects (and connects again after a loss) while the source is
    // listed.
    void setEnabled(bool enabled);
    bool enabled() const { return enabled_.load(); }
    bool connected() const { return connected_.load(); }
    void setRGBFlag(bool rgb) { rgb_.store(rgb); }
    bool rgbFlag() const { return rgb_.load(); }
    void setLimits(const ndiwire::Limits& limits);

    // The newest frame as a GPU buffer of the global pool (rows from the top), or nullptr.
    Ref<KXBuffer> allocSafelyGetBuffer();
    // The newest frame as it arrived, or nullopt.
    std::optional<ndiwire::VideoFrame> newestFrame() const;
    // The oldest audio block not yet taken (at most a second of them are kept), or nullopt.
    std::optional<ndiwire::AudioBlock> allocSafelyGetNewAudioBufferList();
    uint64_t framesReceived() const { return frames_.load(); }
    uint64_t droppedMessages() const { return dropped_.load(); }

    void prepareToBeDeleted() override;
    ~KXNDIClient() override;

protected:
    KXNDIClient() = default;

private:
    void run();
    void stopThread();

    mutable std::mutex lock_;  // name, limits, the newest frame, the audio queue, the connection
    std::condition_variable wake_;
    std::string name_;
    ndiwire::Limits limits_;
    std::optional<ndiwire::VideoFrame> frame_;
    std::deque<ndiwire::AudioBlock> audio_;
    std::optional<net::TCPConnection> connection_;
    std::recursive_mutex delegateLock_;
    KXNDIClientDelegate* delegate_ = nullptr;
    std::atomic<bool> enabled_{false}, connected_{false}, rgb_{false}, quit_{false};
    std::atomic<uint64_t> frames_{0}, dropped_{0};
    std::thread thread_;
};

// A sender of one source.
class KXNDIServer : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<KXNDIServer> make();
    // A new name is announced at once while enabled.
    void setServerName(const std::string& name);
    std::string serverName() const;
    // Publishes (listens and announces) or withdraws.
    void setEnabled(bool enabled);
    bool enabled() const { return enabled_.load(); }
    void setRGBFlag(bool rgb) { rgb_.store(rgb); }
    bool rgbFlag() const { return rgb_.load(); }
    // Off: frames go out opaque.
    void setAlphaEnabled(bool on) { alpha_.store(on); }
    bool alphaEnabled() const { return alpha_.load(); }
    // On: black frames of the same size go out in place of the pictures.
    void setBlackFlag(bool on) { black_.store(on); }
    bool blackFlag() const { return black_.load(); }
    // Off: audio blocks are not sent.
    void setEnableAudioOutput(bool on) { audioOut_.store(on); }
    bool audioOutputEnabled() const { return audioOut_.load(); }

    // The buffer's source rectangle, read back and sent as the next frame (any thread; the
    // caller keeps the buffer). False when it could not be read.
    bool uploadBuffer(const Ref<KXBuffer>& buffer);
    // Rows from the top, `stride` bytes apart.
    void uploadFrame(const uint8_t* bgra, int width, int height, size_t stride);
    void uploadAudio(ndiwire::AudioBlock block);
    uint16_t port() const { return port_.load(); }
    size_t receiverCount() const;
    uint64_t framesSent() const { return framesSent_.load(); }
    uint64_t audioBlocksSent() const { return audioSent_.load(); }

    void prepareToBeDeleted() override;
    ~KXNDIServer() override;

protected:
    KXNDIServer() = default;

private:
    struct Peer;
    void open();
    void close();
    void announce();
    void acceptLoop();
    void sendLoop();

    mutable std::mutex lock_;  // everything below but the atomics
    std::condition_variable wake_;
    std::string name_;
    std::string announcement_;  // the file that announces the source
    std::optional<net::TCPListener> listener_;
    std::vector<std::shared_ptr<Peer>> peers_;
    std::optional<ndiwire::VideoFrame> pending_;
    // The frame last taken for sending: a receiver that joins gets it first, so a still source
    // shows its picture to receivers that come later.
    std::shared_ptr<const ndiwire::VideoFrame> last_;
    std::deque<ndiwire::AudioBlock> audio_;
    std::thread acceptThread_, sendThread_;
    bool quit_ = false;
    std::atomic<bool> enabled_{false}, rgb_{false}, alpha_{false}, black_{false}, audioOut_{false};
    std::atomic<uint16_t> port_{0};
    std::atomic<uint64_t> framesSent_{0}, audioSent_{0};
};
