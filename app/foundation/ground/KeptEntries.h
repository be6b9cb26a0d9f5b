#pragma once
// The entries of a stored list that a load could not use (no dictionary, an unknown kind, a
// name that cannot be taken), kept as the file held them: a snapshot of the list puts them back
// where they were, so a save loses nothing, and a Report names them in the alert that tells the
// user what an open left out. Safe from any thread.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

class KeptEntries {
public:
    // Keeps value, found at index of the list of within (empty for the top level), with a log
    // line that gives why (the first few of a load only: a file can hold any number); noun names
    // what the list holds ("layer", "plug-in", ...).
    void keep(const Value& value, size_t index, const std::string& noun, const std::string& why,
              const std::string& within = {});
    // Keeps value as keep does when it is no dictionary; whether it kept it.
    bool keepUnlessDictionary(const Value& value, size_t index, const std::string& noun,
                              const std::string& within = {});
    void clear();
    bool empty() const;
    // Puts the entries kept from the list of within (every list when not given) back into
    // list, each at its index (past the end: at the end).
    void restoreInto(Value::Array& list, const std::optional<std::string>& within = std::nullopt) const;
    // The lists that entries were kept from.
    std::vector<std::string> lists() const;

    // The titles of the entries kept on its thread while it lives (an open's restore; reports
    // nest): "the layer "Name"" for an entry of a name, else "layer 2", and "... of "Group""
    // for a list within another.
    class Report {
    public:
        Report();
        ~Report();
        Report(const Report&) = delete;
        Report& operator=(const Report&) = delete;
        const std::vector<std::string>& titles() const { return titles_; }

    private:
        friend class KeptEntries;
        Report* outer_;
        std::vector<std::string> titles_;
    };

private:
    struct Entry {
        std::string within;
        size_t index = 0;
        Value value;
        std::string title;
    };
    mutable std::mutex lock_;
    std::vector<Entry> entries_;
};
