/*
 * Turns a zipped XML layout into nested dictionaries in two stages: one picks an XML entry from an
 * archive held in memory, the other converts its text. Candidate entries are sorted by name and
 * tried in turn until one parses. The conversion goes from layout to page to control, each level a
 * dictionary in which the children sit beside the element's own attributes under keys made unique.
 * Sizes, counts and nesting are bounded along the way: some limits refuse the input, others log
 * and keep what fits. No state is kept between calls.
 */
#include "app/plugins/controlsurface/TouchOSCLayout.h"

#include <unzip.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <pugixml.hpp>

#include "app/foundation/windows/WindowGeometry.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RegularFile.h"

namespace {
const char* const kRead = "tosc::layoutXmlFromArchive";
const char* const kParse = "tosc::importDictFromXml";

// Always false, so a bool function can return it directly; functions answering an optional write
// "fail(...), std::nullopt" and let the comma drop the false.
bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// ---- the archive, read through minizip from memory

struct Memory {
    // A view, not a copy: the archive's bytes must outlive the zip handle that reads through it.
    std::string_view bytes;
    // Stays within 0 and bytes.size(): memSeek refuses positions beyond the end and memRead
    // advances by no more than what is left.
    uint64_t at = 0;
};

// minizip hands the "path" given to unzOpen2_64 to this callback, and here that is the Memory
// itself; returning it makes it the stream of the other callbacks.
voidpf ZCALLBACK memOpen(voidpf, const void* memory, int) { return const_cast<void*>(memory); }
uLong ZCALLBACK memRead(voidpf, voidpf stream, void* buf, uLong size) {
    auto* m = static_cast<Memory*>(stream);
    // Clamped to what is left: with 10 bytes, at 8 and size 4, n is 2; at the end it is 0, which
    // minizip sees as a short read.
    const uint64_t n = std::min<uint64_t>(size, m->bytes.size() - std::min<uint64_t>(m->at, m->bytes.size()));
    if (n) std::memcpy(buf, m->bytes.data() + m->at, size_t(n));
    m->at += n;
    return uLong(n);
}
// Nothing is ever written; 0 bytes reports a failed write.
uLong ZCALLBACK memWrite(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T ZCALLBACK memTell(voidpf, voidpf stream) { return static_cast<Memory*>(stream)->at; }
long ZCALLBACK memSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* m = static_cast<Memory*>(stream);
    uint64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = m->at;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = m->bytes.size();
    else if (origin != ZLIB_FILEFUNC_SEEK_SET)
        return -1;
    // The offset is compared alone first so that the sum cannot wrap: base 1 plus the largest
    // 64-bit offset would be 0 and pass the second test. Seeking from the end therefore accepts
    // offset 0 alone.
    if (offset > m->bytes.size() || base + offset > m->bytes.size()) return -1;
    m->at = base + offset;
    return 0;
}
int ZCALLBACK memClose(voidpf, voidpf) { return 0; }
int ZCALLBACK memError(voidpf, voidpf) { return 0; }

// Why an entry is refused ("" when it may be read).
std::string refusal(const std::string& name, const unz_file_info64& info) {
    // Must come first, as front() below needs a character.
    if (name.empty()) return "an empty name";
    if (name.front() == '/' || name.front() == '\\') return "an absolute path";
    if (name.find('\0') != std::string::npos) return "a NUL in the name";
    size_t start = 0;
    for (;;) {
        const size_t end = name.find_first_of("/\\", start);
        // Compares whole components, with both slashes as separators: "a/../b.xml" is refused,
        // while "a..b.xml" passes.
        if (name.substr(start, end == std::string::npos ? std::string::npos : end - start) == "..")
            return "a \"..\" component";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    constexpr uLong kTypeMask = 0170000, kLink = 0120000;
    // The upper 16 bits of the external attributes carry the Unix mode when the archive was made
    // on such a system; its type bits tell a symbolic link from a file.
    if (((info.external_fa >> 16) & kTypeMask) == kLink) return "a link";
    // Bit 0 of the zip flags marks an encrypted entry, and entries are opened without a password.
    if (info.flag & 1) return "encryption";
    return {};
}

bool hasXMLExtension(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = leaf.rfind('.');
    // The dot must not lead the leaf name and case counts: "a/index.xml" passes, "a/.xml" and
    // "index.XML" do not.
    return dot != std::string::npos && dot > 0 && leaf.substr(dot + 1) == "xml";
}

bool lessCaseInsensitive(const std::string& a, const std::string& b) {
    // Taking unsigned char matters: tolower is undefined for the negative values a plain char can
    // hold for non-ASCII bytes.
    const auto lower = [](unsigned char c) { return std::tolower(c); };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return lower(x) < lower(y); });
}

