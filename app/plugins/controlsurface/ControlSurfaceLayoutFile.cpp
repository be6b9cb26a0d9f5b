#include "app/plugins/controlsurface/ControlSurfaceLayoutFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>

#include "app/control/oscquery/OSCQueryJSON.h"
#include "app/foundation/containers/CollectionAdditions.h"
#include "app/plugins/controlsurface/ControlSurfaceView.h"
#include "platform/foundation/Log.h"

namespace {
using File = ControlSurfaceLayoutFile;
const char* const kSanitize = "+[ControlSurfaceLayoutFile sanitize:]";

bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// The deepest nesting of arrays and objects in a JSON text, strings skipped; stops counting
// past limit.
int depthOf(std::string_view text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// Drops every number that is not finite (the depth is bounded before this runs).
size_t dropNonFinite(Value& v) {
    size_t dropped = 0;
    if (Value::Dictionary* d = v.dictionaryPtr()) {
        for (auto it = d->begin(); it != d->end();) {
            if (it->second.isReal() && !std::isfinite(it->second.toDouble())) {
                it = d->erase(it);
                ++dropped;
            } else {
                dropped += dropNonFinite(it->second);
                ++it;
            }
        }
    } else if (Value::Array* a = v.arrayPtr()) {
        const size_t before = a->size();
        std::erase_if(*a, [](const Value& m) { return m.isReal() && !std::isfinite(m.toDouble()); });
        dropped += before - a->size();
        for (Value& m : *a) dropped += dropNonFinite(m);
    }
    return dropped;
}

// "{c, r}" with both sides within the grid bounds; the text unchanged when it is no size.
std::string cappedCounts(const std::string& text, bool& changed) {
    double c = 0, r = 0;
    if (std::sscanf(text.c_str(), " { %lf , %lf }", &c, &r) != 2 || !std::isfinite(c) || !std::isfinite(r)) return text;
    const int cols = std::clamp(int(std::lround(std::clamp(c, 1.0, 1e6))), 1, File::kMaxGridSide);
    int rows = std::clamp(int(std::lround(std::clamp(r, 1.0, 1e6))), 1, File::kMaxGridSide);
    rows = std::min(rows, File::kMaxGridCells / cols);
    const std::string out = "{" + std::to_string(cols) + ", " + std::to_string(rows) + "}";
    changed = cols != c || rows != r;
    return changed ? out : text;
}

// A grid item's counts ("btnCount" or "sldrCount" in its group's settings) within bounds.
void capGrid(Value& entry, const std::string& key) {
    Value::Dictionary* e = entry.dictionaryPtr();
    if (!e) return;
    // An entry holds the element's settings under "element"; an item's own settings are them.
    Value::Dictionary* element = e->count("element") ? (*e)["element"].dictionaryPtr() : e;
    if (!element) return;
    for (auto& [group, settings] : *element) {
        Value::Dictionary* s = settings.dictionaryPtr();
        if (!s) continue;
        for (const char* countsKey : {"btnCount", "sldrCount"}) {
            auto it = s->find(countsKey);
            if (it == s->end() || !it->second.isString()) continue;
            bool changed = false;
            std::string capped = cappedCounts(it->second.asString(), changed);
            if (!changed) continue;
            KXLog("\t\terr: %s - the grid %s of \"%s\" is cut to %s", kSanitize, it->second.asString().c_str(),
                  key.c_str(), capped.c_str());
            it->second = Value(std::move(capped));
        }
    }
}

// A pop-up item's menu ("popUp", "PUB", "menuItemArray") cut to kMaxMenuItems.
void capMenu(Value& entry, const std::string& key) {
    Value::Dictionary* e = entry.dictionaryPtr();
    if (!e) return;
    Value::Dictionary* popUp = e->count("popUp") ? (*e)["popUp"].dictionaryPtr() : e;
    if (!popUp || !popUp->count("PUB")) return;
    Value::Dictionary* pub = (*popUp)["PUB"].dictionaryPtr();
    if (!pub || !pub->count("menuItemArray")) return;
    Value::Array* items = (*pub)["menuItemArray"].arrayPtr();
    if (!items || items->size() <= size_t(File::kMaxMenuItems)) return;
    KXLog("\t\terr: %s - the %zu menu items of \"%s\" are cut to %d", kSanitize, items->size(), key.c_str(),
          File::kMaxMenuItems);
    items->resize(size_t(File::kMaxMenuItems));
}

// Compact JSON text indented by four blanks a level (strings kept as they are).
std::string indented(const std::string& compact) {
    std::string out;
    out.reserve(compact.size() * 2);
    int depth = 0;
    bool inString = false, escaped = false;
    const auto newline = [&] {
        out += '\n';
        out.append(size_t(depth) * 4, ' ');
    };
    for (size_t i = 0; i < compact.size(); ++i) {
        const char c = compact[i];
        if (inString) {
            out += c;
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                out += c;
                break;
            case '{':
            case '[':
                out += c;
                if (i + 1 < compact.size() && (compact[i + 1] == '}' || compact[i + 1] == ']')) {
                    out += compact[++i];
                    break;
                }
                ++depth;
                newline();
                break;
            case '}':
            case ']':
                --depth;
                newline();
                out += c;
                break;
            case ',':
                out += c;
                newline();
                break;
            case ':': out += ": "; break;
            default: out += c;
        }
    }
    out += '\n';
    return out;
}
}  // namespace

std::optional<Value> ControlSurfaceLayoutFile::parse(std::string_view text, std::string* error) {
    if (text.size() > kMaxFileBytes) return fail(error, "the layout is larger than 16 MB"), std::nullopt;
    if (depthOf(text, kMaxDepth) > kMaxDepth)
        return fail(error, "the layout is nested deeper than " + std::to_string(kMaxDepth) + " levels"), std::nullopt;
    std::string problem;
    std::optional<Value> v = oscqueryjson::valueFromString(text, &problem);
    if (!v) return fail(error, "not JSON: " + problem), std::nullopt;
    if (!v->isDictionary()) return fail(error, "the layout is no JSON object"), std::nullopt;
    return v;
}

Value ControlSurfaceLayoutFile::sanitize(const Value& given) {
    Value layout = given;
    if (size_t dropped = dropNonFinite(layout))
        KXLog("\t\terr: %s - %zu numbers that are not finite are dropped", kSanitize, dropped);
    for (const char* name : {"classArray", "keyArray"}) {
        Value::Array* a = layout[name].arrayPtr();
        if (!a) {
            layout.remove(name);
            continue;
        }
        if (a->size() > ControlSurfaceView::kMaxItems) {
            KXLog("\t\terr: %s - %zu items are cut to %zu", kSanitize, a->size(), ControlSurfaceView::kMaxItems);
            a->resize(ControlSurfaceView::kMaxItems);
        }
    }
    // Settings only for the keys listed (and the grid's own members).
    std::set<std::string> listed;
    for (const Value& key : std::as_const(layout)["keyArray"].asArray())
        if (key.isString()) listed.insert(ControlSurfaceView::cleanKey(key.asString()));
    if (Value::Dictionary* builder = layout.has("uiBuilder") ? layout["uiBuilder"].dictionaryPtr() : nullptr) {
        // Settings only for listed keys, each capped; `skip` names the members that are no item's.
        const auto keepListed = [&](Value::Dictionary& members, const std::function<bool(const std::string&)>& skip) {
            for (auto it = members.begin(); it != members.end();) {
                if (skip(it->first)) {
                    ++it;
                } else if (!listed.count(it->first) || !it->second.isDictionary()) {
                    it = members.erase(it);
                } else {
                    capGrid(it->second, it->first);
                    capMenu(it->second, it->first);
                    ++it;
                }
            }
        };
        // Each item's settings under its key, beside the grid members; the form written before
        // keeps them under "items".
        keepListed(*builder, [](const std::string& name) {
            return name == "items" || name == "KXGridMode" || name == "KXGridSize";
        });
        if (Value::Dictionary* items = builder->count("items") ? (*builder)["items"].dictionaryPtr() : nullptr)
            keepListed(*items, [](const std::string&) { return false; });
        else
            builder->erase("items");
    } else {
        layout.remove("uiBuilder");
    }
    return layout;
}

std::optional<std::string> ControlSurfaceLayoutFile::readCapped(const std::string& path, size_t limit,
                                                                std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(error, "couldn't open " + path + ": " + std::strerror(errno)), std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > limit) {
        ::close(fd);
        return fail(error, path + " is no regular file of at most " + std::to_string(limit >> 20) + " MB"),
               std::nullopt;
    }
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || text.size() + size_t(n) > limit) {
            ::close(fd);
            if (n == 0) break;
            return fail(error, "couldn't read " + path), std::nullopt;
        }
        text.append(buf, size_t(n));
    }
    return text;
}

std::optional<Value> ControlSurfaceLayoutFile::readFile(const std::string& path, std::string* error) {
    std::optional<std::string> text = readCapped(path, kMaxFileBytes, error);
    if (!text) return std::nullopt;
    std::optional<Value> layout = parse(*text, error);
    if (!layout) return std::nullopt;
    return sanitize(*layout);
}

std::string ControlSurfaceLayoutFile::text(const Value& given) {
    Value layout = given;
    dicts::recursivelyRemoveObjectsOfClass(layout, Value::Type::Data);
    return indented(oscqueryjson::stringFromValue(layout));
}

bool ControlSurfaceLayoutFile::writeFile(const std::string& path, const Value& layout, std::string* error) {
    const std::string body = text(layout);
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return fail(error, "couldn't write beside " + path + ": " + std::strerror(errno));
    bool ok = true;
    for (size_t done = 0; ok && done < body.size();) {
        const ssize_t n = ::write(fd, body.data() + done, body.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        return fail(error, "couldn't write " + path + ": " + why);
    }
    return true;
}
