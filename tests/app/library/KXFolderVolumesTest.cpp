// Folders on disk listed live, and the volumes of the mount table.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "LibraryTestSupport.h"
#include "app/library/items/KXKQueueCenter.h"
#include "app/library/kinds/KXDrivesManager.h"
#include "app/library/kinds/KXFolder.h"
#include "tests/support/TestEnvironment.h"

namespace {
using libtest::FakeDelegate;
namespace st = kxfilestatus;

// The temporary stream is closed at the end of the statement, so the one-byte file is complete on
// disk when this returns.
void touch(const std::string& path) { std::ofstream(path) << "x"; }
// With no slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole string comes back.
std::string lastComponent(const std::string& p) { return p.substr(p.find_last_of('/') + 1); }

// Each name is followed by a space, the last one too, so expected strings end in a space and an
// empty folder gives "".
std::string names(const Ref<KXFile>& dir) {
    std::string out;
    for (auto& f : dir->contents()) out += lastComponent(f->filePath()) + " ";
    return out;
}
}  // namespace

TEST(KXFolder, ListsFoldersFirstInNameOrderAndFollowsTheDirectory) {
    auto m = KXFileManager::defaultManager();
    std::string root = testenv::makeTempFolder("folder");
    for (const char* d : {"beta", "Alpha"}) ::mkdir((root + "/" + d).c_str(), 0755);
    for (const char* f : {"b.mov", "A.mov", "c.mov", ".hidden.mov", "old~.qtz", "notes.unknownext"})
        touch(root + "/" + f);

    auto folder = KXFileManager::fileAtPath(root);
    ASSERT_TRUE(folder && folder->type() == kxfiletype::Folder);
    // Before the load the text is an estimate over raw directory entries: 2 folders + 6 files = 8,
    // with the hidden, "~" and unknown-extension files counted. The listing drops those three,
    // hence 5 below.
    EXPECT_EQ(folder->extendedFileDescription(), "Format: Folder\nContents: 8 Files (estimated)\n");
    auto d = FakeDelegate::make(st::Loaded);
    folder->addDelegate(d);
    m->waitUntilIdle();
    EXPECT_EQ(names(folder), "Alpha beta A.mov b.mov c.mov ");
    EXPECT_EQ(folder->extendedFileDescription(), "Format: Folder\nContents: 5 Files\n");
    // The folder is loaded itself, yet it answers NotLoaded for its children: holding a folder
    // does not ask for its items to be loaded.
    for (auto& child : folder->contents()) EXPECT_EQ(folder->statusForFile(child), st::NotLoaded);
    // Lets the queue center finish its pending requests before the disk is altered below.
    KXKQueueCenter::mainCenter()->waitForRequests();

    // An entry added and one removed on disk: listed again.
    touch(root + "/B2.mov");
    ASSERT_EQ(std::remove((root + "/c.mov").c_str()), 0);
    // The change on disk is noticed at a time of its own, so a single wait for idle could return
    // before the relisting is queued; the wait is repeated inside the poll.
    ASSERT_TRUE(libtest::waitFor([&] {
        m->waitUntilIdle();
        // Case is ignored, and '.' sorts before '2', so b.mov comes ahead of B2.mov.
        return names(folder) == "Alpha beta A.mov b.mov B2.mov ";
    })) << names(folder);

    // A child's news reaches the folder's delegates.
    int before = d->changes.load();
    // Index 2 is A.mov, the first entry after the two folders. The count is read straight after
    // the call, so the news has to arrive before it returns.
    folder->contents()[2]->notifyDelegatesFileDidChange();
    EXPECT_EQ(d->changes.load(), before + 1);

    // Unloading forgets the children.
    folder->removeDelegate(d);
    folder->unload();
    EXPECT_TRUE(folder->contents().empty());
}

