#pragma once
// One compiled build of a Vuo composition: the composition file, its modification date when it
// was built, and the library or executable built from it (with the application's path for an
// executable). Items handed out by the cache are copies.

#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class VuoCacheItem : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<VuoCacheItem> make() { return makeObject<VuoCacheItem>(); }
    static Ref<VuoCacheItem> initWithVuoFile(std::optional<std::string> file, std::optional<std::string> dylib,
                                             std::optional<std::string> exe, std::optional<double> modDate,
                                             std::optional<std::string> appPath);
    Ref<VuoCacheItem> copy() const;

    // {"p", "m" (seconds since 2001), "d", "e", "ap"}, each only when set. "m" also reads as a date.
    Value createSnapshot() const;
    void loadSnapshot(const Value& snap);

    // The file exists, every built path names a file, and an executable was built by this
    // application path.
    bool isValid(const std::string& appPath) const;
    // The file's modification date is still the one it was built from.
    bool upToDate() const;
    void returnToCache() {}
    // "<VuoCacheItem D Name.vuo..., /path/of/the/library>", E for executables, ? otherwise.
    std::string description() const override;

    std::optional<std::string> vuoFilePath, cachedDylibPath, cachedExePath, appPathWhenExeCompiled;
    std::optional<double> modDate;

    // A file's modification time in seconds since 2001; nullopt when it does not exist.
    static std::optional<double> modificationDate(const std::string& path);

protected:
    VuoCacheItem() = default;
};
