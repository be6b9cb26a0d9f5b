#pragma once
// Named pasteboards holding data by type (type names are strings, also used as MIME types
// for drags). The general pasteboard is the system clipboard; other names live in the process.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace ui {
inline constexpr const char* kPasteboardNameGeneral = "Apple CFPasteboard general";
inline constexpr const char* kPasteboardNameDrag = "Apple CFPasteboard drag";
inline constexpr const char* kPasteboardNameFind = "Apple CFPasteboard find";

inline constexpr const char* kPasteboardTypeString = "public.utf8-plain-text";
inline constexpr const char* kPasteboardTypeFileURL = "public.file-url";
inline constexpr const char* kPasteboardTypeURL = "public.url";
inline constexpr const char* kPasteboardTypePNG = "public.png";

class Pasteboard : public Object {
public:
    static Ref<Pasteboard> generalPasteboard();
    static Ref<Pasteboard> pasteboardWithName(const std::string& name);
    // A fresh private pasteboard (a unique name).
    static Ref<Pasteboard> pasteboardWithUniqueName();

    const std::string& name() const { return name_; }

    // Empties the pasteboard; answers the new change count.
    long clearContents();
    long changeCount() const;
    // Declares the types (clearing the contents); answers the new change count.
    long declareTypes(const std::vector<std::string>& types);
    void addTypes(const std::vector<std::string>& types);
    std::vector<std::string> types() const;
    // The first of `types` the pasteboard holds, or "".
    std::string availableTypeFromArray(const std::vector<std::string>& types) const;
    bool hasType(const std::string& type) const;

    bool setData(const Value::Data& data, const std::string& type);
    std::optional<Value::Data> dataForType(const std::string& type) const;
    bool setString(const std::string& s, const std::string& type = kPasteboardTypeString);
    std::optional<std::string> stringForType(const std::string& type = kPasteboardTypeString) const;
    // Property lists travel as XML property-list data.
    bool setPropertyList(const Value& plist, const std::string& type);
    std::optional<Value> propertyListForType(const std::string& type) const;
    // Local file paths (as file URLs).
    bool writeFilePaths(const std::vector<std::string>& paths);
    std::vector<std::string> readFilePaths() const;

    // All items as type → data.
    std::vector<std::pair<std::string, Value::Data>> contents() const;

protected:
    explicit Pasteboard(std::string name) : name_(std::move(name)) {}
    friend struct ::ObjectFactory;

private:
    bool isGeneral() const;
    void pullFromSystem() const;
    void pushToSystem();

    std::string name_;
    mutable std::recursive_mutex lock_;
    mutable std::vector<std::pair<std::string, Value::Data>> items_;
    mutable long changeCount_ = 0;
};
}  // namespace ui
