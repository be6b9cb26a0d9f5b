/*
 * Reads and writes the property-list file of an asset library and checks its records before they
 * reach an asset. A load goes through read, then forEachRecord, whose callback can hand each
 * record to applyRecord; a save goes through write. The two callback wrappers at the end delay or
 * move folder-change reports to another queue and share the scan guard's stop flag, which they
 * test both when a change comes in and when its work runs.
 */
#include "app/assets/AssetLibraryFile.h"

#include <sys/stat.h>
#include <atomic>
#include <cstdio>
#include <memory>
#include <set>
#include <utility>

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

namespace asset_library_file {
std::optional<Value> read(const std::string& libraryPath, const char* method) {
    const std::string path = paths::expandTilde(libraryPath);
    struct stat st {};
    // A file that cannot be examined for whatever reason counts as missing: nothing is logged and
    // nothing is moved.
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    std::string error;
    std::optional<Value> library = plist::readFile(path, &error);
    if (library && library->isDictionary()) return library;
    const std::string aside = path + ".corrupt";
    // The rename replaces an earlier ".corrupt" file, so the folder holds just the last one set
    // aside.
    const bool moved = std::rename(path.c_str(), aside.c_str()) == 0;
    if (error.empty()) error = "the root is not a dictionary";
    KXLog("\t\terr: %s - the library file %s cannot be read (%s); %s %s", method, path.c_str(), error.c_str(),
          moved ? "it was moved to" : "it could not be moved to", aside.c_str());
    return std::nullopt;
}

namespace {
// The first key of the record whose value is not of its kind; nullptr when each is.
const char* misshapenKey(const Value& record) {
    // A key that is absent passes; just a present value of the wrong kind rejects the record.
    for (const char* key : {"deletable", "enabled", "isTXT"})
        if (record.has(key) && !record[key].isNumber()) return key;
    for (const char* key : {"fxDescription", "resourceName"})
        if (record.has(key) && !record[key].isString()) return key;
    if (record.has("assetSnapDict") && !record["assetSnapDict"].isDictionary()) return "assetSnapDict";
    if (record.has("categories")) {
        const Value& categories = record["categories"];
        if (!categories.isArray()) return "categories";
        for (const Value& category : categories.asArray())
            if (!category.isString()) return "categories";
    }
    return nullptr;
}
}  // namespace

void forEachRecord(const Value& library,
                   const std::function<void(int64_t type, const std::string& name, const Value& record)>& fn,
                   const std::function<bool(int64_t type)>& userMade) {
    const Value& raw = library["rawAssets"];
    if (!raw.isArray()) return;
    std::set<std::pair<int64_t, std::string>> seen;
    for (const Value& entry : raw.asArray()) {
        if (!entry.isDictionary() || !entry["type"].isInteger() || !entry["name"].isString()) continue;
        if (const char* key = misshapenKey(entry)) {
            KXLog("\t\terr: the library entry \"%s\" was skipped: its \"%s\" is not of its kind",
                  entry["name"].asString().c_str(), key);
            continue;
        }
        // The type is cut to 32 bits before the duplicate check, so 4294967297 and 1 count as the
        // same type.
        const int64_t type = int64_t(int32_t(entry["type"].toInt()));
        const std::string& name = entry["name"].asString();
        if (seen.insert({type, name}).second) {
            fn(type, name, entry);
            continue;
        }
        // A second entry of one type and name would be applied over the first.
        if (!userMade || !userMade(type)) {
            KXLog("\t\terr: the library entry \"%s\" is listed twice; the later one was skipped", name.c_str());
            continue;
        }
        std::string unique;
        // The insert both tests and reserves the name. With "Glow" and "Glow 2" already seen,
        // another "Glow" tries "Glow 2", fails, and becomes "Glow 3".
        for (int i = 2; !seen.insert({type, unique = name + " " + std::to_string(i)}).second; ++i) {}
        KXLog("the library entry \"%s\" is listed twice; the later one is kept as \"%s\"", name.c_str(),
              unique.c_str());
        // The record is copied because the library passed in is const, and its "name" must agree
        // with the name given to fn.
        Value renamed = entry;
        renamed.set("name", unique);
        fn(type, unique, renamed);
    }
}

void applyRecord(AssetRef& asset, const Value& record) {
    // Taken before loadSnapshot, which may overwrite it with the name stored in the file.
    const AssetRef::Name resource = asset.resourceName();
    asset.loadSnapshot(record);
    asset.setResourceName(resource);
}

void logFoldersRead(const char* folders) { KXLog("\tthe %s folders are read", folders); }

void markMissing(AssetRef& asset) {
    asset.setMissing(true);
    asset.setDeletable(true);
}

std::function<void(const std::string&)> coalesced(double delay, const Ref<dispatch::Queue>& queue,
                                                  std::function<void(const std::string& path)> changed) {
    // Shared, so that copies of the returned callback and the delayed block work on one flag.
    auto pending = std::make_shared<std::atomic<bool>>(false);
    return [delay, queue, changed = std::move(changed), pending](const std::string& path) {
        // exchange returns the old value, so just the change that finds the flag clear schedules a
        // run. With a delay of 2, changes at 0, 0.5 and 1.9 seconds give one run at 2 seconds,
        // with the path of the first.
        if (scanguard::stopped() || pending->exchange(true)) return;
        dispatch::after(delay, queue, [changed, pending, path] {
            // Cleared before changed runs, so a change that arrives during the run schedules
            // another instead of being lost.
            pending->store(false);
            if (!scanguard::stopped()) changed(path);
        });
    };
}

std::function<void(const std::string&)> onMainThread(std::function<void(const std::string& path)> changed) {
    return [changed = std::move(changed)](const std::string& path) {
        if (scanguard::stopped()) return;
        dispatch::asyncMainOrNow([changed, path] {
            // Tested again because the scans may have stopped while the block was queued.
            if (!scanguard::stopped()) changed(path);
        });
    };
}

bool write(const std::string& libraryPath, const Value& library, const char* method) {
    const std::string path = paths::expandTilde(libraryPath);
    const std::string::size_type slash = path.rfind('/');
    // A bare file name has no folder to make, nor has a file directly under the root, whose slash
    // is at 0.
    if (slash != std::string::npos && slash > 0) paths::ensureFolder(path.substr(0, slash));
    std::string error;
    if (plist::writeFile(path, library, plist::Format::XML, &error)) return true;
    KXLog("\t\terr: couldn't write to disk! %s", method);
    KXLog("\t\t%s: %s", path.c_str(), error.c_str());
    return false;
}
}  // namespace asset_library_file
