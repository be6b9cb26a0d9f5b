/*
 * Lists mounted disks and network shares as folder items. A load reads the mount table, keeps the
 * entries that count as user volumes, gets a folder item for each mount point from the file
 * manager and publishes the result in name order. The load also starts a thread that waits for
 * changes to the system's table and posts a notification; the observer set up in generalInit()
 * answers by queueing another load. The contents, the volume facts and the watcher have a lock
 * each, and these three are not held together.
 */
#include "app/library/kinds/KXDrivesManager.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <sstream>
#include <thread>

#include "app/foundation/additions/FileAdditions.h"
#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXPaths.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RegularFile.h"
#include "platform/metadata/KXMetadataItem.h"

namespace volumes {
namespace {
constexpr const char* kSystemMountTable = "/proc/self/mounts";

// The kernel writes space, tab, newline and backslash as \ooo.
std::string unescape(const std::string& field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // Three more characters must follow the backslash. In a field of just "\040", i is 0 and 3
        // < 4 holds, so the escape is read; a shorter tail is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char* d = field.c_str() + i + 1;
            if (d[0] >= '0' && d[0] <= '3' && d[1] >= '0' && d[1] <= '7' && d[2] >= '0' && d[2] <= '7') {
                // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space. A first digit of at most 3 keeps
                // the value within one byte: "\377" gives 255.
                out += char((d[0] - '0') * 64 + (d[1] - '0') * 8 + (d[2] - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}
}  // namespace

// Takes the first three fields of a line and ignores the rest. Lines with fewer fields, or with a
// mount point that is not an absolute path, are skipped.
std::vector<MountEntry> parseMountTable(const std::string& text) {
    std::vector<MountEntry> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, fsType;
        if (!(fields >> device >> mountPoint >> fsType)) continue;
        // Unescaped after the split, not before: "/media/My\040Disk" must stay one field until the
        // stream has cut the line at its spaces.
        mountPoint = unescape(mountPoint);
        if (mountPoint.empty() || mountPoint[0] != '/') continue;
        out.push_back({unescape(device), mountPoint, fsType});
    }
    return out;
}

bool isUserVolume(const MountEntry& e) {
    // A constant table, not a static set: a loader thread may still ask while the process exits.
    static constexpr std::string_view network[] = {"nfs",   "nfs4",       "cifs", "smb3", "smbfs",
                                                   "sshfs", "fuse.sshfs", "9p",   "afs"};
    // Network shares are known by file system type, since their device is not a path under /dev.
    if (std::find(std::begin(network), std::end(network), e.fsType) != std::end(network)) return true;
    // "/dev/sda1" passes; "/dev/loop3", an image file mounted as a disk, does not, nor does a
    // device such as "tmpfs" or "proc".
    return e.device.rfind("/dev/", 0) == 0 && e.device.rfind("/dev/loop", 0) != 0;
}
}  // namespace volumes

namespace {
std::mutex tablePathLock;
std::string tablePath;  // empty: the system's
}  // namespace

// Waits for the kernel's change signal on the mount table (an exceptional condition on the
// open table) and posts the notice; a pipe ends the wait.
struct KXDrivesManager::Watcher {
    // -1 marks a descriptor that is not open, so the destructor can also clean up after a start
    // that failed halfway.
    int tableFd = -1;
    int stopPipe[2] = {-1, -1};
    std::thread thread;

