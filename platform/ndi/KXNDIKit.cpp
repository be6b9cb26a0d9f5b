/*
 * Sends and receives video frames and audio blocks over TCP, and finds senders by name. An enabled
 * server listens on a port and writes a small announcement file; the finder's thread reads those
 * files, asks configured addresses for their names and posts notifications when the list of names
 * changes. A client looks its name up in the finder, connects, says hello and keeps the newest
 * frame and a short audio queue for its callers. Finder, client and server each guard their data
 * with lock_ and give it up before connecting, reading or writing, so a slow peer does not hold up
 * callers.
 */
#include "platform/ndi/KXNDIKit.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <utility>

#include "platform/bufferpool/BufferReadback.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RegularFile.h"
#include "platform/foundation/TextNumbers.h"
#include "platform/metadata/InotifyEvents.h"
#include "platform/net/NetAddress.h"

namespace fs = std::filesystem;

namespace ndikit {
// The first variable that is set and not empty wins: JEXO_HOME=/a without JEXO_NDI_DIR gives
// /a/ndi-sources. Senders and finders meet in this directory, so two processes find each other by
// file when both arrive at the same path. The last fallback carries the user id, which keeps users
// apart in /tmp.
std::string sourceDirectory() {
    if (const char* d = std::getenv("JEXO_NDI_DIR"); d && *d) return d;
    if (const char* h = std::getenv("JEXO_HOME"); h && *h) return std::string(h) + "/ndi-sources";
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) return std::string(r) + "/jexo-ndi";
    return "/tmp/jexo-ndi-" + std::to_string(::getuid());
}
}  // namespace ndikit