// The current entry's data, at most limit bytes; nullopt past it or on a read error.
std::optional<std::string> readCurrent(unzFile zip, size_t limit) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return std::nullopt;
    std::string out;
    char buf[65536];
    for (;;) {
        const int n = unzReadCurrentFile(zip, buf, sizeof buf);
        // Counts the bytes really unpacked, so the limit holds even when the entry's header states
        // a smaller size. The test for n < 0 comes first, because a negative n cast to size_t
        // would be huge.
        if (n < 0 || out.size() + size_t(n) > limit) {
            unzCloseCurrentFile(zip);
            return std::nullopt;
        }
        // Reading on to 0 is also what lets the close below compare the checksum, which minizip
        // does once the entry has been read to its end.
        if (n == 0) break;
        out.append(buf, size_t(n));
    }
    // A bad checksum shows here.
    if (unzCloseCurrentFile(zip) != UNZ_OK) return std::nullopt;
    return out;
}

// ---- the XML

// The deepest level below root (root is 1), walked without recursion; stops past limit.
int deepest(const pugi::xml_node& root, int limit) {
    int depth = 1, most = 1;
    pugi::xml_node n = root;
    for (;;) {
        if (pugi::xml_node child = n.first_child()) {
            n = child;
            // Text nodes count as levels too: "<a><b>t</b></a>" gives 3. Going past the limit
            // returns at once with limit + 1, enough for the callers' comparison.
            if (++depth > most && (most = depth) > limit) return most;
            continue;
        }
        // Climbs to the nearest ancestor with a next sibling; stopping at root keeps the walk from
        // moving on to root's own siblings.
        while (n != root && !n.next_sibling()) {
            n = n.parent();
            --depth;
        }
        if (n == root) return most;
        n = n.next_sibling();
    }
}

// Answers nullopt for an absent attribute, which callers tell apart from one that is there but
// empty.
std::optional<std::string> decoded(const pugi::xml_node& e, const char* name) {
    const pugi::xml_attribute a = e.attribute(name);
    if (!a) return std::nullopt;
    const Value::Data bytes = base64::decode(a.value());
    return std::string(bytes.begin(), bytes.end());
}

// A decimal number; nullopt when it does not parse whole or is not finite.
std::optional<double> number(const pugi::xml_node& e, const char* name) {
    const pugi::xml_attribute a = e.attribute(name);
    if (!a) return std::nullopt;
    std::string_view text = a.value();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    // from_chars takes no leading plus sign, so it is removed here: " +0.5 " gives 0.5.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The end check refuses trailing text such as "1,5"; the finite check is needed because
    // from_chars accepts "inf" and "nan".
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

void setNumber(Value& dict, const pugi::xml_node& e, const char* name) {
    // An absent or malformed number leaves its key out, so readers can tell it from a stored 0.
    if (std::optional<double> v = number(e, name)) dict.set(name, *v);
}

void setFlag(Value& dict, const pugi::xml_node& e, const char* name) {
    // Unlike setNumber this writes the key in each case: an absent attribute reads as "" and gives
    // false, as does any text other than exactly "true".
    dict.set(name, std::string_view(e.attribute(name).value()) == "true");
}

bool isElement(const pugi::xml_node& n, std::string_view name) {
    return n.type() == pugi::node_element && name == n.name();
}

Value controlDict(const pugi::xml_node& e, const std::string& key, const std::string& name,
                  const std::string& pageAddress) {
    Value c = Value::dictionary({{"name", key}});
    // Without an address of its own, a control renamed to be unique gets one built from its
    // original name: the second "fader" on page "/1" has the key "fader_2" but the address
    // "/1/fader". One that kept its name gets no "osc_cs" entry.
    if (std::optional<std::string> address = decoded(e, "osc_cs"))
        c.set("osc_cs", *address);
    else if (key != name)
        c.set("osc_cs", pageAddress + "/" + name);
    // A missing or malformed edge becomes 0, so there is always a frame.
    const auto edge = [&](const char* n) { return number(e, n).value_or(0); };
    c.set("frame", windowgeom::stringFromRect(gfx::Rect(edge("x"), edge("y"), edge("w"), edge("h"))));
    setNumber(c, e, "scalef");
    setNumber(c, e, "scalet");
    const std::string type = e.attribute("type").value();
    c.set("type", type);
    if (type == "labelh" || type == "labelv") {
        if (std::optional<std::string> text = decoded(e, "text")) c.set("text", *text);
    } else if (type == "multifaderv" || type == "multifaderh") {
        setNumber(c, e, "number");
        setFlag(c, e, "centered");
    } else if (type == "multipush" || type == "multitoggle") {
        setNumber(c, e, "number_x");
        setNumber(c, e, "number_y");
        if (type == "multitoggle") setFlag(c, e, "ex_mode");
    }
    return c;
}

Value pageDict(const pugi::xml_node& e, const std::string& name) {
    // Set before the controls, which share this dictionary: a control named "name" finds the key
    // taken and becomes "name_2" instead of overwriting the page's name.
    Value page = Value::dictionary({{"type", "tabpage"}, {"name", name}});
    const pugi::xml_attribute address = e.attribute("osc_cs");
    if (address) page.set("osc_cs", std::string(address.value()));
    const std::string pageAddress = address ? std::string(address.value()) : "/" + name;
    size_t controls = 0;
    for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
        if (!isElement(c, "control")) continue;
        std::optional<std::string> controlName = decoded(c, "name");
        if (!controlName || controlName->empty()) continue;
        // Unnamed controls were skipped above and do not count; the message appears once a further
        // named control turns up beyond the limit.
        if (controls == tosc::kMaxControlsPerPage) {
            KXLog("\t\terr: %s - page \"%s\" keeps its first %zu controls", kParse, name.c_str(), controls);
            break;
        }
        std::string key = *controlName;
        // Tries "x", "x_2" and so on to "x_199"; a control that finds all of them taken is
        // dropped, which bounds the lookups for a page full of equal names.
        for (int n = 2; page.has(key); ++n) {
            if (n > 199) {
                key.clear();
                break;
            }
            key = *controlName + "_" + std::to_string(n);
        }
        if (key.empty()) continue;
        page.set(key, controlDict(c, key, *controlName, pageAddress));
        ++controls;
    }
    return page;
}

