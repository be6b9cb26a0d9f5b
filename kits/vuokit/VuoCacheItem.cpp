/*
 * Holds the record that ties a composition file to a build made from it, and decides whether that
 * build can still be used. A record is filled by initWithVuoFile after a build or by loadSnapshot
 * from a saved list, and createSnapshot turns it back into plain values. isValid checks that the
 * files are there, upToDate that the composition has not changed since; VuoCache needs both when
 * it loads its lists. There is no lock here, so sharing between threads is left to the owner.
 */
#include "kits/vuokit/VuoCacheItem.h"

#include <sys/stat.h>

#include <filesystem>

namespace {
constexpr double kUnixToReference = 978307200.0;  // 2001-01-01 in Unix seconds

// nullopt, a missing path and a folder all give false; a symbolic link to a file gives true.
bool isFile(const std::optional<std::string>& path) {
    std::error_code ec;
    return path && std::filesystem::is_regular_file(*path, ec);
}
}  // namespace

Ref<VuoCacheItem> VuoCacheItem::initWithVuoFile(std::optional<std::string> file, std::optional<std::string> dylib,
                                                std::optional<std::string> exe, std::optional<double> modDate,
                                                std::optional<std::string> appPath) {
    Ref<VuoCacheItem> item = make();
    item->vuoFilePath = std::move(file);
    item->cachedDylibPath = std::move(dylib);
    item->cachedExePath = std::move(exe);
    item->modDate = modDate;
    item->appPathWhenExeCompiled = std::move(appPath);
    return item;
}

Ref<VuoCacheItem> VuoCacheItem::copy() const {
    return initWithVuoFile(vuoFilePath, cachedDylibPath, cachedExePath, modDate, appPathWhenExeCompiled);
}

std::optional<double> VuoCacheItem::modificationDate(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // A file changed at Unix time 978307201.5 gives 1.5; dates before 2001 come out negative.
    return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) * 1e-9 - kUnixToReference;
}

Value VuoCacheItem::createSnapshot() const {
    Value snap = Value::dictionary();
    if (vuoFilePath) snap.set("p", *vuoFilePath);
    if (modDate) snap.set("m", *modDate);
    if (cachedDylibPath) snap.set("d", *cachedDylibPath);
    if (cachedExePath) snap.set("e", *cachedExePath);
    if (appPathWhenExeCompiled) snap.set("ap", *appPathWhenExeCompiled);
    return snap;
}

void VuoCacheItem::loadSnapshot(const Value& snap) {
    // A key that is absent or holds another type reads as nullopt. Since each field is assigned,
    // nothing of the item's earlier state survives a load.
    auto text = [&](const char* key) -> std::optional<std::string> {
        const Value& v = snap[key];
        return v.isString() ? std::optional<std::string>(v.asString()) : std::nullopt;
    };
    vuoFilePath = text("p");
    cachedDylibPath = text("d");
    cachedExePath = text("e");
    appPathWhenExeCompiled = text("ap");
    const Value& m = snap["m"];
    modDate = m.isNumber() ? std::optional<double>(m.toDouble())
              : m.isDate() ? std::optional<double>(m.asDate().secondsSinceReferenceDate)
                           : std::nullopt;
}

// An item with no build path at all passes, so a caller that needs a build must check the path as
// well. The application path matters for executables only, and a missing one does not equal any
// appPath.
bool VuoCacheItem::isValid(const std::string& appPath) const {
    if (!isFile(vuoFilePath)) return false;
    if (cachedDylibPath && !isFile(cachedDylibPath)) return false;
    if (cachedExePath && (!isFile(cachedExePath) || appPathWhenExeCompiled != appPath)) return false;
    return true;
}

bool VuoCacheItem::upToDate() const {
    if (!modDate || !vuoFilePath) return false;
    const std::optional<double> now = modificationDate(*vuoFilePath);
    // The comparison is exact, so an older date is as stale as a newer one: a file put back with
    // date 90 does not match a build from 100. An unreadable date gives false.
    return now && *now == *modDate;
}

std::string VuoCacheItem::description() const {
    const std::string name = vuoFilePath ? std::filesystem::path(*vuoFilePath).filename().string() : "(null)";
    if (cachedDylibPath) return "<VuoCacheItem D " + name + "..., " + *cachedDylibPath + ">";
    if (cachedExePath) return "<VuoCacheItem E " + name + "..., " + *cachedExePath + ">";
    return "<VuoCacheItem ? " + name + "...>";
}