namespace {
using Clock = std::chrono::steady_clock;
// Also how long a read or accept may wait before its loop looks at quit_ again, so raising it can
// slow down stopping.
constexpr int kIOTimeoutMs = 200;
constexpr const char* kAnnouncementTag = "JEXO-NDI-SOURCE 1";
constexpr size_t kMaxAnnouncementBytes = 64 << 10;  // the tag, a process, a port and a name of any length

// Signal 0 delivers nothing and just tests that the process exists; EPERM means it does but
// belongs to another user. Zero and negative numbers would address process groups, hence the first
// test.
bool processRuns(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// Sends the header and then the payload as two writes. A failure can leave half a message in the
// stream, so callers give the connection up, and one thread at a time may write to it.
bool writeMessage(const net::TCPConnection& c, const ndiwire::Header& header, const void* payload) {
    uint8_t bytes[ndiwire::kHeaderBytes];
    ndiwire::encodeHeader(header, bytes);
    if (!c.writeAll(bytes, sizeof bytes)) return false;
    return header.payloadBytes == 0 || c.writeAll(payload, size_t(header.payloadBytes));
}

struct Source {
    std::string name;
    net::Endpoint endpoint;
};

// Reads an announcement: the tag, the owner's process, the port, then the name (the rest).
std::optional<Source> readAnnouncement(const fs::path& path) {
    // Any process may put a file there: only a regular file's start is read.
    const std::optional<std::string> text = regularfile::readStart(path.string(), kMaxAnnouncementBytes);
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    std::string tag, pidText, portText, name;
    if (!std::getline(in, tag) || tag != kAnnouncementTag) return std::nullopt;
    if (!std::getline(in, pidText) || !std::getline(in, portText)) return std::nullopt;
    std::stringstream rest;
    // Takes everything that is left, line breaks included, so a name may hold them; the one
    // newline that announce() adds is cut off below.
    rest << in.rdbuf();
    name = rest.str();
    if (!name.empty() && name.back() == '\n') name.pop_back();
    const auto pid = textnumbers::numberIn(std::string_view(pidText), 1, std::numeric_limits<int>::max());
    const auto port = textnumbers::numberIn(std::string_view(portText), 1, 65535);
    // The file of a process that has ended is skipped here, which is how a crashed sender drops
    // out of the list. The file itself stays.
    if (name.empty() || !pid || !port || !processRuns(*pid)) return std::nullopt;
    // The file gives no address: its owner was just found running on this machine, so loopback
    // reaches it.
    return Source{name, {net::kLoopback, uint16_t(*port)}};
}

// Asks the sender at the address for its name.
std::optional<Source> probe(const net::Endpoint& at) {
    // Runs on the scan thread for one address after another, with up to 200 ms to connect and
    // about 500 ms for the reply, so addresses that do not answer lengthen a scan.
    auto c = net::TCPConnection::connectTo(at, kIOTimeoutMs);
    if (!c || !writeMessage(*c, ndiwire::helloHeader(ndiwire::HelloKind::Probe, false), nullptr)) return std::nullopt;
    ndiwire::Reader reader;
    std::optional<std::string> name;
    ndiwire::Reader::Handlers handlers;
    handlers.name = [&](std::string n) { name = std::move(n); };
    uint8_t buffer[4096];
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    while (!name && Clock::now() < until) {
        const long n = c->read(buffer, sizeof buffer, kIOTimeoutMs);
        // -2 is taken as nothing yet, and 0 or another negative result as the end of the
        // connection.
        if (n == -2) continue;
        if (n <= 0 || !reader.feed(buffer, size_t(n), handlers)) break;
    }
    if (!name || name->empty()) return std::nullopt;
    return Source{*name, at};
}

// Without a colon find() gives npos, so substr() takes the whole text and the default port stands.
// An ending of ":7000" sets port 7000, and a port outside 1..65535 rejects the entry instead of
// falling back to the default.
std::optional<net::Endpoint> parseAddress(const std::string& text) {
    const size_t colon = text.find(':');
    auto address = net::parseIPv4(text.substr(0, colon));
    if (!address) return std::nullopt;
    long port = ndikit::kDefaultPort;
    if (colon != std::string::npos) {
        const auto given = textnumbers::numberIn(std::string_view(text).substr(colon + 1), 1L, 65535L);
        if (!given) return std::nullopt;
        port = *given;
    }
    return net::Endpoint{*address, uint16_t(port)};
}

// Wakes on changes of the source directory (inotify) and scans at least every backstop
// interval: announcements of processes that ended, and the configured addresses, change
// without an event.
class Finder {
public:
    static Finder& shared() {
        static Finder finder;
        return finder;
    }
    ~Finder() {
        stop();
        if (inotifyFD_ >= 0) ::close(inotifyFD_);
        if (wakeFD_ >= 0) ::close(wakeFD_);
    }

    // A second start() returns at once while the thread exists. threadLock_ is taken before lock_
    // here and in stop(), and the scan loop does not take it, so stop() can hold it across the
    // join.
    void start() {
        std::lock_guard guard(threadLock_);
        if (thread_.joinable()) return;
        {
            std::lock_guard g(lock_);
            // stop() leaves quit_ set, and run() would end at once if it stayed so.
            quit_ = false;
        }
        int inotifyFD = -1, wakeFD = -1;
        if (inotifyFD_ < 0 && inotifyevents::openPair(inotifyFD, wakeFD)) {
            wakeFD_ = wakeFD;
            inotifyFD_ = inotifyFD;
        }
        if (inotifyFD_ < 0)
            KXLog("\t\terr: %s, no inotify: the source list is scanned every %g s", "+[KXNDIServerFinder start]",
                  kNoWatchInterval);
        thread_ = std::thread([this] { run(); });
    }
    void stop() {
        std::lock_guard guard(threadLock_);
        {
            std::lock_guard g(lock_);
            quit_ = true;
        }
        wake();
        if (thread_.joinable()) thread_.join();
    }
    std::vector<std::string> names() const {
        std::lock_guard g(lock_);
        std::vector<std::string> out;
        for (const Source& s : sources_) out.push_back(s.name);
        return out;
    }
    // Answers from the last finished scan, without touching the network. When two sources share a
    // name, scan() has already kept just one.
    std::optional<net::Endpoint> endpointOf(const std::string& name) const {
        std::lock_guard g(lock_);
        for (const Source& s : sources_)
            if (s.name == name) return s.endpoint;
        return std::nullopt;
    }
    void setAddresses(std::vector<std::string> addresses) {
        {
            std::lock_guard g(lock_);
            addresses_ = std::move(addresses);
        }
        wake();
    }
    void setInterval(double seconds) {
        {
            std::lock_guard g(lock_);
            // An interval of 0 becomes 0.01 s, which keeps the scan loop from spinning; NaN and
            // infinity give the default of 2 s.
            interval_ = std::isfinite(seconds) ? std::clamp(seconds, 0.01, 3600.0) : kBackstop;
        }
        wake();
    }
    std::atomic<uint64_t> scans{0};

private:
    static constexpr double kBackstop = 2, kNoWatchInterval = 0.1;

    Finder() { (void)NotificationCenter::defaultCenter(); }  // outlives the finder

    // Any thread: the waiting scan thread looks again at once.
    void wake() {
        {
            std::lock_guard g(lock_);
            // Stays set until a wait takes it, so a wake during a scan makes the next wait return
            // at once. The condition variable reaches a thread waiting without inotify, the
            // descriptor one that sits in poll().
            woken_ = true;
        }
        wake_.notify_all();
        if (wakeFD_ >= 0) inotifyevents::signal(wakeFD_);
    }

    // The directory is made when missing, and watched again when it was replaced or moved.
    void watch(const std::string& dir) {
        if (inotifyFD_ < 0) return;
        std::error_code ec;
        fs::create_directories(dir, ec);
        // Nothing to do while the watch lives. waitForChange() resets watchID_ when the kernel
        // drops the watch and clears watchedDir_ when the directory moves, and either one leads to
        // a new watch here.
        if (dir == watchedDir_ && watchID_ >= 0) return;
        if (watchID_ >= 0) ::inotify_rm_watch(inotifyFD_, watchID_);
        watchID_ = ::inotify_add_watch(inotifyFD_, dir.c_str(),
                                       IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_CLOSE_WRITE |
                                           IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
        // A failed watch leaves the path empty, so the next scan tries again; until then the
        // interval alone brings scans.
        watchedDir_ = watchID_ >= 0 ? dir : std::string();
    }

    // Waits for the interval, a change of an announcement or a wake; false once quitting.
    bool waitForChange(double interval) {
        if (inotifyFD_ < 0) {
            std::unique_lock g(lock_);
            // Nothing reports a new file in this mode, so the wait is cut to 0.1 s even when the
            // interval is 2 s.
            wake_.wait_for(g, std::chrono::duration<double>(std::min(interval, kNoWatchInterval)),
                           [this] { return quit_ || woken_; });
            woken_ = false;
            return !quit_;
        }
        const auto until = Clock::now() + std::chrono::duration<double>(interval);
        for (;;) {
            {
                std::lock_guard g(lock_);
                if (quit_) return false;
                if (std::exchange(woken_, false)) return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return true;
            pollfd fds[2] = {{inotifyFD_, POLLIN, 0}, {wakeFD_, POLLIN, 0}};
            // Waits a second at most. A time-out or an interrupted call goes back to the top,
            // where quit_, woken_ and the deadline are looked at again.
            if (::poll(fds, 2, int(std::min<long long>(left, 1000))) <= 0) continue;
            if (fds[1].revents & POLLIN) inotifyevents::drain(wakeFD_);
            bool changed = false;
            // Reads all queued events before returning, so a burst of file changes leads to one
            // scan.
            inotifyevents::readAll(inotifyFD_, [&](const inotify_event& e) {
                const std::string name = e.len ? std::string(e.name) : std::string();
                // The half-written ".part" files are not announcements yet.
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".src") == 0) changed = true;
                // After an overflow events are missing, so the directory has to be read again
                // whatever the names say.
                if (e.mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) changed = true;
                // Gone with the directory; a moved one is left for the path's new directory.
                if ((e.mask & IN_IGNORED) && e.wd == watchID_) watchID_ = -1;
                if (e.mask & IN_MOVE_SELF) watchedDir_.clear();
            });
            if (changed) return true;
        }
    }

    std::vector<Source> scan(const std::string& dir, const std::vector<std::string>& addresses) {
        std::vector<Source> found;
        // The first source to claim a name keeps it. Announcements go in before the configured
        // addresses, so a sender found both ways is listed once, with its loopback endpoint.
        auto add = [&](Source s) {
            for (const Source& f : found)
                if (f.name == s.name) return;
            found.push_back(std::move(s));
        };
        std::error_code ec;
        std::vector<fs::path> files;
        // With ec, a directory that cannot be opened gives an empty loop instead of an exception.
        for (const auto& entry : fs::directory_iterator(dir, ec))
            if (entry.path().extension() == ".src") files.push_back(entry.path());
        // Directory order is not defined; sorting makes the same file win each time two
        // announcements carry one name.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files)
            if (auto s = readAnnouncement(file)) add(std::move(*s));
        for (const std::string& text : addresses) {
            auto at = parseAddress(text);
            if (!at) continue;
            if (auto s = probe(*at)) add(std::move(*s));
        }
        return found;
    }

    void run() {
        std::unique_lock g(lock_);
        while (!quit_) {
            // Copied because the scan and its probes run without lock_ and can take long.
            const std::vector<std::string> addresses = addresses_;
            const double interval = interval_;
            g.unlock();
            // Watched before the scan, so a change during it wakes the next wait.
            const std::string dir = ndikit::sourceDirectory();
            watch(dir);
            std::vector<Source> found = scan(dir, addresses);
            g.lock();
            // Compared by name alone: with A and B before and B and C now, A is deleted and C
            // created. A source that came back on another port under its old name posts nothing,
            // but its new endpoint is stored.
            std::vector<std::string> created, deleted;
            for (const Source& s : found)
                if (std::none_of(sources_.begin(), sources_.end(), [&](const Source& o) { return o.name == s.name; }))
                    created.push_back(s.name);
            for (const Source& o : sources_)
                if (std::none_of(found.begin(), found.end(), [&](const Source& s) { return o.name == s.name; }))
                    deleted.push_back(o.name);
            sources_ = std::move(found);
            // The list is already replaced and the lock free when the notifications go out, so an
            // observer can call allServerNames() and gets the new names.
            g.unlock();
            NotificationCenter& center = NotificationCenter::defaultCenter();
            for (const std::string& name : deleted) {
                Value info = Value::dictionary();
                info.set(kKXNDIServerNameKey, name);
                center.post(kKXNDIServerDeletedNotification, nullptr, info);
            }
            for (const std::string& name : created) {
                Value info = Value::dictionary();
                info.set(kKXNDIServerNameKey, name);
                center.post(kKXNDIServerCreatedNotification, nullptr, info);
            }
            if (!created.empty() || !deleted.empty()) center.post(kKXNDIServersUpdatedNotification);
            // Counted after the posts, so a caller who sees the count rise knows that this scan's
            // notifications have been posted.
            scans.fetch_add(1);
            const bool goOn = waitForChange(interval);
            g.lock();
            if (!goOn) break;
        }
    }

    std::mutex threadLock_;
    std::thread thread_;
    // Opened by the first start, kept until the process ends.
    std::atomic<int> inotifyFD_{-1}, wakeFD_{-1};
    int watchID_ = -1;  // the scan thread's, with watchedDir_
    std::string watchedDir_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool quit_ = false, woken_ = false;
    double interval_ = kBackstop;
    std::vector<std::string> addresses_;
    std::vector<Source> sources_;
};
}  // namespace

// ----- finder

void KXNDIServerFinder::start() { Finder::shared().start(); }
void KXNDIServerFinder::stop() { Finder::shared().stop(); }
std::vector<std::string> KXNDIServerFinder::allServerNames() { return Finder::shared().names(); }
void KXNDIServerFinder::setIPAddressArray(const std::vector<std::string>& addresses) {
    Finder::shared().setAddresses(addresses);
}
std::optional<net::Endpoint> KXNDIServerFinder::endpointForServerName(const std::string& name) {
    return Finder::shared().endpointOf(name);
}
void KXNDIServerFinder::setScanInterval(double seconds) { Finder::shared().setInterval(seconds); }
uint64_t KXNDIServerFinder::scanCount() { return Finder::shared().scans.load(); }

// ----- receiver

Ref<KXNDIClient> KXNDIClient::make() { return makeObject<KXNDIClient>(); }

KXNDIClient::~KXNDIClient() { stopThread(); }

void KXNDIClient::setDelegate(KXNDIClientDelegate* delegate) {
    // Waits for a callback in progress, since the handlers in run() hold this lock while they
    // call. Once this returns, the old delegate is not called again.
    std::lock_guard guard(delegateLock_);
    delegate_ = delegate;
}

void KXNDIClient::setServerName(const std::string& name) {
    {
        std::lock_guard guard(lock_);
        if (name_ == name) return;
        name_ = name;
        if (connection_) connection_->shutdown();  // reconnects to the new source
    }
    wake_.notify_all();
}

std::string KXNDIClient::serverName() const {
    std::lock_guard guard(lock_);
    return name_;
}

void KXNDIClient::setLimits(const ndiwire::Limits& limits) {
    std::lock_guard guard(lock_);
    // run() copies the limits before each connection attempt, so a change applies from the next
    // connection on.
    limits_ = limits;
}

void KXNDIClient::setEnabled(bool enabled) {
    if (objectDeleted() && enabled) return;
    if (enabled_.exchange(enabled) == enabled) return;
    if (enabled) {
        stopThread();  // a thread left from the last disable
        quit_.store(false);
        thread_ = std::thread([this] { run(); });
    } else {
        stopThread();
        std::lock_guard guard(lock_);
        // Without this a disabled client would go on handing out its last picture and queued
        // sound.
        frame_.reset();
        audio_.clear();
    }
}

void KXNDIClient::stopThread() {
    {
        std::lock_guard guard(lock_);
        // Set under lock_, where run() tests it before storing connection_. So either run() sees
        // it and leaves, or the connection is already stored and the shutdown below reaches it.
        quit_.store(true);
        if (connection_) connection_->shutdown();
    }
    wake_.notify_all();
    // A delegate that disables the client from a callback arrives here on the receive thread,
    // which cannot join itself. That thread leaves its loop at quit_, and a later stopThread()
    // joins it.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    connected_.store(false);
}

// Repeats look-up, connect, hello and read until quit_ is set. lock_ is held where a round begins
// and ends and is free in between. An unknown name, a refused connection and a lost one all lead
// to the same 50 ms pause and another try.
void KXNDIClient::run() {
    std::unique_lock g(lock_);
    while (!quit_.load()) {
        const std::string name = name_;
        const ndiwire::Limits limits = limits_;
        g.unlock();
        std::optional<net::Endpoint> at = name.empty() ? std::nullopt : KXNDIServerFinder::endpointForServerName(name);
        std::optional<net::TCPConnection> c = at ? net::TCPConnection::connectTo(*at, kIOTimeoutMs) : std::nullopt;
        if (c && writeMessage(*c, ndiwire::helloHeader(ndiwire::HelloKind::Receive, rgb_.load()), nullptr)) {
            g.lock();
            if (quit_.load()) break;
            // A second descriptor for the same socket. Other threads shut it down under lock_ to
            // end the read, while this thread reads through c without the lock; closing one leaves
            // the other valid.
            connection_.emplace(net::TCPConnection(net::FileDescriptor(::dup(c->fd()))));
            g.unlock();
            connected_.store(true);
            ndiwire::Reader reader(limits);
            ndiwire::Reader::Handlers handlers;
            // Runs on this thread inside reader.feed(). The frame is stored and lock_ released
            // before the delegate is called, so the delegate can fetch it from there with
            // newestFrame().
            handlers.video = [this](ndiwire::VideoFrame frame) {
                {
                    std::lock_guard guard(lock_);
                    frame_ = std::move(frame);
                }
                frames_.fetch_add(1);
                std::lock_guard guard(delegateLock_);
                if (delegate_) delegate_->clientHasNewVideoFrame(this);
            };
            handlers.audio = [this](ndiwire::AudioBlock block) {
                {
                    std::lock_guard guard(lock_);
                    // At most 64 blocks are kept: a 65th pushes out the oldest, so memory stays
                    // bounded when nobody fetches them.
                    audio_.push_back(std::move(block));
                    while (audio_.size() > 64) audio_.pop_front();
                }
                std::lock_guard guard(delegateLock_);
                if (delegate_) delegate_->clientHasNewAudioBufferList(this);
            };
            std::vector<uint8_t> buffer(1 << 20);
            while (!quit_.load()) {
                const long n = c->read(buffer.data(), buffer.size(), kIOTimeoutMs);
                if (n == -2) {
                    // Catches a rename that came before connection_ was stored, when
                    // setServerName() had nothing to shut down.
                    if (serverName() != name) break;
                    continue;
                }
                if (n <= 0) break;
                const bool ok = reader.feed(buffer.data(), size_t(n), handlers);
                if (!ok) break;
            }
            dropped_.fetch_add(reader.droppedMessages());
            connected_.store(false);
            g.lock();
            connection_.reset();
        } else {
            g.lock();
        }
        // Again after a short while (the source may come back, or be renamed to).
        wake_.wait_for(g, std::chrono::milliseconds(50), [this] { return quit_.load(); });
    }
}

Ref<KXBuffer> KXNDIClient::allocSafelyGetBuffer() {
    // A copy of its own, so bitmap.pixels stays valid below while the receive thread replaces
    // frame_. Before the first frame, and after a disable, there is none and the result is null.
    std::optional<ndiwire::VideoFrame> frame = newestFrame();
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!frame || !pool) return nullptr;
    KXBitmapData bitmap;
    bitmap.width = frame->width;
    bitmap.height = frame->height;
    bitmap.bytesPerRow = frame->stride;
    bitmap.pixelFormat = GL_BGRA;
    bitmap.topRowFirst = true;
    bitmap.pixels = frame->bgra.data();
    Ref<KXBuffer> buffer = pool->allocBufferForBitmapRep(bitmap);
    if (buffer) KXBufferPool::timestampThisBuffer(buffer);
    return buffer;
}

