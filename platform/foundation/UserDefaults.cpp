/*
 * Keeps settings in memory and saves them to a property-list file on request. Reads look in the
 * set values first and the registered ones second. Setters count each real change in changes_, and
 * synchronize() compares that count with written_ to tell whether the file is behind. lock_ guards
 * the dictionaries and both counts, while writeLock_ puts whole writes in order and is taken
 * first. A Batch makes synchronize() a no-op on its own thread until the outermost one ends.
 */
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include <sys/stat.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

namespace {
constexpr plist::Format kFileFormat = plist::Format::XML;

// lstat doesn't follow links, so a dangling symbolic link counts as existing too.
bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// "<path>.corrupt-YYYYMMDD-HHMMSS", with "-2", "-3", ... when that name is taken.
std::string asideName(const std::string& path) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string base = path + ".corrupt-" + stamp;
    std::string name = base;
    for (int n = 2; exists(name) && n < 1000; ++n) name = base + "-" + std::to_string(n);
    return name;
}

// The defaults whose writes this thread holds back, once each (a few at most).
thread_local std::vector<const UserDefaults*> batching;

bool isBatching(const UserDefaults* d) { return std::find(batching.begin(), batching.end(), d) != batching.end(); }
}  // namespace

// The first batch on this thread for these defaults registers them; nested ones find the entry and
// leave both the list and the write to it.
UserDefaults::Batch::Batch(UserDefaults& defaults) : defaults_(defaults), outermost_(!isBatching(&defaults)) {
    if (outermost_) batching.push_back(&defaults);
}

UserDefaults::Batch::~Batch() {
    if (!outermost_) return;
    // The entry must go before synchronize() is called, which would otherwise return without
    // writing. As the list is per thread, a batch has to end on the thread that made it.
    batching.erase(std::find(batching.begin(), batching.end(), &defaults_));
    defaults_.synchronize();
}

UserDefaults& UserDefaults::standard() {
    // Never destroyed: other static objects may still use it while the process ends.
    static UserDefaults* shared = [] {
        auto* defaults = new UserDefaults(paths::configFolder() + "/JEXO5.plist");
        // As the object outlives static destruction, its destructor doesn't make the last save;
        // this handler does.
        std::atexit([] { shared->synchronize(); });
        return defaults;
    }();
    return *shared;
}

std::unique_ptr<UserDefaults> UserDefaults::openAt(const std::string& path) {
    return std::unique_ptr<UserDefaults>(new UserDefaults(path));
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) { load(); }

UserDefaults::~UserDefaults() { synchronize(); }

// Runs from the constructor, before another thread can know the object, so it takes no lock. A
// missing file just leaves the values empty.
void UserDefaults::load() {
    if (!exists(path_)) return;
    std::string error;
    auto root = plist::readFile(path_, &error);
    if (root && root->isDictionary()) {
        values_ = root->asDictionary();
        return;
    }
    if (root) error = path_ + ": the root is not a dictionary but " + Value::typeName(root->type());
    std::string aside = asideName(path_);
    // Moving the file away frees path_, so the next save doesn't replace the unreadable contents.
    if (std::rename(path_.c_str(), aside.c_str()) == 0)
        KXLog("err: unreadable user defaults (%s), moved to %s", error.c_str(), aside.c_str());
    else
        KXLog("err: unreadable user defaults (%s), couldn't move it aside: %s", error.c_str(), std::strerror(errno));
}

void UserDefaults::registerDefaults(const Value::Dictionary& defaults) {
    std::unique_lock guard(lock_);
    for (const auto& [key, value] : defaults) {
        // A null takes back an earlier registration of the key.
        if (value.isNull())
            registered_.erase(key);
        else
            registered_[key] = value;
    }
}

Value UserDefaults::objectForKey(const std::string& key) const {
    std::shared_lock guard(lock_);
    // Answers a copy, since the entry may change once the lock is released.
    if (auto it = values_.find(key); it != values_.end()) return it->second;
    if (auto it = registered_.find(key); it != registered_.end()) return it->second;
    return Value();
}

bool UserDefaults::boolForKey(const std::string& key) const { return objectForKey(key).toBool(); }

int64_t UserDefaults::integerForKey(const std::string& key) const { return objectForKey(key).toInt(); }

double UserDefaults::doubleForKey(const std::string& key) const { return objectForKey(key).toDouble(); }

std::string UserDefaults::stringForKey(const std::string& key) const { return objectForKey(key).toString(); }

// The array is copied out before the temporary from objectForKey() that holds it is destroyed.
Value::Array UserDefaults::arrayForKey(const std::string& key) const { return objectForKey(key).asArray(); }

Value::Dictionary UserDefaults::dictionaryForKey(const std::string& key) const {
    return objectForKey(key).asDictionary();
}

void UserDefaults::setObject(const std::string& key, Value value) {
    if (value.isNull()) {
        removeObjectForKey(key);
        return;
    }
    std::string error;
    // A trial run on this one entry, made before locking, keeps out values the file can't hold
    // without making readers wait.
    if (!plist::serialize(Value::dictionary({{key, value}}), kFileFormat, &error)) {
        KXLog("err: user default \"%s\" not set: %s", key.c_str(), error.c_str());
        return;
    }
    std::unique_lock guard(lock_);
    auto it = values_.find(key);
    // Storing an equal value is no change and causes no write. Types count: an integer 1 replaced
    // by a real 1.0 is a change.
    if (it != values_.end() && it->second == value) return;
    values_[key] = std::move(value);
    ++changes_;
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    std::unique_lock guard(lock_);
    if (values_.erase(key)) ++changes_;
}

bool UserDefaults::synchronize() {
    if (isBatching(this)) return true;
    // Held through the file write so that an older snapshot can't land on top of a newer one.
    // lock_ is held just for the copy, so reads and setters go on during disk work.
    std::lock_guard writing(writeLock_);
    Value snapshot;
    uint64_t version;
    {
        std::shared_lock guard(lock_);
        if (changes_ == written_) return true;
        snapshot = Value(values_);
        version = changes_;
    }
    std::string error;
    if (!plist::serialize(snapshot, kFileFormat)) {
        // One value the file can't hold (read from an older file, say) must not stop the rest
        // from being saved: leave such values out.
        for (auto it = snapshot.dictionaryPtr()->begin(); it != snapshot.dictionaryPtr()->end();) {
            // Each entry is tried in a dictionary of its own to find the ones that made the whole
            // fail; erase() answers the next entry, so the loop doesn't advance there.
            if (plist::serialize(Value::dictionary({{it->first, it->second}}), kFileFormat, &error)) {
                ++it;
                continue;
            }
            KXLog("err: user default \"%s\" not saved: %s", it->first.c_str(), error.c_str());
            it = snapshot.dictionaryPtr()->erase(it);
        }
    }
    if (auto folder = std::filesystem::path(path_).parent_path(); !folder.empty()) paths::ensureFolder(folder);
    // A failure leaves written_ as it was, so the next call tries again.
    if (!plist::writeFile(path_, snapshot, kFileFormat, &error)) {
        KXLog("err: couldn't write the user defaults: %s", error.c_str());
        return false;
    }
    writes_.fetch_add(1, std::memory_order_relaxed);
    std::unique_lock guard(lock_);
    // The count belonging to the snapshot, not the current one: if it was 5 when copied and a
    // setter has since made it 6, storing 5 leaves that change pending.
    written_ = version;
    return true;
}
