/*
 * Builds search queries for a missing file, chooses among the results it is handed, and works out
 * where a file from the same folder may have moved. The functions keep no state, and only
 * existsInsideFolders looks at the disk; the others work on strings alone. isInside and
 * relatedPath first put their paths through normalPath and rely on its form: single slashes, no
 * dot parts and no trailing slash except in the root itself.
 */
#include "app/filebrowser/RelinkRules.h"
#include "platform/foundation/UTF8.h"

#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace relinkrules {

std::string escapeQueryText(const std::string& name) {
    std::string out;
    out.reserve(name.size() + 4);
    for (char c : name) {
        if (c == '\\' || c == '"' || c == '*' || c == '?') out += '\\';
        out += c;
    }
    return out;
}

std::string nameQuery(const std::string& fileName, const std::string& kindQuery) {
    // With no kind given, the second half of the query can match nothing, so only the whole-name
    // half finds files.
    const std::string kind = kindQuery.empty() ? "(false)" : kindQuery;
    // The star is added after escaping, so it stays a wildcard: Clip.mov finds names starting with
    // Clip.mov, or names starting with Clip that are also of the kind.
    return "((kMDItemDisplayName == \"" + escapeQueryText(fileName) + "*\"cd)||((kMDItemDisplayName == \"" +
           escapeQueryText(baseName(fileName)) + "*\"cd)&&" + kind + "))";
}

std::string creationDateQuery(double created) {
    char text[160];
    // For created = 100 the bounds print as 99.950000 and 100.050000.
    std::snprintf(text, sizeof text, "((kMDItemContentCreationDate >= %f)&&(kMDItemContentCreationDate <= %f))",
                  created - kCreationDateWindow, created + kCreationDateWindow);
    return text;
}

std::string lastComponent(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string baseName(const std::string& fileName) {
    size_t dot = fileName.find_last_of('.');
    // A dot in front is part of the name, so .hidden stays whole; a.tar.gz loses only its last
    // extension and gives a.tar.
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return utf8::folded(a, true, false) == utf8::folded(b, true, false);
}

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    // rfind from position 0 can match only at the start, so the rest of the text is not searched.
    return utf8::folded(text, true, false).rfind(utf8::folded(prefix, true, false), 0) == 0;
}

Decision decideByName(const std::string& missingPath, const std::vector<Candidate>& found, bool automatic) {
    const std::string name = lastComponent(missingPath);
    std::vector<size_t> exact;
    for (size_t i = 0; i < found.size(); ++i)
        if (found[i].relinkable && equalIgnoringCase(lastComponent(found[i].path), name)) exact.push_back(i);
    // Results with other names do not block an automatic take, but two exact matches do, as
    // nothing here tells them apart.
    if (automatic) {
        if (exact.size() == 1) return {Choice::Take, exact.front()};
        return {Choice::Skip, 0};
    }
    if (found.empty()) return {Choice::Skip, 0};
    // The index points into found, not into exact; without an exact match the first result is
    // offered, relinkable or not.
    return {Choice::Ask, exact.empty() ? 0 : exact.front()};
}

Decision decideFallback(const std::vector<Candidate>& found, bool automatic) {
    std::vector<size_t> usable;
    for (size_t i = 0; i < found.size(); ++i)
        if (found[i].relinkable && found[i].sameKind) usable.push_back(i);
    if (automatic) {
        // Stricter than decideByName: the usable file must be the only result, so even one more of
        // another kind leads to Skip.
        if (found.size() == 1 && usable.size() == 1) return {Choice::Take, usable.front()};
        return {Choice::Skip, 0};
    }
    if (found.empty()) return {Choice::Skip, 0};
    return {Choice::Ask, usable.empty() ? 0 : usable.front()};
}