    bool start() {
        tableFd = ::open(volumes::kSystemMountTable, O_RDONLY | O_CLOEXEC);
        if (tableFd < 0 || ::pipe2(stopPipe, O_CLOEXEC) != 0) {
            KXLog("err: cannot watch the mount table: %s", std::strerror(errno));
            return false;
        }
        thread = std::thread([this] {
            pollfd fds[2] = {{tableFd, POLLPRI, 0}, {stopPipe[0], POLLIN, 0}};
            while (::poll(fds, 2, -1) >= 0 || errno == EINTR) {
                // The stop pipe is looked at first, so a stop wins over a table change that
                // arrives at the same time.
                if (fds[1].revents) break;
                if (fds[0].revents & (POLLPRI | POLLERR)) {
                    char buf[4096];
                    ::lseek(tableFd, 0, SEEK_SET);
                    // The text is thrown away: just the fact of a change matters here, and the
                    // load that follows reads the table itself.
                    while (::read(tableFd, buf, sizeof buf) > 0) {}
                    NotificationCenter::defaultCenter().post(kKXMountTableChangedNotification);
                }
            }
        });
        return true;
    }
    // The order matters: the byte wakes the poll, the join waits for the thread to leave, and then
    // the descriptors are closed. Closing them earlier would leave the thread polling numbers that
    // another open could reuse.
    ~Watcher() {
        if (thread.joinable()) {
            char c = 0;
            (void)!::write(stopPipe[1], &c, 1);
            thread.join();
        }
        for (int fd : {tableFd, stopPipe[0], stopPipe[1]})
            if (fd >= 0) ::close(fd);
    }
};

KXFileClass KXDrivesManager::fileClass() {
    KXFileClass c;
    c.className = "KXDrivesManager";
    c.kind = "Volumes";
    c.type = kxfiletype::Volumes;
    c.isDirectoryClass = true;
    // Matches this exact string; a path below it, such as "/Volumes/Disk", is not taken by this
    // kind.
    c.canInitWithPath = [](const std::string& path) { return path == "/Volumes"; };
    c.canInitWithMetadataItem = [](const KXMetadataItem& item) { return item.path() == "/Volumes"; };
    c.createWithPath = [](const std::string& path) -> Ref<KXFile> { return createWithPath(path); };
    c.createWithMetadataItem = [](const Ref<KXMetadataItem>& item) -> Ref<KXFile> {
        return item ? createWithPath(item->path()) : nullptr;
    };
    return c;
}

Ref<KXDrivesManager> KXDrivesManager::createWithPath(const std::string& path) {
    if (path.empty()) return nullptr;
    return makeKind<KXDrivesManager>("KXDrivesManager", [&](KXDrivesManager& f) {
        f.generalInit();
        f.setFilePath(path);
        f.setIsDiskBased(false);
    });
}

// An empty path brings back the system's table. The change shows at the next load, as nothing is
// queued here.
void KXDrivesManager::setMountTablePath(const std::string& path) {
    std::lock_guard lock(tablePathLock);
    tablePath = path;
}

std::string KXDrivesManager::mountTablePath() {
    std::lock_guard lock(tablePathLock);
    return tablePath.empty() ? volumes::kSystemMountTable : tablePath;
}

void KXDrivesManager::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::Volumes);
    {
        std::lock_guard lock(contentsLock_);
        hasContents_ = true;
    }
    // A weak reference, so the observer does not keep the item alive; once the item is gone,
    // lock() gives nullptr and the notice is ignored.
    std::weak_ptr<Object> weak = weak_from_this();
    token_ = NotificationCenter::defaultCenter().addObserver(
        kKXMountTableChangedNotification, nullptr, [weak](const Notification&) {
            if (auto self = weak.lock()) std::static_pointer_cast<KXDrivesManager>(self)->refresh();
        });
}

Ref<KXFile> KXDrivesManager::parent() {
    if (auto root = KXFileManager::defaultManager()->registeredFileAtPath("/Root")) return root;
    return nullptr;
}

void KXDrivesManager::startWatching() {
    std::lock_guard lock(watchLock_);
    // A table set through setMountTablePath() is not watched. A watcher that fails to start is not
    // stored, so the next load tries again.
    if (watcher_ || mountTablePath() != volumes::kSystemMountTable) return;
    auto w = std::make_unique<Watcher>();
    if (w->start()) watcher_ = std::move(w);
}

void KXDrivesManager::stopWatching() {
    // Declared outside the locked block so that the watcher is destroyed, and its thread joined,
    // after watchLock_ is released.
    std::unique_ptr<Watcher> w;
    {
        std::lock_guard lock(watchLock_);
        w.swap(watcher_);
    }
}

