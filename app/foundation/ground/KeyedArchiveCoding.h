#pragma once
// Keyed archives (the archiver's property-list format with an object table and UID links) of
// property-list values, colours and fonts. Colours and fonts travel inside Values as marker
// dictionaries: {"$rgba": [r, g, b, a]} and {"$fontName": name, "$fontSize": size}.
// Attributed text travels as {"$attrString": text, "$attributes": {name: value}} (one run of
// attributes over the whole text).
// Decoding is strict about what it makes: dictionaries, arrays, strings, numbers, data,
// dates, colours, fonts and attributed text; objects of any other class are dropped (the first of an archive
// with a log line), as are links that loop, nest too deep or point outside the table. An object linked from several places is decoded
// once; an archive that expands beyond 1 million values, or 64 MB plus four times its size
// of text and data, is refused. Stateless; safe on any thread.

#include <optional>

#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace keyedarchive {

// Binary property-list data of the archive; nullopt when the value cannot be stored.
std::optional<Value::Data> archive(const Value& root);
// The root object; nullopt for data that is not a keyed archive. sawForeignClass (when given)
// tells whether an object of another class was met (and dropped).
std::optional<Value> unarchive(const Value::Data& data, bool* sawForeignClass = nullptr);
// Accepts data (a keyed archive) or a value that is already decoded; anything else: nullopt.
std::optional<Value> unarchiveStored(const Value& stored);

Value colorValue(const ui::Color& color);
// Components must be finite; they are clamped to 0..1.
std::optional<ui::Color> colorFromValue(const Value& value);
bool isColorValue(const Value& value);
Value fontValue(const ui::Font& font);
Value fontValue(const std::string& name, double size);
// The installed font named by the marker, at its size; the system font of that size when the
// family is not installed here; nullopt for anything but a font marker.
std::optional<ui::Font> fontFromValue(const Value& value);
bool isFontValue(const Value& value);
// Null attributes are left out.
Value attributedStringValue(const std::string& text, const Value& attributes);
bool isAttributedStringValue(const Value& value);

}  // namespace keyedarchive
