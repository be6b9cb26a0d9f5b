/*
 * Turns a canvas's layout into JSON text and back, measuring and cutting whatever it reads.
 * Reading runs readFile, parse, sanitize and capCells in that order: parse bounds size and depth
 * so that the recursive cleaning after it can't run deep, sanitize trims items one by one, and
 * capCells then trims the layout as a whole, using cellsOfEntry to measure an item and entryWithin
 * to cut it. Writing goes through text and indented to a temporary file that is renamed over the
 * target. Nothing is kept between calls, and the cleaning methods work on copies and return them.
 */
#include "app/plugins/controlsurface/ControlSurfaceLayoutFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "app/control/oscquery/OSCQueryJSON.h"
#include "app/foundation/containers/CollectionAdditions.h"
#include "app/plugins/controlsurface/ControlSurfaceLog.h"
#include "app/plugins/controlsurface/ControlSurfaceView.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RegularFile.h"

namespace {
using File = ControlSurfaceLayoutFile;
const char* const kSanitize = "+[ControlSurfaceLayoutFile sanitize:]";

// Sets the message when the caller wants one. The false it returns lets a caller report and leave
// in one return statement.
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
        // A backslash shields just the next character, so an escaped quote does not end the string
        // and a bracket after it is still not counted.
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
            // Stopping at limit + 1 is enough for parse, which asks only whether the limit was
            // passed: with 64 the answer is 65 however deep the rest goes.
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
            // erase hands back the next member, so the iterator is stepped by hand only when the
            // member stays.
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
        // The array loses its own non-finite members in one pass, the size difference is their
        // count, and the recursion then looks inside those left.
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
    // The clamp to 1e6 comes before lround so that a huge finite number such as 1e300 still fits
    // an int; the outer clamp sets the real bound. "{100, 2.5}" gives 64 columns and, as lround
    // rounds halves away from zero, 3 rows.
    const int cols = std::clamp(int(std::lround(std::clamp(c, 1.0, 1e6))), 1, File::kMaxGridSide);
    int rows = std::clamp(int(std::lround(std::clamp(r, 1.0, 1e6))), 1, File::kMaxGridSide);
    // The cell bound takes from the rows and leaves the columns as they are; cols is at least 1
    // here, so the division is defined.
    rows = std::min(rows, File::kMaxGridCells / cols);
    const std::string out = "{" + std::to_string(cols) + ", " + std::to_string(rows) + "}";
    // Compared with the numbers as read, so "{2.5, 3}" counts as changed. Text that already fits
    // is handed back with its own spacing.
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
    // The group's name is not checked: it differs by kind (entryWithin writes "mbg" or "msg"), and
    // looking through each dictionary finds either.
    for (auto& [group, settings] : *element) {
        Value::Dictionary* s = settings.dictionaryPtr();
        if (!s) continue;
        for (const char* countsKey : {"btnCount", "sldrCount"}) {
            auto it = s->find(countsKey);
            if (it == s->end() || !it->second.isString()) continue;
            bool changed = false;
            std::string capped = cappedCounts(it->second.asString(), changed);
            if (!changed) continue;
            // Logged before the replacement below, while the old text is still there, and through
            // entryLine because one layout can bring many such grids.
            cslog::entryLine("grid", "\t\terr: %s - the grid %s of \"%s\" is cut to %s", kSanitize,
                             it->second.asString().c_str(), key.c_str(), capped.c_str());
            it->second = Value(std::move(capped));
        }
    }
}

// A pop-up item's menu ("popUp", "PUB", "menuItemArray") cut to kMaxMenuItems.
void capMenu(Value& entry, const std::string& key) {
    Value::Dictionary* e = entry.dictionaryPtr();
    if (!e) return;
    Value::Dictionary* popUp = e->count("popUp") ? (*e)["popUp"].dictionaryPtr() : e;
    // Each member is tested with count before it is subscripted, as a subscript would add a
    // missing one to the entry.
    if (!popUp || !popUp->count("PUB")) return;
    Value::Dictionary* pub = (*popUp)["PUB"].dictionaryPtr();
    if (!pub || !pub->count("menuItemArray")) return;
    Value::Array* items = (*pub)["menuItemArray"].arrayPtr();
    if (!items || items->size() <= size_t(File::kMaxMenuItems)) return;
    cslog::entryLine("menu", "\t\terr: %s - the %zu menu items of \"%s\" are cut to %d", kSanitize, items->size(),
                     key.c_str(), File::kMaxMenuItems);
    items->resize(size_t(File::kMaxMenuItems));
}

