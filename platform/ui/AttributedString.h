#pragma once
// Text with attribute runs: font, colours, a link and the paragraph alignment. Indexes and
// lengths count UTF-16 units. Not shared between threads while changed.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/gfx/Context.h"

namespace ui {
// Unset fields are absent attributes.
struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> foregroundColor;
    std::optional<Color> backgroundColor;
    std::optional<std::string> link;              // a URL
    std::optional<gfx::TextAlignment> alignment;  // the paragraph style
    bool operator==(const TextAttributes&) const = default;
    // The fields set in `other` replace these.
    void merge(const TextAttributes& other);
};

struct TextRange {
    size_t location = 0, length = 0;
    size_t end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

class AttributedString : public Object {
public:
    static Ref<AttributedString> initWithString(const std::string& text, const TextAttributes& attributes = {});
    Ref<AttributedString> copy() const;

    std::string string() const;
    size_t length() const { return text_.size(); }
    // The attributes at a UTF-16 index and the run they hold over; empty ones past the end.
    TextAttributes attributesAtIndex(size_t index, TextRange* effectiveRange = nullptr) const;
    // The first occurrence of text (nullopt when empty or absent).
    std::optional<TextRange> rangeOfString(const std::string& text) const;

    // Both clip the range to the text and answer false (changing nothing) when it starts past the end.
    bool setAttributes(const TextAttributes& attributes, TextRange range);
    bool addAttributes(const TextAttributes& attributes, TextRange range);
    void appendString(const std::string& text, const TextAttributes& attributes = {});

protected:
    AttributedString() = default;
    friend struct ::ObjectFactory;

private:
    struct Run {
        size_t end;  // runs are contiguous, each ending where the next starts
        TextAttributes attributes;
    };
    // Splits so that a run ends at `at`; answers the index of the run starting there.
    size_t splitAt(size_t at);
    void coalesce();
    std::u16string text_;
    std::vector<Run> runs_;
};
}  // namespace ui