std::optional<ndiwire::VideoFrame> KXNDIClient::newestFrame() const {
    std::lock_guard guard(lock_);
    // Copies the whole picture and leaves it in place, so repeated calls give the same frame until
    // a newer one arrives.
    return frame_;
}

std::optional<ndiwire::AudioBlock> KXNDIClient::allocSafelyGetNewAudioBufferList() {
    std::lock_guard guard(lock_);
    if (audio_.empty()) return std::nullopt;
    // Unlike a frame, a block is handed out once, oldest first.
    ndiwire::AudioBlock block = std::move(audio_.front());
    audio_.pop_front();
    return block;
}

void KXNDIClient::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Goes first, so no callback reaches the delegate during the teardown. stopThread() is called
    // as well because setEnabled(false) returns early for a client that is already off but may
    // still have a thread to join.
    setDelegate(nullptr);
    setEnabled(false);
    stopThread();
    Object::prepareToBeDeleted();
}

// ----- sender

struct KXNDIServer::Peer {
    // Written by the accept thread until the peer is in peers_ and by the send thread afterwards,
    // so two messages do not mix on one connection.
    net::TCPConnection connection;
    bool receiving = false;
    bool rgb = false;
};

Ref<KXNDIServer> KXNDIServer::make() { return makeObject<KXNDIServer>(); }