Value layoutDict(const pugi::xml_node& e) {
    Value layout = Value::dictionary({{"type", "layout"}});
    if (const pugi::xml_attribute o = e.attribute("orientation")) layout.set("orientation", std::string(o.value()));
    // The attributes go in before the pages, so a page named "version" is keyed "version_2" when
    // the layout has a version, and layoutVersion still finds the number.
    setNumber(layout, e, "version");
    size_t pages = 0;
    for (pugi::xml_node p = e.first_child(); p; p = p.next_sibling()) {
        if (!isElement(p, "tabpage")) continue;
        std::optional<std::string> name = decoded(p, "name");
        if (!name || name->empty()) continue;
        if (pages == tosc::kMaxPages) {
            KXLog("\t\terr: %s - the layout keeps its first %zu pages", kParse, pages);
            break;
        }
        std::string key = *name;
        // Needs no upper bound of its own: the page limit keeps the number of taken keys small, so
        // a free suffix is soon found.
        for (int n = 2; layout.has(key); ++n) key = *name + "_" + std::to_string(n);
        layout.set(key, pageDict(p, *name));
        ++pages;
    }
    return layout;
}

// Whether the text parses to a root element within the depth bound.
bool parsesWithRoot(const std::string& text, std::string* why) {
    // The document is thrown away after the check; importDictFromXml parses the chosen text again.
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size());
    if (!result) return fail(why, std::string("not XML: ") + result.description());
    const pugi::xml_node root = doc.document_element();
    if (!root) return fail(why, "no root element");
    if (deepest(root, tosc::kMaxDepth) > tosc::kMaxDepth)
        return fail(why, "nested deeper than " + std::to_string(tosc::kMaxDepth) + " levels");
    return true;
}
}  // namespace

