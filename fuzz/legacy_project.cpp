// Older project files as users share them, in either older form: any bytes that read as a
// property-list dictionary convert without crashing into dictionaries that can be written back
// (no null anywhere), with "pvn" 1 for the channel conversion and only the pages and presets
// for the previous generation. The first line also tries the MIDI source rule, whose result is
// always a source path under "/MIDI".
#include <cstdlib>
#include <string>

#include "app/project/LegacyProjectConversion.h"
#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto up = legacyproject::midiSourceOneChannelUp(text.substr(0, text.find('\n'))))
        if (up->size() < 6 || (*up)[0] != '/') std::abort();
    const std::optional<Value> root = plist::parse(Value::Data(data, data + size));
    if (!root || !root->isDictionary()) return 0;
    // What cannot be written as read (a string holding NUL) cannot be written converted either.
    const bool storable = plist::serialize(*root, plist::Format::Binary).has_value();
    const Value midi = legacyproject::convertMidiChannelProject(*root);
    if (midi["pvn"] != Value(1) || (storable && !plist::serialize(midi, plist::Format::Binary))) std::abort();
    const Value older = legacyproject::convertOlderProject(*root);
    if (older.size() != 2 || !older.has("projPages") || !older.has("prsts")) std::abort();
    if (storable && !plist::serialize(older, plist::Format::Binary)) std::abort();
    return 0;
}