KXNDIServer::~KXNDIServer() { close(); }

void KXNDIServer::setServerName(const std::string& name) {
    std::lock_guard guard(lock_);
    if (name_ == name) return;
    name_ = name;
    // When open() has not stored its listener yet, announce() writes nothing here, and open()
    // announces the new name at its end.
    if (enabled_.load()) announce();
}

std::string KXNDIServer::serverName() const {
    std::lock_guard guard(lock_);
    return name_;
}

void KXNDIServer::setEnabled(bool enabled) {
    if (objectDeleted() && enabled) return;
    if (enabled_.exchange(enabled) == enabled) return;
    if (enabled)
        open();
    else
        close();
}

size_t KXNDIServer::receiverCount() const {
    std::lock_guard guard(lock_);
    return size_t(std::count_if(peers_.begin(), peers_.end(), [](const auto& p) { return p->receiving; }));
}

void KXNDIServer::open() {
    // Address 0 listens on all interfaces. Port 0 lets the system choose a free port, which
    // localPort() then gives for the announcement.
    const uint32_t address = net::loopbackOnly() ? net::kLoopback : 0;
    auto listener = net::TCPListener::listen(address, 0);
    if (!listener) {
        KXLog("\t\terr: %s, cannot listen for receivers", "-[KXNDIServer setEnabled:]");
        // Back to off, so that a later setEnabled(true) gets past the exchange and tries again.
        enabled_.store(false);
        return;
    }
    std::lock_guard guard(lock_);
    port_.store(listener->localPort());
    listener_.emplace(std::move(*listener));
    // close() leaves this set, and both threads would end at once if it were not cleared before
    // they start.
    quit_ = false;
    acceptThread_ = std::thread([this] { acceptLoop(); });
    sendThread_ = std::thread([this] { sendLoop(); });
    announce();
}

