#pragma once
// The user defaults: a dictionary of settings kept in a property-list file, with
// registered fallback values that answer for keys nothing has set (and are never written).
// Thread-safe. Changes reach the file on synchronize() and when the object goes away
// (standard() also writes at process exit). A file that can't be read is moved aside to
// "<name>.corrupt-<timestamp>" with an "err:" log line, and the defaults start empty.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "platform/foundation/Value.h"

class UserDefaults {
public:
    // The application's defaults, paths::configFolder() + "/JEXO5.plist".
    static UserDefaults& standard();
    // Defaults kept in the given file; opening the same file again reads what was written.
    static std::unique_ptr<UserDefaults> openAt(const std::string& path);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::string& path() const { return path_; }

    // Merged into the registered values; a later registration of a key replaces it.
    void registerDefaults(const Value::Dictionary& defaults);

    // The set value, else the registered one, else null.
    Value objectForKey(const std::string& key) const;
    // Converting reads (Value::toBool and friends); false, 0, "" or empty when absent.
    // stringForKey answers strings and numbers as text; the container reads answer only
    // values of their own type.
    bool boolForKey(const std::string& key) const;
    int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::string stringForKey(const std::string& key) const;
    Value::Array arrayForKey(const std::string& key) const;
    Value::Dictionary dictionaryForKey(const std::string& key) const;

    // A null value removes the key. A value the file can't hold (a null inside a container, a
    // string with a NUL, invalid UTF-8 or a control character, a date outside years 1 to
    // 9999, ...) is refused with an "err:" line.
    void setObject(const std::string& key, Value value);
    void removeObjectForKey(const std::string& key);

    // Writes the file when something changed since the last write (atomically: temporary
    // file, fsync, rename). A value the file can't hold is left out with an "err:" line; the
    // rest is written. False when the write failed; the changes stay pending.
    bool synchronize();
    // The file's writes so far by this object: how often a run of changes reached the disk.
    uint64_t writeCount() const { return writes_.load(std::memory_order_relaxed); }

    // While one is alive, synchronize() called on the thread that made it only leaves the
    // changes pending (and answers true); the outermost batch writes them once as it ends.
    // Other threads' calls write as usual. For runs of settings stored one by one (the
    // preference panes filling a new user's defaults at start-up).
    class Batch {
    public:
        explicit Batch(UserDefaults& defaults);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        UserDefaults& defaults_;
        bool outermost_;
    };

private:
    explicit UserDefaults(std::string path);
    void load();

    const std::string path_;
    mutable std::shared_mutex lock_;
    Value::Dictionary values_;
    Value::Dictionary registered_;
    uint64_t changes_ = 0;  // bumped by every change
    uint64_t written_ = 0;  // changes_ as of the last successful write
    std::atomic<uint64_t> writes_{0};
    std::mutex writeLock_;  // one write at a time, in order
};
