#pragma once
// Frames shared between programs. A server publishes its newest RGBA frame in a file of its own
// in the server directory ($JEXO_FRAMESHARING_DIR, else $XDG_RUNTIME_DIR/jexo-frames, else
// /tmp/jexo-frames-<uid>): a header (program, server name, identifier, owner's process, size, a
// sequence number that is odd while a frame is written) and the pixels, mapped by every reader.
// A file appears whole (written beside its name, then renamed) and is removed when the server
// ends; files of processes that no longer run are skipped.
//
// The directory's watcher and every client run on one thread: servers are listed, clients
// made, polled and ended there, so a client's frame handler never runs after it ended.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace framesharing {

struct ServerDescription {
    std::string appName;
    std::string serverName;
    std::string uuid;
    int pid = 0;
    std::string path;  // the server's file
};

struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // RGBA, rows from the top
};

std::string serverDirectory();
// Whether servers can be published here: the server directory exists (made when missing) and
// this process may write in it.
bool available();

// Publishes frames under a name; the file goes when the server is destroyed.
class Server {
public:
    static std::unique_ptr<Server> create(const std::string& appName, const std::string& serverName);
    ~Server();
    // Rows from the top, `stride` bytes apart. False when the frame could not be written.
    bool publish(const uint8_t* rgba, int width, int height, size_t stride);
    const ServerDescription& description() const { return description_; }

private:
    Server() = default;
    ServerDescription description_;
    int fd_ = -1;
    void* map_ = nullptr;
    size_t mapSize_ = 0;
};

// Reads one server's frames; made and used on the directory's thread only.
class Client {
public:
    static std::unique_ptr<Client> create(const ServerDescription& server);
    ~Client();
    // The newest frame when it changed since the last call.
    std::optional<Frame> newFrame();

private:
    Client() = default;
    bool remap();
    int fd_ = -1;
    void* map_ = nullptr;
    size_t mapSize_ = 0;
    uint64_t lastSeq_ = 0;
};

// Reads a server file's header; nullopt for anything that is not a live server's file.
std::optional<ServerDescription> readServerFile(const std::string& path);
// The live servers in the directory, in the order of their file names.
std::vector<ServerDescription> listServers();

// Follows the directory on its own thread: reports servers appearing and vanishing, and runs the
// clients the observer asks for, handing each new frame to its handler on that thread.
class Directory {
public:
    struct Observer {
        std::function<void(const ServerDescription&)> appeared;
        std::function<void(const ServerDescription&)> vanished;
    };
    using FrameHandler = std::function<void(const Frame&)>;

    // The shared directory (started on first use, stopped at exit).
    static Directory& shared();
    void setObserver(Observer observer);
    // Queued to the thread; the handler runs there until removeClient.
    void addClient(const ServerDescription& server, FrameHandler handler);
    // Queued; once it ran, the handler is never called again. Waits for that when asked.
    void removeClient(const std::string& uuid, bool wait);
    // Servers known at the last scan.
    std::vector<ServerDescription> servers() const;
    // Runs one scan and one poll of every client now (tests; any thread but the loop's).
    void pollNow();
    void stop();

    struct State;

private:
    Directory();
    std::shared_ptr<State> state_;
};
}  // namespace framesharing