// Under lock_. The file is written beside its name and renamed, so a reader never sees half.
void KXNDIServer::announce() {
    std::error_code ec;
    // The old file goes before the new one is written, so one port is not listed under two names.
    // An empty name stops after this step, which withdraws the source.
    if (!announcement_.empty()) fs::remove(announcement_, ec);
    announcement_.clear();
    if (name_.empty() || !listener_) return;
    const std::string dir = ndikit::sourceDirectory();
    fs::create_directories(dir, ec);
    // Process 4242 on port 5000 writes 4242-5000.part and renames it to 4242-5000.src, the ending
    // that the finder looks for. Process id and port together keep servers from overwriting each
    // other's files.
    const std::string base = dir + "/" + std::to_string(::getpid()) + "-" + std::to_string(port_.load());
    {
        std::ofstream out(base + ".part", std::ios::trunc);
        out << kAnnouncementTag << "\n" << ::getpid() << "\n" << port_.load() << "\n" << name_ << "\n";
        if (!out) {
            KXLog("\t\terr: %s, cannot announce %s in %s", "-[KXNDIServer announce]", name_.c_str(), dir.c_str());
            return;
        }
    }
    fs::rename(base + ".part", base + ".src", ec);
    if (!ec) announcement_ = base + ".src";
}

// The order matters. quit_ is set and the sockets shut down first, so that calls blocked on them
// can return; the joins run without lock_, which both threads need in order to leave; the shared
// state is emptied once neither thread can touch it. A second close() has nothing left to join.
void KXNDIServer::close() {
    std::vector<std::shared_ptr<Peer>> peers;
    {
        std::lock_guard guard(lock_);
        quit_ = true;
        std::error_code ec;
        if (!announcement_.empty()) fs::remove(announcement_, ec);
        announcement_.clear();
        if (listener_) listener_->shutdown();
        for (const auto& p : peers_) p->connection.shutdown();
    }
    wake_.notify_all();
    if (acceptThread_.joinable()) acceptThread_.join();
    if (sendThread_.joinable()) sendThread_.join();
    std::lock_guard guard(lock_);
    peers_.clear();
    listener_.reset();
    pending_.reset();
    audio_.clear();
    port_.store(0);
}