// Making a folder's item reads a bounded part of a large folder, as the item may be asked for on
// the main thread (its listing comes with the load, on the load's queue).
TEST(KXFolder, TheEstimateOfALargeFolderCountsABoundedNumberOfEntries) {
    const std::string root = testenv::makeTempFolder("large");
    const size_t most = KXFolder::kMaxEstimatedEntries;
    for (size_t i = 0; i < most + 50; ++i) touch(root + "/n" + std::to_string(i));
    auto folder = KXFileManager::fileAtPath(root);
    ASSERT_TRUE(folder && folder->type() == kxfiletype::Folder);
    EXPECT_EQ(folder->extendedFileDescription(),
              "Format: Folder\nContents: more than " + std::to_string(most) + " Files (estimated)\n");
    // The limit itself still gives a plain number; "more than" is for folders that exceed it.
    const std::string full = testenv::makeTempFolder("full");
    for (size_t i = 0; i < most; ++i) touch(full + "/n" + std::to_string(i));
    auto counted = KXFileManager::fileAtPath(full);
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->extendedFileDescription(),
              "Format: Folder\nContents: " + std::to_string(most) + " Files (estimated)\n");
}

TEST(KXFolder, ListingAFolderNobodyKeepsLoadedGivesAllItsItems) {
    // Each listing loads the folder, which then queues an unload that empties it.
    std::string root = testenv::makeTempFolder("listing");
    for (int i = 0; i < 6; ++i) touch(root + "/clip" + std::to_string(i) + ".mov");
    auto m = KXFileManager::defaultManager();
    // Many rounds, so that a listing can meet the unload queued by the one before it; an emptied
    // result would show as a size below 6.
    for (int round = 0; round < 60; ++round)
        ASSERT_EQ(m->contentsOfDirectoryAtPath(root).size(), 6u) << "round " << round;
    m->waitUntilIdle();
}

TEST(KXVolumes, MountTableParsing) {
    // mountPoint and user are compared only for lines that parse. In the table, \040 is an octal
    // escape for a space (4 * 8 = 32), while a backslash with no digits after it stays as it is. A
    // relative mount point or a line of two fields yields no entry. "/trailing\" counts as a user
    // volume, so being under /media or /mnt is not required.
    struct Case {
        const char* line;
        size_t entries;
        const char* mountPoint;
        bool user;
    } cases[] = {
        {"/dev/sda1 /media/disk\\040one ext4 rw 0 0", 1, "/media/disk one", true},
        {"proc /proc proc rw 0 0", 1, "/proc", false},
        {"tmpfs /run tmpfs rw 0 0", 1, "/run", false},
        {"/dev/loop3 /snap/core squashfs ro 0 0", 1, "/snap/core", false},
        {"server:/share /mnt/share nfs4 rw 0 0", 1, "/mnt/share", true},
        {"/dev/sdb1 relative ext4 rw 0 0", 0, "", false},
        {"/dev/sdb1 /only-two", 0, "", false},
        {"/dev/sdc1 /trailing\\ ext4 rw 0 0", 1, "/trailing\\", true},
        {"", 0, "", false},
    };
    for (const auto& c : cases) {
        auto e = volumes::parseMountTable(c.line);
        ASSERT_EQ(e.size(), c.entries) << c.line;
        // e is empty here, so e[0] must not be reached.
        if (!c.entries) continue;
        EXPECT_EQ(e[0].mountPoint, c.mountPoint) << c.line;
        EXPECT_EQ(volumes::isUserVolume(e[0]), c.user) << c.line;
    }
    // The kernel's own table of this process.
    std::ifstream in("/proc/self/mounts");
    // Read up to the end iterator, as files under /proc report a size of 0.
    std::string text((std::istreambuf_iterator<char>(in)), {});
    auto sys = volumes::parseMountTable(text);
    EXPECT_TRUE(std::any_of(sys.begin(), sys.end(), [](auto& e) { return e.mountPoint == "/"; }));
}

