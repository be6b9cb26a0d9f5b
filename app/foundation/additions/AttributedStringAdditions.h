#pragma once
// Additions to attributed strings: making one from optional parts, and clickable links.
// Stateless; any thread.

#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"

namespace attributedstrings {
// nullptr when the text or the attributes are missing.
Ref<ui::AttributedString> createWithString(const std::optional<std::string>& text,
                                           const std::optional<ui::TextAttributes>& attributes);
// The first occurrence of text gets the link; nothing when the text is empty or absent or
// there is no link.
void makeTextClickableLinkTo(ui::AttributedString& string, const std::string& text,
                             const std::optional<std::string>& link);
// The same, and the whole string is centred; nothing without a non-empty link.
void makeTextCenteredClickableLinkTo(ui::AttributedString& string, const std::string& text,
                                     const std::optional<std::string>& link);
}  // namespace attributedstrings