void KXNDIServer::acceptLoop() {
    for (;;) {
        {
            std::lock_guard guard(lock_);
            if (quit_) return;
        }
        // Used without lock_, which works because close() resets listener_ after this thread has
        // been joined.
        std::optional<net::TCPConnection> c = listener_->accept(kIOTimeoutMs);
        if (!c) continue;
        // The hello says what the peer wants; a probe gets the name and is closed.
        ndiwire::Reader reader;
        std::optional<std::pair<ndiwire::HelloKind, bool>> hello;
        ndiwire::Reader::Handlers handlers;
        handlers.hello = [&](ndiwire::HelloKind kind, bool rgb) { hello.emplace(kind, rgb); };
        uint8_t buffer[ndiwire::kHeaderBytes];
        // Five reads of 200 ms give a silent peer about a second before the loop turns to the next
        // one.
        for (int tries = 0; !hello && tries < 5; ++tries) {
            const long n = c->read(buffer, sizeof buffer, kIOTimeoutMs);
            if (n == -2) continue;
            if (n <= 0 || !reader.feed(buffer, size_t(n), handlers)) break;
        }
        if (!hello) continue;
        const std::string name = serverName();
        if (!writeMessage(*c, ndiwire::nameHeader(name.size()), name.data())) continue;
        if (hello->first != ndiwire::HelloKind::Receive) continue;
        auto peer = std::make_shared<Peer>(Peer{std::move(*c), true, hello->second});
        // The newest frame taken for sending goes first; the peer joins the others once it has it.
        std::shared_ptr<const ndiwire::VideoFrame> given;
        for (bool ok = true; ok;) {
            std::shared_ptr<const ndiwire::VideoFrame> latest;
            {
                std::lock_guard guard(lock_);
                if (quit_) return;
                // Compared and joined under one hold of lock_. sendLoop() sets last_ and copies
                // peers_ under the same lock, so a newer frame is either seen here and sent by
                // this loop, or taken after the peer joined and sent by the other thread. Before
                // the first frame both pointers are null and the peer joins at once.
                if (last_ == given) {
                    peers_.push_back(std::move(peer));
                    break;
                }
                latest = last_;
            }
            ok = writeMessage(peer->connection,
                              ndiwire::videoHeader(latest->width, latest->height, latest->stride, latest->alpha),
                              latest->bgra.data());
            given = std::move(latest);
        }
    }
}