// The settings groups of a grid's entry that hold its counts ("element" holds the element's own).
std::vector<Value::Dictionary*> gridGroups(Value& entry) {
    // The pointers reach into entry, so they last only while it lives unchanged in shape;
    // entryWithin rewrites the counts through them.
    std::vector<Value::Dictionary*> groups;
    Value::Dictionary* e = entry.dictionaryPtr();
    if (!e) return groups;
    Value::Dictionary* element = e->count("element") ? (*e)["element"].dictionaryPtr() : e;
    if (!element) return groups;
    for (auto& [name, settings] : *element)
        if (Value::Dictionary* g = settings.dictionaryPtr()) groups.push_back(g);
    return groups;
}

// The list of a pop-up's entries: a pop-up element's menu, a pop-up button's titles.
Value::Array* menuEntries(Value& entry, const std::string& kindName) {
    Value::Dictionary* e = entry.dictionaryPtr();
    if (!e) return nullptr;
    // A pop-up button keeps its list at the top of its entry, a pop-up element three levels down.
    // nullptr means there is no list: cellsOfEntry then counts one cell and entryWithin cuts
    // nothing.
    if (kindName == "PopUpButton") return e->count("itemNames") ? (*e)["itemNames"].arrayPtr() : nullptr;
    Value::Dictionary* popUp = e->count("popUp") ? (*e)["popUp"].dictionaryPtr() : e;
    Value::Dictionary* pub = popUp && popUp->count("PUB") ? (*popUp)["PUB"].dictionaryPtr() : nullptr;
    return pub && pub->count("menuItemArray") ? (*pub)["menuItemArray"].arrayPtr() : nullptr;
}

bool isGrid(const std::string& kindName) {
    return kindName == "MultiButtonElement" || kindName == "MultiSliderElement";
}

// A grid's counts from "{c, r}", each side within 0 to kMaxGridSide as the grids keep them.
std::optional<std::pair<int, int>> countsOf(const Value& text) {
    // Unlike cappedCounts this lets a side be 0, so "{0, 5}" reads as 0 by 5. Anything that is not
    // a pair of finite numbers gives nullopt, and the callers pass over it.
    double c = 0, r = 0;
    if (!text.isString() || std::sscanf(text.asString().c_str(), " { %lf , %lf }", &c, &r) != 2 || !std::isfinite(c) ||
        !std::isfinite(r))
        return std::nullopt;
    const auto side = [](double v) {
        return std::clamp(int(std::lround(std::clamp(v, 0.0, 1e6))), 0, File::kMaxGridSide);
    };
    return std::make_pair(side(c), side(r));
}

// Compact JSON text indented by four blanks a level (strings kept as they are).
std::string indented(const std::string& compact) {
    std::string out;
    out.reserve(compact.size() * 2);
    int depth = 0;
    bool inString = false, escaped = false;
    // Indents by the current depth, so depth has to change before the call: up after an opening
    // bracket, down before a closing one.
    const auto newline = [&] {
        out += '\n';
        out.append(size_t(depth) * 4, ' ');
    };
    // For {"a":[1,2]} the lines are { at the margin, "a": [ at four blanks, 1, and 2 at eight, ]
    // at four and } at the margin.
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
                // An empty array or object stays on one line. The ++i consumes its closing
                // bracket, which would otherwise lower a depth that was not raised for it.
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
    // The checks run from the cheapest to the dearest, and a failed one keeps the later ones from
    // running. Exactly 16777216 bytes still pass. The comma drops the false from fail, so the
    // method returns nullopt.
    if (text.size() > kMaxFileBytes) return fail(error, "the layout is larger than 16 MB"), std::nullopt;
    if (depthOf(text, kMaxDepth) > kMaxDepth)
        return fail(error, "the layout is nested deeper than " + std::to_string(kMaxDepth) + " levels"), std::nullopt;
    std::string problem;
    std::optional<Value> v = oscqueryjson::valueFromString(text, &problem);
    if (!v) return fail(error, "not JSON: " + problem), std::nullopt;
    // sanitize looks members up by name, so a top level that is an array or a plain value is
    // turned away here.
    if (!v->isDictionary()) return fail(error, "the layout is no JSON object"), std::nullopt;
    return v;
}

// The order matters: the arrays are cut before the settings are filtered, or the settings of a key
// cut from "keyArray" would outlive its item. The recursion in dropNonFinite counts on a layout no
// deeper than parse allows.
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
            // Class and key are paired by index, so both arrays are cut at the same length and the
            // pairs that remain still match.
            a->resize(ControlSurfaceView::kMaxItems);
        }
    }
    // Settings only for the keys listed (and the grid's own members).
    std::set<std::string> listed;
    // The set holds cleaned keys while settings are looked up by their names as they stand, so
    // settings whose name matches only the uncleaned key are dropped.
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
            // These names pass this filter: the grid members belong to no item, and "items" gets a
            // pass of its own below. Without the exemption an "items" that is no listed key would
            // be erased whole.
            return name == "items" || name == "KXGridMode" || name == "KXGridSize";
        });
        if (Value::Dictionary* items = builder->count("items") ? (*builder)["items"].dictionaryPtr() : nullptr)
            keepListed(*items, [](const std::string&) { return false; });
        else
            builder->erase("items");
    } else {
        layout.remove("uiBuilder");
    }
    // Comes last so that it measures grids and menus already cut to their own bounds.
    return capCells(layout);
}

