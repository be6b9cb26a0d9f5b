/*
 * Collects list entries a load could not use, so that a later save can write them back. keep
 * builds a title for the entry, hands a copy to the innermost Report of the calling thread and
 * stores the value with its list and index; restoreInto later merges the stored values into a
 * rebuilt list. The entries are shared between threads under lock_, while the chain of Reports
 * belongs to one thread.
 */
#include "app/foundation/ground/KeptEntries.h"

#include <algorithm>

#include "platform/foundation/Log.h"

namespace {
// Log lines of one load; the alert counts them all.
constexpr size_t kLoggedEntries = 8;
// Top of a stack of Reports linked through outer_, so they must end in reverse order on the thread
// that made them.
thread_local KeptEntries::Report* currentReport = nullptr;
}  // namespace

KeptEntries::Report::Report() : outer_(currentReport) { currentReport = this; }

KeptEntries::Report::~Report() {
    currentReport = outer_;
    // The outer Report gets these titles only now, since keep writes to the innermost one alone.
    if (outer_) outer_->titles_.insert(outer_->titles_.end(), titles_.begin(), titles_.end());
}

void KeptEntries::keep(const Value& value, size_t index, const std::string& noun, const std::string& why,
                       const std::string& within) {
    const Value name = value.isDictionary() ? value["name"] : Value();
    std::string title = name.isString() && !name.asString().empty() ? "the " + noun + " \"" + name.asString() + "\""
                                                                    : noun + " " + std::to_string(index + 1);
    if (!within.empty()) title += " of \"" + within + "\"";
    std::lock_guard guard(lock_);
    // Within an open the budget is the whole file's, not each list's.
    const size_t before = currentReport ? currentReport->titles_.size() : entries_.size();
    if (currentReport) currentReport->titles_.push_back(title);
    // Counted before this entry is added: entries 1 to 8 get their own line, the ninth the closing
    // one, later ones none.
    if (before < kLoggedEntries)
        KXLog("\t\terr: kept %s as the file holds it: %s", title.c_str(), why.c_str());
    else if (before == kLoggedEntries)
        KXLog("\t\terr: kept more entries as the file holds them; the alert names them all");
    entries_.push_back({within, index, value, std::move(title)});
}

bool KeptEntries::keepUnlessDictionary(const Value& value, size_t index, const std::string& noun,
                                       const std::string& within) {
    if (value.isDictionary()) return false;
    keep(value, index, noun, "it is no dictionary", within);
    return true;
}

void KeptEntries::clear() {
    std::lock_guard guard(lock_);
    entries_.clear();
}

bool KeptEntries::empty() const {
    std::lock_guard guard(lock_);
    return entries_.empty();
}

void KeptEntries::restoreInto(Value::Array& list, const std::optional<std::string>& within) const {
    std::vector<const Entry*> mine;
    std::lock_guard guard(lock_);
    for (const Entry& e : entries_)
        if (!within || e.within == *within) mine.push_back(&e);
    // Lowest index first: each lands where it was among the ones before it.
    std::stable_sort(mine.begin(), mine.end(), [](const Entry* a, const Entry* b) { return a->index < b->index; });
    // With B kept at 1 and C at 2, [A, D] becomes [A, B, D], then [A, B, C, D]; inserting C first
    // would give [A, B, D, C].
    for (const Entry* e : mine) list.insert(list.begin() + long(std::min(e->index, list.size())), e->value);
}

std::vector<std::string> KeptEntries::lists() const {
    std::vector<std::string> out;
    std::lock_guard guard(lock_);
    for (const Entry& e : entries_)
        if (std::find(out.begin(), out.end(), e.within) == out.end()) out.push_back(e.within);
    return out;
}