namespace {
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= path.size()) {
        size_t next = path.find('/', at);
        if (next == std::string::npos) next = path.size();
        // Empty parts are dropped, so /a//b/ gives a and b.
        if (next > at) out.push_back(path.substr(at, next - at));
        at = next + 1;
    }
    return out;
}
// Joins the first count parts; count must not exceed the size of parts. Zero parts give the root.
std::string join(const std::vector<std::string>& parts, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += "/" + parts[i];
    return out.empty() ? "/" : out;
}
}  // namespace

// Works on the text alone and follows no symlinks: /a/../b becomes /b, while /../b gives nothing.
std::optional<std::string> normalPath(const std::string& path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::vector<std::string> out;
    for (const std::string& part : components(path)) {
        if (part == ".") continue;
        if (part == "..") {
            if (out.empty()) return std::nullopt;
            out.pop_back();
            continue;
        }
        out.push_back(part);
    }
    return join(out, out.size());
}

bool isInside(const std::string& path, const std::string& folder) {
    std::optional<std::string> p = normalPath(path), f = normalPath(folder);
    if (!p || !f) return false;
    // The root already ends in a slash, so the test below, which expects a slash right after the
    // folder, would fail for it.
    if (*f == "/") return true;
    // The slash test keeps /a/bc out of /a/b. The comparison respects case.
    return *p == *f || (p->size() > f->size() && p->compare(0, f->size(), *f) == 0 && (*p)[f->size()] == '/');
}

namespace {
std::optional<std::string> resolved(const std::string& path) {
    char buffer[PATH_MAX];
    // realpath fails with ELOOP on a symlink loop rather than following it.
    if (!::realpath(path.c_str(), buffer)) return std::nullopt;
    return std::string(buffer);
}
}  // namespace

// Resolving comes before the comparison, so a link within a folder that leads elsewhere counts by
// its target. A folder that can't be resolved is passed over and the others are still tried.
bool existsInsideFolders(const std::string& path, const std::vector<std::string>& folders) {
    std::optional<std::string> real = resolved(path);
    if (!real) return false;
    for (const std::string& folder : folders) {
        std::optional<std::string> f = resolved(folder);
        if (f && isInside(*real, *f)) return true;
    }
    return false;
}

// For example, /A/Vids/x.mov found at /B/Vids/x.mov shares the tail Vids/x.mov, so the roots are
// /A and /B, and the sibling /A/Aud/y.wav is looked for at /B/Aud/y.wav.
std::optional<std::string> relatedPath(const std::string& oldPath, const std::string& newPath,
                                       const std::string& siblingOldPath) {
    std::optional<std::string> o = normalPath(oldPath), n = normalPath(newPath), q = normalPath(siblingOldPath);
    if (!o || !n || !q) return std::nullopt;
    std::vector<std::string> oc = components(*o), nc = components(*n);
    if (oc.empty() || nc.empty() || !equalIgnoringCase(oc.back(), nc.back())) return std::nullopt;
    // The shared tail: the file name, and the folders above it that are named alike.
    size_t tail = 0;
    while (tail < oc.size() && tail < nc.size() && oc[oc.size() - 1 - tail] == nc[nc.size() - 1 - tail]) ++tail;
    if (tail == 0) tail = 1;  // names equal apart from case
    const std::string oldRoot = join(oc, oc.size() - tail), newRoot = join(nc, nc.size() - tail);
    // A sibling equal to the old root has to stop here, as the substr below would start past its
    // end and throw.
    if (*q == *o || !isInside(*q, oldRoot) || *q == oldRoot) return std::nullopt;
    // The root is itself the slash, so one character is cut; after other roots the separating
    // slash goes too.
    std::string rest = oldRoot == "/" ? q->substr(1) : q->substr(oldRoot.size() + 1);
    std::optional<std::string> moved = normalPath(newRoot == "/" ? "/" + rest : newRoot + "/" + rest);
    // A sibling named like the found file apart from case is another file: never the same one.
    if (moved && *moved == *n) return std::nullopt;
    return moved;
}

}  // namespace relinkrules
