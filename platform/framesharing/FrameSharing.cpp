/*
 * Passes the newest RGBA frame between processes through one memory-mapped file per server,
 * guarded by a sequence number instead of a lock. A server rewrites the pixels in place with each
 * publish; a client copies them out and drops the copy if the number moved meanwhile. The
 * directory's thread repeats one pass: run queued tasks, scan for servers when due, poll the
 * clients, then count the pass. Other threads reach it through the queue and flags under State's
 * lock.
 */
#include "platform/framesharing/FrameSharing.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <thread>
#include <utility>

#include "platform/foundation/Log.h"
#include "platform/foundation/RegularFile.h"

namespace framesharing {
namespace {
constexpr char kMagic[8] = {'J', 'X', 'F', 'R', 'A', 'M', 'E', '1'};
// Keeps the largest frame at 16384 * 16384 * 4 = 1073741824 bytes, which still fits the 32-bit
// capacity field.
constexpr uint32_t kMaxSide = 16384;
constexpr double kScanInterval = 0.1;

// These are the first bytes of the file as other processes see them, so the order and sizes of the
// fields are the file format.
struct Header {
    char magic[8];
    int32_t pid;
    uint32_t capacity;  // pixel bytes after the header
    char appName[64];
    char serverName[128];
    char uuid[40];
    std::atomic<uint64_t> seq;  // odd while a frame is written
    uint32_t width, height;
};
// An atomic with a hidden lock would keep that lock inside one process, so it could not order a
// writer and its readers in others.
static_assert(std::atomic<uint64_t>::is_always_lock_free);

// Copies at most size - 1 bytes, so a closing zero remains: a 70-byte name in the 64-byte appName
// keeps its first 63 bytes.
void copyText(char* to, size_t size, const std::string& from) {
    std::memset(to, 0, size);
    std::memcpy(to, from.data(), std::min(from.size(), size - 1));
}

std::string text(const char* from, size_t size) { return std::string(from, strnlen(from, size)); }

// Signal 0 just tests for the process; EPERM means it exists but belongs to another user. Zero and
// negative ids are ruled out first because kill takes them as process groups.
bool processRuns(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }
}  // namespace

std::string serverDirectory() {
    if (const char* d = std::getenv("JEXO_FRAMESHARING_DIR"); d && *d) return d;
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) return std::string(r) + "/jexo-frames";
    return "/tmp/jexo-frames-" + std::to_string(::getuid());
}