size_t ControlSurfaceLayoutFile::cellsOfEntry(const std::string& kindName, const Value& given) {
    // The helpers hand out pointers meant for writing, so a copy is searched and the caller's
    // value stays as it is.
    Value entry = given;
    if (isGrid(kindName)) {
        size_t cells = 4;  // a new grid's 4 x 1
        for (Value::Dictionary* g : gridGroups(entry))
            for (const char* countsKey : {"btnCount", "sldrCount"})
                if (auto it = g->find(countsKey); it != g->end())
                    if (const auto counts = countsOf(it->second))
                        cells = size_t(counts->first) * size_t(counts->second);
        // A "{0, 5}" grid comes to 0 cells and is raised to 1, so that no item is free and a
        // layout of empty grids still reaches the bound.
        return std::max<size_t>(cells, 1);
    }
    if (kindName == "PopUpElement" || kindName == "PopUpButton")
        if (const Value::Array* entries = menuEntries(entry, kindName)) return std::max<size_t>(entries->size(), 1);
    return 1;
}

Value ControlSurfaceLayoutFile::entryWithin(const std::string& kindName, const Value& given, size_t cells,
                                            bool* changed) {
    Value entry = given;
    bool cut = false;
    // A bound of 0 is treated as 1, matching cellsOfEntry, which gives no item less than one cell.
    cells = std::max<size_t>(cells, 1);
    if (isGrid(kindName)) {
        for (Value::Dictionary* g : gridGroups(entry))
            for (const char* countsKey : {"btnCount", "sldrCount"}) {
                auto it = g->find(countsKey);
                if (it == g->end()) continue;
                const auto counts = countsOf(it->second);
                if (!counts || size_t(counts->first) * size_t(counts->second) <= cells) continue;
                // Columns are kept as far as they fit and the rows pay for the rest: within 30
                // cells "{10, 10}" becomes "{10, 3}", within 5 it becomes "{5, 1}". Rounding down
                // can leave cells unused but can't pass the bound.
                int columns = std::min<int>(counts->first, int(cells));
                const int rows = std::max(1, int(cells / size_t(std::max(columns, 1))));
                columns = std::max(columns, 1);
                it->second = Value("{" + std::to_string(columns) + ", " + std::to_string(rows) + "}");
                cut = true;
            }
        // A grid with no counts is made 4 x 1.
        if (cells < 4 && cellsOfEntry(kindName, entry) > cells) {
            // There is no count to rewrite, yet cellsOfEntry reports the default 4, so the smaller
            // size has to be written out: 2 cells give "{2, 1}" in the kind's group. An element or
            // group that is no dictionary is first replaced by an empty one.
            if (Value::Dictionary* e = entry.dictionaryPtr()) {
                Value& element = e->count("element") ? (*e)["element"] : entry;
                const char* group = kindName == "MultiButtonElement" ? "mbg" : "msg";
                const char* countsKey = kindName == "MultiButtonElement" ? "btnCount" : "sldrCount";
                if (!element.isDictionary()) element = Value::dictionary();
                if (!element[group].isDictionary()) element.set(group, Value::dictionary());
                element[group].set(countsKey, Value("{" + std::to_string(cells) + ", 1}"));
                cut = true;
            }
        }
    } else if (Value::Array* entries = menuEntries(entry, kindName); entries && entries->size() > cells) {
        entries->resize(cells);
        cut = true;
    }
    if (changed) *changed = cut;
    return entry;
}

