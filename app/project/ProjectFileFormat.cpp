/*
 * Turns bytes or a file into a checked project dictionary, and writes such a dictionary back. Both
 * readers end in the same check, so a result carries either a dictionary or a problem, not both.
 * The rest makes and reads the version record and derives names from a path.
 */
#include "app/project/ProjectFileFormat.h"

#include <cmath>
#include <filesystem>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/foundation/PropertyList.h"

namespace projectfile {

namespace {
ReadResult refused(Problem problem, std::string detail = {}) {
    ReadResult r;
    r.problem = problem;
    r.detail = std::move(detail);
    return r;
}

// Each test relies on the one before it: the key is looked up in a known dictionary, and the
// number is compared once the version is known to be there.
ReadResult check(std::optional<Value> root, std::string error) {
    if (!root) return refused(Problem::Unreadable, std::move(error));
    if (!root->isDictionary()) return refused(Problem::NotADictionary);
    const Value& version = (*root)[kVersionKey];
    if (version.isNull()) return refused(Problem::NoVersion);
    // An integer 1 and a real 1.0 both pass. A string "1" is refused as UnknownVersion, with its
    // text as the detail.
    const bool one = (version.isInteger() || version.isReal()) && version.toDouble() == kVersion;
    if (!one) return refused(Problem::UnknownVersion, version.toString());
    ReadResult r;
    r.dictionary = std::move(root);
    return r;
}
}  // namespace

ReadResult parse(const Value::Data& bytes) {
    std::string error;
    auto root = plist::parse(bytes, &error);
    return check(std::move(root), std::move(error));
}

ReadResult readFile(const std::string& path) {
    // The extension decides before the disk is touched, so even a missing "jexo" file is refused
    // as OlderGeneration, not Unreadable.
    if (extensionOf(path) == kOlderExtension) return refused(Problem::OlderGeneration);
    std::string error;
    auto root = plist::readFile(path, &error);
    return check(std::move(root), std::move(error));
}

bool writeFile(const std::string& path, const Value& dictionary, std::string* error) {
    plist::WriteOptions options;
    options.backupPath = path + kBackupSuffix;
    options.removeStaleTemporaries = true;
    return plist::writeFile(path, dictionary, plist::Format::XML, error, options);
}

Value newVersionRecord() { return Value::dictionary({{"dt", Value(Value::Date::now())}, {"vsn", kBundleVersion}}); }

std::optional<Value> versionRecord(const Value& stored) {
    if (stored.isNull()) return std::nullopt;
    std::optional<Value> record = keyedarchive::unarchiveStored(stored);
    if (!record || !record->isDictionary() || !(*record)["dt"].isDate() || !(*record)["vsn"].isString())
        return std::nullopt;
    // Built anew from the two checked keys, so other entries of the stored record are dropped.
    return Value::dictionary({{"dt", (*record)["dt"]}, {"vsn", (*record)["vsn"]}});
}

Value archivedVersionRecord(const Value& record) {
    auto data = keyedarchive::archive(record);
    return data ? Value(*data) : Value();
}

std::string extensionOf(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    return ext.empty() ? ext : ext.substr(1);
}

std::string withProjectExtension(const std::string& path) {
    // The comparison is exact: "show.v2" becomes "show.v2.jexo5", and "show.JEXO5" becomes
    // "show.JEXO5.jexo5".
    return extensionOf(path) == kExtension ? path : path + "." + kExtension;
}

std::string titleForPath(const std::string& path) {
    return path.empty() ? kUntitled : std::filesystem::path(path).stem().string();
}

}  // namespace projectfile