void KXDrivesManager::threadedLoadMethod() {
    KXFile::threadedLoadMethod();
    if (filePath().empty()) return;
    setStatus(kxfilestatus::Loading);
    // Watching starts before the table is read, so that a mount made during the read still raises
    // a signal and leads to another load.
    startWatching();
    // A table that cannot be read counts as empty, and the load then ends with no volumes.
    const std::string text = regularfile::read(mountTablePath(), regularfile::kUnsizedMost).value_or(std::string());
    std::vector<Ref<KXFile>> listed;
    std::vector<Volume> found;
    auto self = selfRef<KXFile>();
    for (const auto& e : volumes::parseMountTable(text)) {
        if (!volumes::isUserVolume(e) || !files::isPathADirectory(e.mountPoint)) continue;
        // The root is exempt from the visibility test, so it is listed whatever that test would
        // say.
        if (e.mountPoint != "/" && !files::fileVisibleAtPath(e.mountPoint)) continue;
        auto folder = KXFileManager::fileAtPathOfType(e.mountPoint, kxfiletype::Folder);
        if (!folder || folder->type() != kxfiletype::Folder) continue;
        // A mount point can appear twice in the table; the first entry wins.
        if (std::find(listed.begin(), listed.end(), folder) != listed.end()) continue;
        // When addDelegate() returns false, the folder is still listed if it already has
        // delegates.
        if (!folder->addDelegate(self, false) && folder->delegateObjects().empty()) continue;
        Volume v{e.mountPoint == "/" ? std::string("File System") : folder->fileName(), e.mountPoint, e.device,
                 e.fsType};
        if (struct statvfs s{}; ::statvfs(e.mountPoint.c_str(), &s) == 0) {
            // Widened before multiplying: 2,000,000 blocks of 4,096 bytes make 8,192,000,000,
            // which does not fit in 32 bits. If statvfs fails, both sizes keep their initial
            // values.
            v.freeBytes = uint64_t(s.f_bavail) * s.f_frsize;
            v.totalBytes = uint64_t(s.f_blocks) * s.f_frsize;
        }
        listed.push_back(folder);
        found.push_back(v);
    }
    // In name order, ignoring case.
    std::vector<size_t> order(listed.size());
    // Indexes are sorted instead of the items because two lists must stay in step. Names "usb" and
    // "Backup" give the order 1, 0, which is then applied to both; equal names keep their table
    // order.
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return kxpath::lowerCase(found[a].name) < kxpath::lowerCase(found[b].name);
    });
    std::vector<Ref<KXFile>> sortedItems;
    std::vector<Volume> sortedVolumes;
    for (size_t i : order) {
        sortedItems.push_back(listed[i]);
        sortedVolumes.push_back(found[i]);
    }
    listed = std::move(sortedItems);
    found = std::move(sortedVolumes);
    std::vector<Ref<KXFile>> dropped;
    {
        std::lock_guard lock(contentsLock_);
        for (auto& old : contents_)
            if (std::find(listed.begin(), listed.end(), old) == listed.end()) dropped.push_back(old);
        contents_ = listed;
    }
    {
        std::lock_guard lock(volumesLock_);
        volumes_ = found;
    }
    // Done after contentsLock_ is released, so no call into another item is made while holding it.
    for (auto& v : dropped) v->removeDelegate(self, false);
    std::string d = "Format: Volumes Manager\nDescription: Shows detected drives\n";
    d += listed.empty() ? std::string("Contents: No Volumes detected\n")
                        : "Contents: " + std::to_string(listed.size()) + " Volumes\n";
    setExtendedFileDescription(d);
}

void KXDrivesManager::refresh() {
    // A table notice can still arrive after deletion and must not queue the item again.
    if (isDeleted()) return;
    KXFile::refresh();
    KXFileManager::defaultManager()->addFileToLoadingQueue(selfRef<KXFile>());
}

void KXDrivesManager::unload() {
    KXFile::unload();
    stopWatching();
    setStatus(kxfilestatus::NotLoaded);
}

std::vector<KXDrivesManager::Volume> KXDrivesManager::volumes() const {
    std::lock_guard lock(volumesLock_);
    return volumes_;
}

void KXDrivesManager::prepareToBeDeleted() {
    if (isDeleted()) return;
    // The observer goes before the watcher, so a last notice from the thread finds nobody to queue
    // a load.
    NotificationCenter::defaultCenter().removeObserver(token_);
    stopWatching();
    KXFile::prepareToBeDeleted();
}

// Covers an item destroyed without prepareToBeDeleted(); after it, stopWatching() finds no watcher
// and does nothing.
KXDrivesManager::~KXDrivesManager() {
    if (token_) NotificationCenter::defaultCenter().removeObserver(token_);
    stopWatching();
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXDrivesManager, "KXFile", nullptr, (kxkinds::entry(KXDrivesManager::fileClass(), 20)))
