#pragma once
// The "Volumes" directory: one folder item per mounted file system of the system's mount
// table, with its name and free space. A watcher thread reads the table's change signal and
// posts "KXMountTableChangedNotification"; the directory lists again on that notice.

#include <cstdint>
#include <string>
#include <vector>

#include "app/library/items/KXFile.h"
#include "platform/foundation/NotificationCenter.h"

inline constexpr const char* kKXMountTableChangedNotification = "KXMountTableChangedNotification";

namespace volumes {
struct MountEntry {
    std::string device, mountPoint, fsType;
};
// The lines of a mount table ("device mount-point type options freq pass", octal escapes as
// the kernel writes them); malformed lines are skipped.
std::vector<MountEntry> parseMountTable(const std::string& text);
// True for file systems a user stores media on (block devices, network and removable file
// systems), false for the kernel's own (proc, sysfs, cgroup, tmpfs, ...).
bool isUserVolume(const MountEntry& entry);
}  // namespace volumes

class KXDrivesManager : public KXFile {
public:
    struct Volume {
        std::string name, mountPoint, device, fsType;
        uint64_t freeBytes = 0, totalBytes = 0;
    };
    static KXFileClass fileClass();
    static Ref<KXDrivesManager> createWithPath(const std::string& path);
    // Where the table is read (tests point it at a fixture; "" restores the system's).
    static void setMountTablePath(const std::string& path);
    static std::string mountTablePath();

    void generalInit() override;
    std::string fileName() const override { return "Volumes"; }
    bool isDirectory() const override { return true; }
    bool isDiskBased() const override { return false; }
    bool isBuiltInFile() const override { return true; }
    Ref<KXFile> parent() override;
    int64_t statusForFile(const Ref<KXFile>&) override { return kxfilestatus::NotLoaded; }

    void threadedLoadMethod() override;
    void refresh() override;
    void unload() override;
    void prepareToBeDeleted() override;
    ~KXDrivesManager() override;

    // The listed volumes, in the order of contents().
    std::vector<Volume> volumes() const;

protected:
    KXDrivesManager() = default;
    friend struct ::ObjectFactory;

private:
    void startWatching();
    void stopWatching();

    mutable std::mutex volumesLock_;
    std::vector<Volume> volumes_;
    NotificationToken token_;
    std::mutex watchLock_;
    struct Watcher;
    std::unique_ptr<Watcher> watcher_;
};
