#pragma once
// The application's own named pasteboards, separate from the system's: a process-wide
// registry from name to pasteboard, each a key-to-value dictionary. It is filled from the
// user default "KXPasteboard" on first use and written back by _saveToDefaults at
// termination, so pasteboards survive restarts. Every user stores property-list data under
// a key naming the kind of thing copied ("copypasta" is the one pasteboard in use).
// An empty key or name stands for "none": stores do nothing and lookups answer null.

#include <string>

#include "platform/basics/MutLockDict.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class UserDefaults;

class KXPasteboard : public Object {
public:
    static Ref<KXPasteboard> make();

    // Stores object under key in the named pasteboard (made and registered when missing);
    // a null object removes the key.
    static void storeObject(const Value& object, const std::string& key, const std::string& name);
    // The stored value, or null; never makes a pasteboard.
    static Value objectForKey(const std::string& key, const std::string& name);
    static Ref<KXPasteboard> pasteboardNamed(const std::string& name);
    // A new, unregistered pasteboard holding a copy of the dictionary's entries; nullptr for
    // a value that is not a dictionary.
    static Ref<KXPasteboard> createWithDataDict(const Value& dict);

    // Writes every pasteboard to "KXPasteboard" (a whole replacement).
    static void _saveToDefaults();
    static void _saveToDefaults(UserDefaults& defaults);
    // Registers a pasteboard for every name stored in "KXPasteboard", replacing one of the
    // same name.
    static void _loadFromDefaults();
    static void _loadFromDefaults(const UserDefaults& defaults);

    const Ref<MutLockDict<Value>>& dataDict() const { return dataDict_; }

protected:
    KXPasteboard();
    friend struct ::ObjectFactory;

private:
    Ref<MutLockDict<Value>> dataDict_;
};