Value ControlSurfaceLayoutFile::capCells(const Value& given) {
    Value layout = given;
    Value::Array* classes = layout["classArray"].arrayPtr();
    Value::Array* keys = layout["keyArray"].arrayPtr();
    // Without both arrays there are no items to count, and the layout goes back uncut.
    if (!classes || !keys) return layout;
    Value::Dictionary* builder = layout.has("uiBuilder") ? layout["uiBuilder"].dictionaryPtr() : nullptr;
    Value::Dictionary* items = builder && builder->count("items") ? (*builder)["items"].dictionaryPtr() : nullptr;
    // An item's settings may sit under its key and under "items" (the form written before): both
    // are counted, the larger taken, and both cut alike.
    const auto entriesOf = [&](const std::string& key) {
        std::vector<Value*> found;
        // The name "items" is not looked up here, because in the builder it holds the older form's
        // dictionary and not one item's settings. The pointers found lead into layout, so writing
        // through them changes the result.
        if (builder && key != "items")
            if (auto it = builder->find(key); it != builder->end() && it->second.isDictionary())
                found.push_back(&it->second);
        if (items)
            if (auto it = items->find(key); it != items->end() && it->second.isDictionary())
                found.push_back(&it->second);
        return found;
    };
    // Items past the canvas's cap are never made (the cap cuts them): they make no cells.
    size_t used = 0, total = 0;
    const size_t n = std::min({classes->size(), keys->size(), ControlSurfaceView::kMaxItems});
    // kept equal to n means that no item has been dropped so far.
    size_t kept = n;
    for (size_t i = 0; i < n; ++i) {
        const std::string kind = (*classes)[i].isString() ? (*classes)[i].asString() : "";
        const std::string key = (*keys)[i].isString() ? ControlSurfaceView::cleanKey((*keys)[i].asString()) : "";
        size_t cells = 1;
        for (Value* e : entriesOf(key)) cells = std::max(cells, cellsOfEntry(kind, *e));
        total += cells;
        // Once an item is dropped the loop goes on only to complete total for the log line.
        if (kept < n) continue;
        if (used >= kMaxCells) {
            kept = i;
            continue;
        }
        if (used + cells > kMaxCells) {
            // One plain item and four 64 x 64 grids need 16385 cells. The fourth grid finds 1 + 3
            // * 4096 = 12289 used and 4095 left, and becomes 64 x 63, which is 4032. It is still
            // charged all 4095, so used reaches the bound and the items after it are dropped
            // instead of filling the rounding gap.
            for (Value* e : entriesOf(key)) *e = entryWithin(kind, *e, kMaxCells - used);
            cells = kMaxCells - used;
        }
        used += cells;
    }
    // An item is cut or dropped only when the running sum would pass the bound, so a total within
    // it means nothing was changed above.
    if (total <= kMaxCells) return layout;
    KXLog("\t\terr: %s - the layout's %zu cells are cut to %zu (%zu of %zu items kept)", kSanitize, total, kMaxCells,
          kept, n);
    classes->resize(std::min(classes->size(), kept));
    keys->resize(std::min(keys->size(), kept));
    return layout;
}

std::optional<Value> ControlSurfaceLayoutFile::readFile(const std::string& path, std::string* error) {
    std::optional<std::string> text = regularfile::read(path, kMaxFileBytes, error);
    if (!text) return std::nullopt;
    std::optional<Value> layout = parse(*text, error);
    if (!layout) return std::nullopt;
    // read and parse fill in error themselves; cleaning has no failure of its own and returns
    // whatever is left.
    return sanitize(*layout);
}

std::string ControlSurfaceLayoutFile::text(const Value& given) {
    Value layout = given;
    dicts::recursivelyRemoveObjectsOfClass(layout, Value::Type::Data);
    // indented expects compact text, since blanks between tokens would be copied as they are.
    return indented(oscqueryjson::stringFromValue(layout));
}

bool ControlSurfaceLayoutFile::writeFile(const std::string& path, const Value& layout, std::string* error) {
    const std::string body = text(layout);
    // A file Import would refuse is not written (what was at the path stays).
    if (body.size() > kMaxFileBytes)
        return fail(error, "the layout would take " + regularfile::sizeText(body.size()) + ", more than the " +
                               regularfile::sizeText(kMaxFileBytes) + " a layout file may hold");
    // mkstemp replaces the six X in place, so temp then holds the real name. The file is made
    // beside the target because rename can't move a file across filesystems.
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return fail(error, "couldn't write beside " + path + ": " + std::strerror(errno));
    bool ok = true;
    for (size_t done = 0; ok && done < body.size();) {
        // write may take fewer bytes than asked, so done advances by what was taken. An
        // interrupted call is repeated, and a result of 0 counts as a failure so that the loop
        // can't spin.
        const ssize_t n = ::write(fd, body.data() + done, body.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    // mkstemp makes a file that only its owner can read, hence the fchmod. fsync goes before the
    // rename so that a crash can't leave the path naming a file whose bytes were not yet on disk.
    ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    // close stands first so that it runs even after a failure; with ok in front, a failed write
    // would leave the descriptor open.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        // Taken before unlink, which may overwrite errno. The target still holds its earlier
        // content here, and only the temporary file is removed.
        const std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        return fail(error, "couldn't write " + path + ": " + why);
    }
    return true;
}
