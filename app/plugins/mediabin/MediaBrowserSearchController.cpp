#include "app/plugins/mediabin/MediaBrowserSearchController.h"

#include <vector>

#include "app/library/kinds/KXSearchFile.h"
#include "app/plugins/mediabin/MediaBrowserPagesController.h"
#include "platform/foundation/Log.h"
#include "platform/metadata/MDPredicate.h"

namespace {
const std::vector<std::string>& keysOf(int kind) {
    static const std::vector<std::string> keys[MediaBrowserSearchController::kSearchKinds] = {
        {"kMDItemDisplayName", "fileName"}, {"kMDItemFinderComment"}, {"kMDItemDescription"}, {"*"}};
    return keys[std::clamp(kind, 0, MediaBrowserSearchController::kSearchKinds - 1)];
}
}  // namespace

Ref<MediaBrowserSearchController> MediaBrowserSearchController::make(const Ref<MediaBrowserPagesController>& target) {
    Ref<MediaBrowserSearchController> c = makeObject<MediaBrowserSearchController>();
    c->target_ = target;
    return c;
}

std::string MediaBrowserSearchController::quoted(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
    }
    return out + "\"";
}

std::string MediaBrowserSearchController::queryStringFor(const std::string& text, int kind) {
    if (text.empty()) return {};
    std::string query;
    for (const std::string& key : keysOf(kind)) {
        if (!query.empty()) query += "||";
        query += "(" + key + " CONTAINS[cd] " + quoted(text) + ")";
    }
    return query;
}

void MediaBrowserSearchController::searchFieldUsed(const std::string& text) {
    Ref<MediaBrowserPagesController> target = target_.lock();
    if (objectDeleted() || !target) return;
    if (text.empty()) {
        lastSearchString_.set({});
        target->setSearch(nullptr);
        return;
    }
    if (text == lastSearchString()) return;
    lastSearchString_.set(text);
    updateFilter();
}

void MediaBrowserSearchController::setSearchKind(int kind) {
    if (kind < 0 || kind >= kSearchKinds || kind == searchKind_.exchange(kind)) return;
    if (!lastSearchString().empty()) updateFilter();
}

void MediaBrowserSearchController::updateFilter() {
    Ref<MediaBrowserPagesController> target = target_.lock();
    const std::string text = lastSearchString();
    if (!target || text.empty()) return;
    const std::string query = queryStringFor(text, searchKind());
    std::string error;
    std::shared_ptr<mdpredicate::Predicate> predicate = mdpredicate::Predicate::parse(query, &error);
    if (!predicate) {
        KXLog("\t\terr: the search '%s' makes no query: %s", text.c_str(), error.c_str());
        return;
    }
    // A search made before comes back as it was.
    Ref<KXSearchFile> search = KXSearchFile::createWithQueryString(query);
    if (!search) return;
    if (search->predicate().empty()) {
        search->setPredicate(predicate);
        search->setFileName("search: " + text);
    }
    target->setSearch(search);
}