bool available() {
    const std::string dir = serverDirectory();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return std::filesystem::is_directory(dir, ec) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

// ---- server

std::unique_ptr<Server> Server::create(const std::string& appName, const std::string& serverName) {
    const std::string dir = serverDirectory();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    uuid_t id;
    uuid_generate(id);
    char idText[37];
    uuid_unparse_lower(id, idText);
    auto s = std::unique_ptr<Server>(new Server());
    s->description_ = {appName, serverName, idText, int(::getpid()), dir + "/" + idText + ".frame"};
    // The leading dot and the other ending keep listServers from picking up the file before its
    // header is complete. The same directory makes the later rename atomic.
    const std::string temp = dir + "/." + idText + ".part";
    s->fd_ = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (s->fd_ < 0 || ::ftruncate(s->fd_, sizeof(Header)) != 0) {
        KXLog("\t\terr: couldn't create frame server %s in %s", serverName.c_str(), dir.c_str());
        if (s->fd_ >= 0) ::unlink(temp.c_str());
        return nullptr;
    }
    s->mapSize_ = sizeof(Header);
    s->map_ = ::mmap(nullptr, s->mapSize_, PROT_READ | PROT_WRITE, MAP_SHARED, s->fd_, 0);
    if (s->map_ == MAP_FAILED) {
        s->map_ = nullptr;
        ::unlink(temp.c_str());
        return nullptr;
    }
    // Header{} zeroes the fields: seq 0 means nothing is published yet, and capacity 0 makes the
    // first publish grow the file.
    auto* h = new (s->map_) Header{};
    std::memcpy(h->magic, kMagic, sizeof kMagic);
    h->pid = int32_t(::getpid());
    copyText(h->appName, sizeof h->appName, appName);
    copyText(h->serverName, sizeof h->serverName, serverName);
    copyText(h->uuid, sizeof h->uuid, idText);
    if (::rename(temp.c_str(), s->description_.path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return nullptr;
    }
    return s;
}

Server::~Server() {
    if (map_) ::munmap(map_, mapSize_);
    if (fd_ >= 0) ::close(fd_);
    if (!description_.path.empty()) ::unlink(description_.path.c_str());
}

bool Server::publish(const uint8_t* rgba, int width, int height, size_t stride) {
    if (!rgba || width < 1 || height < 1 || uint32_t(width) > kMaxSide || uint32_t(height) > kMaxSide ||
        stride < size_t(width) * 4)
        return false;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    auto* h = static_cast<Header*>(map_);
    if (bytes > h->capacity) {
        // The file only grows, so a reader's older, smaller mapping stays valid.
        const size_t size = sizeof(Header) + bytes;
        // The file must grow before the mapping, since touching a mapped page past the end of the
        // file raises SIGBUS. If mremap fails, capacity keeps its old value and the next publish
        // tries again.
        if (::ftruncate(fd_, off_t(size)) != 0) return false;
        void* m = ::mremap(map_, mapSize_, size, MREMAP_MAYMOVE);
        if (m == MAP_FAILED) return false;
        map_ = m;
        mapSize_ = size;
        // mremap may have moved the mapping, so the earlier header pointer is stale.
        h = static_cast<Header*>(map_);
        h->capacity = uint32_t(bytes);
    }
    const uint64_t seq = h->seq.load(std::memory_order_relaxed);
    // From 4, say, the number goes to 5 here and to 6 at the end. The fence keeps the size and
    // pixel writes from becoming visible before the odd number.
    h->seq.store(seq + 1, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_release);
    h->width = uint32_t(width);
    h->height = uint32_t(height);
    uint8_t* dst = static_cast<uint8_t*>(map_) + sizeof(Header);
    for (int y = 0; y < height; ++y)
        std::memcpy(dst + size_t(y) * size_t(width) * 4, rgba + size_t(y) * stride, size_t(width) * 4);
    std::atomic_thread_fence(std::memory_order_release);
    h->seq.store(seq + 2, std::memory_order_release);
    return true;
}

// ---- reading

// Any process may name a file there: only a regular file is opened (a FIFO would hold the listing).
std::optional<ServerDescription> readServerFile(const std::string& path) {
    const int fd = regularfile::open(path);
    if (fd < 0) return std::nullopt;
    Header h;
    const bool whole = ::pread(fd, &h, sizeof h, 0) == ssize_t(sizeof h);
    ::close(fd);
    if (!whole || std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || !processRuns(h.pid)) return std::nullopt;
    ServerDescription d{text(h.appName, sizeof h.appName), text(h.serverName, sizeof h.serverName),
                        text(h.uuid, sizeof h.uuid), h.pid, path};
    if (d.uuid.empty()) return std::nullopt;
    return d;
}

std::vector<ServerDescription> listServers() {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(serverDirectory(), ec)) {
        const std::string name = entry.path().filename().string();
        // The length test has to come first: for a five-character name, size() - 6 wraps to npos,
        // which is also what a failed rfind returns, and the name would match.
        if (name.size() > 6 && name.rfind(".frame") == name.size() - 6 && name[0] != '.') files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<ServerDescription> out;
    for (const auto& f : files)
        if (auto d = readServerFile(f)) out.push_back(*d);
    return out;
}

std::unique_ptr<Client> Client::create(const ServerDescription& server) {
    auto c = std::unique_ptr<Client>(new Client());
    c->fd_ = regularfile::open(server.path);
    if (c->fd_ < 0 || !c->remap()) return nullptr;
    return c;
}

Client::~Client() {
    if (map_) ::munmap(map_, mapSize_);
    if (fd_ >= 0) ::close(fd_);
}

// Maps the file at its present size. A file that is too short leaves the old mapping in place; a
// failed mmap leaves none, and newFrame then gives nothing from there on.
bool Client::remap() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || size_t(st.st_size) < sizeof(Header)) return false;
    if (map_) ::munmap(map_, mapSize_);
    mapSize_ = size_t(st.st_size);
    map_ = ::mmap(nullptr, mapSize_, PROT_READ, MAP_SHARED, fd_, 0);
    if (map_ == MAP_FAILED) {
        map_ = nullptr;
        return false;
    }
    return true;
}

