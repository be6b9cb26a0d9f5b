#pragma once
// Files named like documents that no reader may read as one: a FIFO without a writer (an open or a
// read waits for ever), a link to /dev/zero (it never ends) and a sparse file of 2 GB (its size
// promises gigabytes that are never there). `attempt` runs a reader on one of them: a reader that
// blocks on the FIFO is freed by a writer that opens and closes it, so a fault fails the test
// instead of holding it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace hostilefiles {

struct File {
    std::string kind;  // "FIFO", "link to /dev/zero", "2 GB sparse file"
    std::string path;
    std::string why;  // what a refusal of it says
};

// The three files in `folder`, each named `stem` + `extension`.
inline std::vector<File> make(const std::string& folder, const std::string& stem, const std::string& extension) {
    std::vector<File> files = {
        {"FIFO", folder + "/" + stem + "-fifo" + extension, "not a regular file"},
        {"link to /dev/zero", folder + "/" + stem + "-zero" + extension, "not a regular file"},
        {"2 GB sparse file", folder + "/" + stem + "-sparse" + extension, "too large"},
    };
    EXPECT_EQ(::mkfifo(files[0].path.c_str(), 0600), 0) << files[0].path;
    EXPECT_EQ(::symlink("/dev/zero", files[1].path.c_str()), 0) << files[1].path;
    std::ofstream{files[2].path};
    EXPECT_EQ(::truncate(files[2].path.c_str(), off_t(2) << 30), 0) << files[2].path;
    return files;
}

// While it lives, a reader blocked on the FIFO at `path` is freed after a generous time (only a
// safety net): a writer opens and closes the FIFO until the watch ends. blocked() tells whether
// it had to, which is a fault of the reader.
class Watch {
public:
    explicit Watch(std::string path) : path_(std::move(path)), thread_([this] { run(); }) {}
    ~Watch() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    bool blocked() const { return blocked_.load(); }

private:
    void run() {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; })) return;
        blocked_.store(true);
        while (!changed_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; }))
            ::close(::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    }
    std::string path_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::atomic<bool> blocked_{false};
    std::thread thread_;
};

// Runs read() on the calling thread and answers what it answered; a run that blocked on the file
// fails the test.
template <class Result>
Result attempt(const File& file, const std::function<Result()>& read) {
    std::optional<Result> result;
    {
        Watch watch(file.path);
        result = read();
        if (watch.blocked()) ADD_FAILURE() << "the " << file.kind << " " << file.path << " blocked its reader";
    }
    return *result;
}

}  // namespace hostilefiles