namespace tosc {

std::optional<std::string> layoutXmlFromArchive(std::string_view archive, std::string* error) {
    if (archive.size() > kMaxArchiveBytes) return fail(error, "the archive is larger than 64 MB"), std::nullopt;
    // Lives on the stack, so the handle must be closed before this function returns, as both exits
    // below do.
    Memory memory{archive};
    zlib_filefunc64_def io{memOpen, memRead, memWrite, memTell, memSeek, memClose, memError, nullptr};
    unzFile zip = unzOpen2_64(&memory, &io);
    if (!zip) return fail(error, "no zip archive"), std::nullopt;
    struct Candidate {
        std::string name;
        unz64_file_pos at;
    };
    std::vector<Candidate> candidates;
    size_t entries = 0;
    for (int step = unzGoToFirstFile(zip); step == UNZ_OK; step = unzGoToNextFile(zip)) {
        // Counts each entry, refused ones included, so the walk over a long directory ends.
        if (++entries > kMaxEntries) {
            KXLog("\t\terr: %s - only the first %zu entries are looked at", kRead, kMaxEntries);
            break;
        }
        unz_file_info64 info{};
        char buf[1024];
        if (unzGetCurrentFileInfo64(zip, &info, buf, sizeof buf, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        // A name that fills the buffer may be cut short and lack its final NUL, so checks on it
        // would judge a different name than the archive's.
        if (info.size_filename >= sizeof buf) {
            KXLog("\t\terr: %s - refused an entry with a name of %lu bytes", kRead, info.size_filename);
            continue;
        }
        // Built with the stated length, so an embedded NUL survives for refusal() to find instead
        // of ending the name early.
        const std::string name(buf, info.size_filename);
        if (std::string why = refusal(name, info); !why.empty()) {
            KXLog("\t\terr: %s - refused the entry \"%s\": %s", kRead, name.c_str(), why.c_str());
            continue;
        }
        if (name.back() == '/' || name.back() == '\\' || !hasXMLExtension(name)) continue;
        // An early refusal by the stated size, before anything is unpacked; readCurrent applies
        // the same limit to the actual bytes.
        if (info.uncompressed_size > kMaxXMLBytes) {
            KXLog("\t\terr: %s - refused the entry \"%s\": %llu bytes, more than %zu", kRead, name.c_str(),
                  static_cast<unsigned long long>(info.uncompressed_size), kMaxXMLBytes);
            continue;
        }
        Candidate c{name, {}};
        // The position is saved so the entry can be reached again after sorting, without walking
        // the directory a second time.
        if (unzGetFilePos64(zip, &c.at) == UNZ_OK) candidates.push_back(std::move(c));
    }
    // Stable, so names that differ in case alone keep their archive order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return lessCaseInsensitive(a.name, b.name); });
    std::string why = "no XML entry";
    for (const Candidate& c : candidates) {
        if (unzGoToFilePos64(zip, &c.at) != UNZ_OK) continue;
        std::optional<std::string> text = readCurrent(zip, kMaxXMLBytes);
        if (!text) {
            KXLog("\t\terr: %s - refused the entry \"%s\": unreadable or larger than %zu bytes", kRead, c.name.c_str(),
                  kMaxXMLBytes);
            continue;
        }
        std::string problem;
        if (parsesWithRoot(*text, &problem)) {
            unzClose(zip);
            return text;
        }
        KXLog("\t\terr: %s - the entry \"%s\" is no layout: %s", kRead, c.name.c_str(), problem.c_str());
        // The caller gets the last parse failure; an entry that could not be read is just logged
        // and leaves the earlier reason in place.
        why = c.name + ": " + problem;
    }
    unzClose(zip);
    return fail(error, why), std::nullopt;
}

std::optional<Value> importDictFromXml(std::string_view xml, std::string* error) {
    // Checked here as well, since this function can be called with text that did not come through
    // the archive.
    if (xml.size() > kMaxXMLBytes) return fail(error, "the XML is larger than 16 MB"), std::nullopt;
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_buffer(xml.data(), xml.size());
    if (!result) return fail(error, std::string("not XML: ") + result.description()), std::nullopt;
    const pugi::xml_node root = doc.document_element();
    if (!root) return fail(error, "no root element"), std::nullopt;
    if (deepest(root, kMaxDepth) > kMaxDepth)
        return fail(error, "nested deeper than " + std::to_string(kMaxDepth) + " levels"), std::nullopt;
    Value dict = Value::dictionary();
    // Looks at the root and the elements after it; with several layout elements the last one wins,
    // and with none the result is an empty dictionary, not nullopt.
    for (pugi::xml_node e = root; e; e = e.next_sibling())
        if (isElement(e, "layout")) dict.set("layout", layoutDict(e));
    return dict;
}

std::optional<Value> readLayoutFile(const std::string& path, std::string* error) {
    // Each stage fills error itself, so the first one to fail explains the nullopt.
    std::optional<std::string> bytes = regularfile::read(path, kMaxArchiveBytes, error);
    if (!bytes) return std::nullopt;
    std::optional<std::string> xml = layoutXmlFromArchive(*bytes, error);
    if (!xml) return std::nullopt;
    return importDictFromXml(*xml, error);
}

std::optional<double> layoutVersion(const Value& importDict) {
    const Value& version = importDict["layout"]["version"];
    // A layout that lacks a numeric version gives nullopt, which leaves the decision to the
    // caller.
    return version.isNumber() ? std::optional<double>(version.toDouble()) : std::nullopt;
}

std::vector<std::string> pageKeys(const Value& importDict) {
    std::vector<std::string> keys;
    const Value& layout = importDict["layout"];
    if (!layout.isDictionary()) return keys;
    // The type test separates pages from the layout's own entries, such as "orientation". The
    // order is textual, so "10" comes before "2".
    for (const std::string& key : layout.keys())
        if (layout[key].isDictionary() && layout[key]["type"].isString() && layout[key]["type"].asString() == "tabpage")
            keys.push_back(key);
    std::stable_sort(keys.begin(), keys.end(), lessCaseInsensitive);
    return keys;
}
}  // namespace tosc