std::optional<Frame> Client::newFrame() {
    if (!map_) return std::nullopt;
    const auto* h = static_cast<const Header*>(map_);
    const uint64_t seq = h->seq.load(std::memory_order_acquire);
    // Odd means a write is under way; an equal number means this frame was already handed out.
    // lastSeq_ starts at 0 like seq, so an unpublished server gives no frame.
    if ((seq & 1) || seq == lastSeq_) return std::nullopt;
    std::atomic_thread_fence(std::memory_order_acquire);
    // The sizes are read once into locals, because the server can change the header at any moment.
    const uint32_t w = h->width, hgt = h->height;
    const size_t bytes = size_t(w) * size_t(hgt) * 4;
    if (w < 1 || hgt < 1 || w > kMaxSide || hgt > kMaxSide) return std::nullopt;
    // A client made before the first publish has mapped the bare header: a 2x2 frame then needs 16
    // bytes more, and remap picks up the grown file.
    if (sizeof(Header) + bytes > mapSize_) {
        if (!remap() || sizeof(Header) + bytes > mapSize_) return std::nullopt;
        h = static_cast<const Header*>(map_);
    }
    Frame f;
    f.width = int(w);
    f.height = int(hgt);
    f.pixels.resize(bytes);
    std::memcpy(f.pixels.data(), static_cast<const uint8_t*>(map_) + sizeof(Header), bytes);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (h->seq.load(std::memory_order_acquire) != seq) return std::nullopt;  // written meanwhile: next poll
    lastSeq_ = seq;
    return f;
}

// ---- the directory's thread

struct Directory::State {
    // Guards tasks, observer, known, passes, pollRequested and stopping. Callbacks and tasks run
    // without it, since they may call Directory methods that lock it again.
    std::mutex lock;
    std::condition_variable wake, done;
    std::deque<std::function<void()>> tasks;
    Observer observer;
    std::vector<ServerDescription> known;
    struct Running {
        std::unique_ptr<Client> client;
        FrameHandler handler;
    };
    std::map<std::string, Running> clients;  // the loop's thread only
    uint64_t passes = 0;
    bool pollRequested = false;
    bool stopping = false;
    std::thread thread;

    void scan() {
        std::vector<ServerDescription> now = listServers();
        std::vector<ServerDescription> appeared, vanished;
        Observer o;
        {
            std::lock_guard guard(lock);
            for (const auto& d : now)
                if (std::none_of(known.begin(), known.end(), [&](const auto& k) { return k.uuid == d.uuid; }))
                    appeared.push_back(d);
            for (const auto& k : known)
                if (std::none_of(now.begin(), now.end(), [&](const auto& d) { return k.uuid == d.uuid; }))
                    vanished.push_back(k);
            known = now;
            // Copied so that the callbacks below run unlocked; an observer calling addClient under
            // the lock would deadlock.
            o = observer;
        }
        for (const auto& d : vanished) {
            clients.erase(d.uuid);
            if (o.vanished) o.vanished(d);
        }
        for (const auto& d : appeared)
            if (o.appeared) o.appeared(d);
    }

