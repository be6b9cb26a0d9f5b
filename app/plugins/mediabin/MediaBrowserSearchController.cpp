/*
 * Turns the text of a search field and the kind chosen in its menu into a metadata query, and
 * hands the resulting search file to the pages list. A new text and a new kind both end in
 * updateFilter, which rebuilds the query from the stored text and kind, so either can change
 * alone. An emptied field hands the list a null search instead.
 */
#include "app/plugins/mediabin/MediaBrowserSearchController.h"

#include <vector>

#include "app/library/kinds/KXSearchFile.h"
#include "app/plugins/mediabin/MediaBrowserPagesController.h"
#include "platform/foundation/Log.h"
#include "platform/metadata/MDPredicate.h"

namespace {
const std::vector<std::string>& keysOf(int kind) {
    // Indexed by kind, so the rows must stay in the order of the menu titles that make() adds.
    // Kind 0 has two keys and therefore gives a query of two terms.
    static const std::vector<std::string> keys[MediaBrowserSearchController::kSearchKinds] = {
        {"kMDItemDisplayName", "fileName"}, {"kMDItemFinderComment"}, {"kMDItemDescription"}, {"*"}};
    return keys[std::clamp(kind, 0, MediaBrowserSearchController::kSearchKinds - 1)];
}
}  // namespace

Ref<MediaBrowserSearchController> MediaBrowserSearchController::make(const Ref<MediaBrowserPagesController>& target) {
    Ref<MediaBrowserSearchController> c = makeObject<MediaBrowserSearchController>();
    c->target_ = target;
    c->menu_ = ui::Menu::initWithTitle("Search");
    // The controller owns the menu and the menu owns its actions, so a strong reference captured
    // here would keep the controller alive for good.
    WeakRef<MediaBrowserSearchController> weak = c;
    for (const char* title : {"Name", "Comment", "Description", "Any Attribute"}) {
        Ref<ui::MenuItem> item = c->menu_->addItemWithTitle(title, ui::Action([weak](Object* sender) {
                                                                Ref<MediaBrowserSearchController> self = weak.lock();
                                                                if (!self) return;
                                                                for (const Ref<ui::MenuItem>& i : self->menu_->items())
                                                                    if (i.get() == sender) self->searchKindChanged(i);
                                                            }));
        // The count is 1 only just after the first item is added, so "Name" starts checked, in
        // step with the initial kind 0.
        item->setState(c->menu_->numberOfItems() == 1 ? ui::ControlState::On : ui::ControlState::Off);
    }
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
        // For the text cat and kind 0 the result is (kMDItemDisplayName CONTAINS[cd]
        // "cat")||(fileName CONTAINS[cd] "cat").
        if (!query.empty()) query += "||";
        query += "(" + key + " CONTAINS[cd] " + quoted(text) + ")";
    }
    return query;
}

void MediaBrowserSearchController::searchFieldUsed(const std::string& text) {
    Ref<MediaBrowserPagesController> target = target_.lock();
    if (objectDeleted() || !target) return;
    if (text.empty()) {
        // Forgetting the text lets the same words be searched again after a clear; otherwise the
        // equality test below would drop them.
        lastSearchString_.set({});
        target->setSearch(nullptr);
        return;
    }
    if (text == lastSearchString()) return;
    lastSearchString_.set(text);
    updateFilter();
}

void MediaBrowserSearchController::searchKindChanged(const Ref<ui::MenuItem>& chosen) {
    if (objectDeleted() || !chosen) return;
    int kind = -1;
    const std::vector<Ref<ui::MenuItem>> items = menu_->items();
    for (size_t k = 0; k < items.size(); ++k) {
        const bool same = items[k]->title() == chosen->title();
        items[k]->setState(same ? ui::ControlState::On : ui::ControlState::Off);
        if (same) kind = int(k);
    }
    if (kind >= 0) setSearchKind(kind);
}

void MediaBrowserSearchController::setSearchKind(int kind) {
    if (kind < 0 || kind >= kSearchKinds) return;
    // The check marks are set before the kind is compared, so they are put right even when the
    // kind stays the same.
    for (long k = 0; k < menu_->numberOfItems(); ++k)
        menu_->itemAtIndex(k)->setState(k == kind ? ui::ControlState::On : ui::ControlState::Off);
    if (kind == searchKind_.exchange(kind)) return;
    if (!lastSearchString().empty()) updateFilter();
}

void MediaBrowserSearchController::updateFilter() {
    Ref<MediaBrowserPagesController> target = target_.lock();
    const std::string text = lastSearchString();
    if (!target || text.empty()) return;
    const std::string query = queryStringFor(text, searchKind());
    std::string error;
    // The query is parsed before a search file is asked for, so one that does not parse is logged
    // and leaves the list showing what it had.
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
