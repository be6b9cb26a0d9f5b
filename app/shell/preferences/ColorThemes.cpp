/*
 * Finds, lists, checks, reads and writes colour theme files. The functions keep no state between
 * calls: folders, names and bytes come from the caller, and failures come back as an empty
 * optional or as false with a reason. Decoding is separate from reading, so bytes from readFile
 * still have to pass decodeColorSet.
 */
#include "app/shell/preferences/ColorThemes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/foundation/RegularFile.h"
#include "platform/foundation/UTF8.h"

namespace colorthemes {

namespace fs = std::filesystem;

std::optional<Value> decodeColorSet(const Value::Data& bytes) {
    auto decoded = keyedarchive::unarchive(bytes);
    if (!decoded || !decoded->isDictionary()) return std::nullopt;
    // Sections are known by their suffix: "fooColorDict" must hold a dictionary, or the whole set
    // is refused. The bare name "ColorDict" has exactly 9 characters and is not checked, nor are
    // other keys.
    for (const auto& [key, section] : decoded->asDictionary())
        if (key.size() > 9 && key.compare(key.size() - 9, 9, "ColorDict") == 0 && !section.isDictionary())
            return std::nullopt;
    return decoded;
}

std::string themesFolderIn(const std::string& parent, bool create) {
    // An existing folder wins, with "Themes" tried before "themes". If neither exists the path
    // with the capital is returned, whether or not it gets created.
    for (const char* name : {"Themes", "themes"}) {
        std::error_code ec;
        const std::string candidate = parent + "/" + name;
        if (fs::is_directory(candidate, ec)) return candidate;
    }
    const std::string path = parent + "/Themes";
    if (create) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        ::mkdir(path.c_str(), 0755);
    }
    return path;
}

std::vector<std::string> listThemes(const std::vector<std::string>& folders, const std::function<bool()>& stopped) {
    std::set<std::string> names;
    const std::string ext = kExtension;
    for (const auto& folder : folders) {
        std::error_code ec;
        // A folder that cannot be opened sets ec and is skipped, so the others are still listed.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (stopped && stopped()) return {};
            const std::string file = it->path().filename().string();
            if (file.size() > ext.size() && file.compare(file.size() - ext.size(), ext.size(), ext) == 0)
                names.insert(file.substr(0, file.size() - ext.size()));
        }
    }
    std::vector<std::string> out(names.begin(), names.end());
    // The set has merged names found in several folders and put them in byte order; the stable
    // sort keeps that order for names that compare equal when folded.
    std::stable_sort(out.begin(), out.end(),
                     [](const std::string& a, const std::string& b) { return utf8::foldedLess(a, b); });
    return out;
}

// Without a slash the file stays in the chosen folder; the leading-dot rule shuts out hidden names
// as well as "." and "..". A zero byte would cut the path short in the C calls.
bool isValidExportName(const std::string& name) {
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool writeTheme(const std::string& folder, const std::string& name, const Value::Data& bytes, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!isValidExportName(name)) return fail("not a file name");
    const std::string path = folder + "/" + name + kExtension;
    // The temporary file sits in the target folder so that rename stays on one file system and
    // replaces an old theme in one step. mkstemp writes the chosen name into this string, which
    // rename and unlink use later.
    std::string tmp = folder + "/.theme-XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return fail(std::strerror(errno));
    ::fchmod(fd, 0644);
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than asked, so the loop goes on from what is done and
        // retries after a signal.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    const bool written = done == bytes.size() && ::fsync(fd) == 0;
    // Kept here because close and unlink may change errno before the reason is reported.
    const int saved = errno;
    ::close(fd);
    if (!written || ::rename(tmp.c_str(), path.c_str()) != 0) {
        const int why = written ? errno : saved;
        ::unlink(tmp.c_str());
        return fail(std::strerror(why));
    }
    return true;
}

std::optional<Value::Data> readFile(const std::string& path, size_t limit) {
    const std::optional<std::string> bytes = regularfile::read(path, limit);
    if (!bytes) return std::nullopt;
    return Value::Data(bytes->begin(), bytes->end());
}

}  // namespace colorthemes