    void run() {
        auto lastScan = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        for (;;) {
            std::deque<std::function<void()>> todo;
            bool forced;
            // Frames are polled while a client runs; otherwise only the next scan is due.
            const auto due = clients.empty()
                                 ? lastScan + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(kScanInterval))
                                 : std::chrono::steady_clock::now() + std::chrono::milliseconds(8);
            {
                std::unique_lock guard(lock);
                wake.wait_until(guard, due, [&] { return stopping || pollRequested || !tasks.empty(); });
                if (stopping) break;
                todo.swap(tasks);
                forced = std::exchange(pollRequested, false);
            }
            // Tasks come before the polling, so a removed client gets no more frames in the same
            // pass.
            for (auto& t : todo) t();
            const auto now = std::chrono::steady_clock::now();
            if (forced || now - lastScan >= std::chrono::duration<double>(kScanInterval)) {
                lastScan = now;
                scan();
            }
            // A handler may call removeClient here: that queues a task and leaves the map alone
            // while it is being walked.
            for (auto& [uuid, running] : clients)
                if (auto f = running.client->newFrame()) running.handler(*f);
            {
                std::lock_guard guard(lock);
                ++passes;
            }
            done.notify_all();
        }
        clients.clear();
        std::lock_guard guard(lock);
        ++passes;
        done.notify_all();
    }
};

Directory::Directory() : state_(std::make_shared<State>()) {
    state_->thread = std::thread([s = state_] { s->run(); });
}

Directory& Directory::shared() {
    // Never destroyed: stopped at exit, before what its observers use is torn down.
    static Directory* directory = [] {
        auto* d = new Directory();
        std::atexit([] { Directory::shared().stop(); });
        return d;
    }();
    return *directory;
}

// An observer set after the first scan isn't told of the servers already known; servers() gives
// those.
void Directory::setObserver(Observer observer) {
    std::lock_guard guard(state_->lock);
    state_->observer = std::move(observer);
}

void Directory::addClient(const ServerDescription& server, FrameHandler handler) {
    std::weak_ptr<State> weak = state_;
    {
        std::lock_guard guard(state_->lock);
        // The state owns this queue, so a strong reference in the task would be a cycle. A second
        // client for the same uuid replaces the first.
        state_->tasks.push_back([weak, server, handler = std::move(handler)] {
            auto s = weak.lock();
            if (!s) return;
            if (auto c = Client::create(server)) s->clients[server.uuid] = State::Running{std::move(c), handler};
        });
    }
    state_->wake.notify_all();
}

void Directory::removeClient(const std::string& uuid, bool wait) {
    std::weak_ptr<State> weak = state_;
    uint64_t target;
    {
        std::lock_guard guard(state_->lock);
        state_->tasks.push_back([weak, uuid] {
            if (auto s = weak.lock()) s->clients.erase(uuid);
        });
        // Two passes, because the one under way may already have taken its tasks: at passes == 7
        // that one ends as 8, and the pass that runs this task ends by 9.
        target = state_->passes + 2;
    }
    state_->wake.notify_all();
    // Waiting on the loop's own thread would hold up the very pass it waits for.
    if (!wait || (state_->thread.joinable() && state_->thread.get_id() == std::this_thread::get_id())) return;
    std::unique_lock guard(state_->lock);
    state_->done.wait_for(guard, std::chrono::seconds(10),
                          [&] { return state_->passes >= target || state_->stopping; });
}

std::vector<ServerDescription> Directory::servers() const {
    std::lock_guard guard(state_->lock);
    return state_->known;
}

void Directory::pollNow() {
    uint64_t target;
    {
        std::lock_guard guard(state_->lock);
        if (state_->stopping) return;
        state_->pollRequested = true;
        // As in removeClient, the first pass to end may have missed the request. An idle loop ends
        // its second pass at the next due time, about a tenth of a second later.
        target = state_->passes + 2;
    }
    state_->wake.notify_all();
    std::unique_lock guard(state_->lock);
    state_->done.wait_for(guard, std::chrono::seconds(10),
                          [&] { return state_->passes >= target || state_->stopping; });
}

void Directory::stop() {
    {
        std::lock_guard guard(state_->lock);
        if (state_->stopping) return;
        state_->stopping = true;
    }
    state_->wake.notify_all();
    if (state_->thread.joinable()) {
        // A thread can't join itself, so a stop called from a handler or observer detaches it. The
        // state stays alive through the reference the thread holds.
        if (state_->thread.get_id() == std::this_thread::get_id())
            state_->thread.detach();
        else
            state_->thread.join();
    }
}
}  // namespace framesharing