TEST(KXVolumes, ListsMountedVolumesWithFreeSpaceAndFollowsNotices) {
    std::string root = testenv::makeTempFolder("vols");
    for (const char* d : {"disk one", "share", ".hidden", "Music", "backup"}) ::mkdir((root + "/" + d).c_str(), 0755);
    touch(root + "/file-mount");
    std::string table = root + "/mounts";
    // Opening truncates the file, so each call replaces the whole table.
    auto write = [&](const std::string& text) { std::ofstream(table) << text; };
    // Nine lines, four volumes: proc, the hidden folder, the mount point that is a plain file, the
    // absent one and the second "disk one" line are dropped.
    write("server:/x " + root + "/share nfs4 rw 0 0\n" + "/dev/sdc1 " + root + "/Music ext4 rw 0 0\n" + "/dev/sda1 " +
          root + "/disk\\040one ext4 rw 0 0\n" + "proc /proc proc rw 0 0\n" + "/dev/sdb1 " + root +
          "/.hidden ext4 rw 0 0\n" + "/dev/sdb2 " + root + "/file-mount ext4 rw 0 0\n" + "/dev/sdb3 " + root +
          "/absent ext4 rw 0 0\n" + "/dev/sdc2 " + root + "/backup ext4 rw 0 0\n" + "/dev/sda1 " + root +
          "/disk\\040one ext4 rw 0 0\n");
    // Static state, read by the manager when it lists, so it is set before the item is asked for
    // and reset at the end.
    KXDrivesManager::setMountTablePath(table);

    auto m = KXFileManager::defaultManager();
    auto vols =
        std::dynamic_pointer_cast<KXDrivesManager>(KXFileManager::fileAtPathOfType("/Volumes", kxfiletype::Volumes));
    ASSERT_TRUE(vols);
    auto d = FakeDelegate::make(st::Loaded);
    vols->addDelegate(d);
    // The "/Volumes" item may have been made before the path was set, so it is told to read the
    // table again.
    vols->refresh();
    m->waitUntilIdle();
    auto listed = vols->volumes();
    // In name order, ignoring case, whatever the table's order.
    std::vector<std::string> listedNames;
    for (auto& v : listed) listedNames.push_back(v.name);
    // Plain byte order would put "Music" first, since 'M' (77) is less than 'b' (98).
    EXPECT_EQ(listedNames, (std::vector<std::string>{"backup", "disk one", "Music", "share"}));
    ASSERT_EQ(listed.size(), 4u);
    // The mount points are ordinary temporary folders, so the figures depend on the machine and
    // only their relation can be checked.
    EXPECT_GT(listed[0].totalBytes, 0u);
    EXPECT_LE(listed[0].freeBytes, listed[0].totalBytes);
    ASSERT_EQ(vols->contents().size(), 4u);
    // volumes() and contents() run in parallel: the same index means the same mount point.
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(vols->contents()[i]->type(), kxfiletype::Folder);
        EXPECT_EQ(vols->contents()[i]->filePath(), listed[i].mountPoint);
    }
    EXPECT_EQ(vols->extendedFileDescription(),
              "Format: Volumes Manager\nDescription: Shows detected drives\nContents: 4 Volumes\n");

    // Unmount notice: the share goes.
    write("/dev/sda1 " + root + "/disk\\040one ext4 rw 0 0\n");
    // The notice carries no list, so the table has to be rewritten before it is posted.
    NotificationCenter::defaultCenter().post(kKXMountTableChangedNotification);
    ASSERT_TRUE(libtest::waitFor([&] {
        m->waitUntilIdle();
        return vols->volumes().size() == 1;
    }));
    EXPECT_EQ(vols->contents()[0]->filePath(), root + "/disk one");

    // An unreadable table: no volumes.
    ASSERT_EQ(std::remove(table.c_str()), 0);
    NotificationCenter::defaultCenter().post(kKXMountTableChangedNotification);
    ASSERT_TRUE(libtest::waitFor([&] {
        m->waitUntilIdle();
        return vols->contents().empty();
    }));
    EXPECT_NE(vols->extendedFileDescription().find("Contents: No Volumes detected\n"), std::string::npos);
    KXDrivesManager::setMountTablePath("");
}