void KXNDIServer::sendLoop() {
    std::unique_lock g(lock_);
    for (;;) {
        // The condition also covers work queued while the last round was sending, when the
        // notification found nobody waiting.
        wake_.wait(g, [this] { return quit_ || pending_ || !audio_.empty(); });
        if (quit_) return;
        std::shared_ptr<const ndiwire::VideoFrame> frame;
        if (pending_) frame = last_ = std::make_shared<const ndiwire::VideoFrame>(std::move(*pending_));
        // Moving the frame out leaves the optional filled, so without this the wait above would
        // return at once, again and again, with an empty frame.
        pending_.reset();
        std::deque<ndiwire::AudioBlock> audio = std::move(audio_);
        audio_.clear();
        // Copied pointers let the slow writes run without lock_: uploads go on and new peers can
        // join meanwhile.
        std::vector<std::shared_ptr<Peer>> peers = peers_;
        g.unlock();
        std::vector<std::shared_ptr<Peer>> lost;
        for (const auto& peer : peers) {
            bool ok = true;
            // Sound goes before the picture. After a failed write ok stays false and the rest is
            // skipped for this peer, whose stream may have stopped in mid-message.
            for (const ndiwire::AudioBlock& block : audio)
                ok = ok && writeMessage(peer->connection,
                                        ndiwire::audioHeader(block.sampleRate, block.channels, block.samplesPerChannel),
                                        block.planar.data());
            if (ok && frame)
                ok = writeMessage(peer->connection,
                                  ndiwire::videoHeader(frame->width, frame->height, frame->stride, frame->alpha),
                                  frame->bgra.data());
            if (!ok) lost.push_back(peer);
        }
        // Counts a frame once however many peers there are, and not at all when there are none.
        if (frame && !peers.empty()) framesSent_.fetch_add(1);
        if (!peers.empty()) audioSent_.fetch_add(audio.size());
        g.lock();
        // peers_ may have grown since the copy was made, so lost peers are removed by pointer and
        // not by index.
        for (const auto& peer : lost) peers_.erase(std::remove(peers_.begin(), peers_.end(), peer), peers_.end());
    }
}

