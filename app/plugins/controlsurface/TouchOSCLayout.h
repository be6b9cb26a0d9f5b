#pragma once
// Reading a TouchOSC layout file: a zip archive holding the layout as XML. The archive is read
// in memory and nothing is extracted. Entries whose names climb out (".." components), start
// at a root ("/" or "\"), are links or are encrypted are refused (logged) and never read; an
// XML entry larger than kMaxXMLBytes is refused from its header, and one whose data inflates
// past that is cut off there and refused. Of the entries left, those with the extension "xml"
// are tried in their names' case-insensitive order and the first that parses as XML with a root
// element within kMaxDepth levels is the layout (the tree is walked without recursion).
//
// The import dictionary: {"layout": {"type": "layout", "version", "orientation", and one entry
// per page}}; a page {"type": "tabpage", "name", "osc_cs", and one entry per control}, its key
// the decoded name (made unique with "_2", "_3", ...); a control {"name" (its key, made unique
// in its page with "_2" ... "_199"), "osc_cs", "frame" (pixels as a rectangle string),
// "scalef", "scalet", "type", and its type's "text", "number", "centered", "number_x",
// "number_y", "ex_mode"}. Names, texts and controls' addresses are base64 in the file. Any
// thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace tosc {
constexpr size_t kMaxArchiveBytes = 64u << 20;
constexpr size_t kMaxXMLBytes = 16u << 20;
constexpr size_t kMaxEntries = 4096;
constexpr int kMaxDepth = 32;
constexpr size_t kMaxPages = 256;
constexpr size_t kMaxControlsPerPage = 4096;

// The layout's XML text; nullopt (error set) for no archive or no XML entry that parses.
std::optional<std::string> layoutXmlFromArchive(std::string_view archive, std::string* error = nullptr);
// The import dictionary of a layout's XML; nullopt (error set) past the bounds or without a
// root element.
std::optional<Value> importDictFromXml(std::string_view xml, std::string* error = nullptr);
// Both, for a file of at most kMaxArchiveBytes.
std::optional<Value> readLayoutFile(const std::string& path, std::string* error = nullptr);

// The layout's "version", nullopt when it has none.
std::optional<double> layoutVersion(const Value& importDict);
// The pages' keys, case-insensitively sorted.
std::vector<std::string> pageKeys(const Value& importDict);
}  // namespace tosc