// Copies the picture into tightly packed rows, so the caller's memory is free again on return. A
// width of 2 gives rows of 8 bytes, so a source stride of 16 leaves 8 bytes behind on each row.
// Impossible sizes and calls while disabled are ignored.
void KXNDIServer::uploadFrame(const uint8_t* bgra, int width, int height, size_t stride) {
    if (!enabled_.load() || !bgra || width <= 0 || height <= 0 || stride < size_t(width) * 4) return;
    ndiwire::VideoFrame frame;
    frame.width = width;
    frame.height = height;
    frame.stride = size_t(width) * 4;
    frame.alpha = alpha_.load();
    frame.bgra.resize(frame.stride * size_t(height));
    const bool black = black_.load();
    for (int row = 0; row < height; ++row) {
        uint8_t* to = frame.bgra.data() + size_t(row) * frame.stride;
        if (black) {
            // Opaque black, written without reading the source pixels.
            for (int x = 0; x < width; ++x) to[4 * x] = to[4 * x + 1] = to[4 * x + 2] = 0, to[4 * x + 3] = 255;
            continue;
        }
        std::memcpy(to, bgra + size_t(row) * stride, frame.stride);
        // Without alpha the fourth byte of each pixel is set to 255, whatever the source held
        // there.
        if (!frame.alpha)
            for (int x = 0; x < width; ++x) to[4 * x + 3] = 255;
    }
    {
        std::lock_guard guard(lock_);
        pending_ = std::move(frame);  // an older frame not yet sent is dropped
    }
    wake_.notify_all();
}

// True means that the picture was read back and passed to uploadFrame(), not that a receiver has
// it.
bool KXNDIServer::uploadBuffer(const Ref<KXBuffer>& buffer) {
    if (!enabled_.load() || !buffer) return false;
    auto bgra = readback::sourceRectBGRA(KXBufferPool::globalKXBufferPool(), buffer);
    if (!bgra) return false;
    uploadFrame(bgra->pixels.data(), bgra->width, bgra->height, size_t(bgra->width) * 4);
    return true;
}

void KXNDIServer::uploadAudio(ndiwire::AudioBlock block) {
    // The size must match the counts, because the audio header is built from them: 2 channels of
    // 480 samples need 960 values. Other blocks are dropped silently.
    if (!enabled_.load() || !audioOut_.load() || block.channels <= 0 || block.samplesPerChannel <= 0 ||
        block.planar.size() != size_t(block.channels) * size_t(block.samplesPerChannel))
        return;
    {
        std::lock_guard guard(lock_);
        audio_.push_back(std::move(block));
        while (audio_.size() > 64) audio_.pop_front();
    }
    wake_.notify_all();
}

void KXNDIServer::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Returns early when the server is already off, so close() is called as well.
    setEnabled(false);
    close();
    Object::prepareToBeDeleted();
}
