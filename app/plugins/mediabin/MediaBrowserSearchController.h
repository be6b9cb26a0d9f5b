#pragma once
// The media bin's search field: its text becomes a metadata search of the library, whose
// results the pages list shows until the field is cleared. The text is quoted into the query
// as a literal (quotes and backslashes escaped; "*" and "?" match themselves), so no typed text
// can change what the query asks. The kind menu (the glass beside the field) chooses the
// attributes searched; the checked item is the kind. Main thread.

#include <atomic>
#include <string>

#include "platform/foundation/LockedValue.h"
#include "platform/foundation/Object.h"
#include "platform/ui/Menu.h"

class MediaBrowserPagesController;

class MediaBrowserSearchController : public Object {
    friend struct ::ObjectFactory;

public:
    // 0 the display and file names, 1 the comment, 2 the description, 3 any attribute.
    static constexpr int kSearchKinds = 4;
    static Ref<MediaBrowserSearchController> make(const Ref<MediaBrowserPagesController>& target);

    // A string literal of a query: the text in double quotes, " and \ escaped.
    static std::string quoted(const std::string& text);
    // The query of a kind for a text: one term per key, joined by "||"; empty for no text.
    static std::string queryStringFor(const std::string& text, int kind);

    // The field's action: a new non-empty text searches; an empty one ends the search.
    void searchFieldUsed(const std::string& text);
    int searchKind() const { return searchKind_.load(); }
    // Searches again when the kind changed (kinds outside 0...3 are refused).
    void setSearchKind(int kind);
    std::string lastSearchString() const { return lastSearchString_.get(); }
    // One item per kind, in kind order; choosing one checks it (and every item of its title),
    // unchecks the others and makes its index the kind.
    const Ref<ui::Menu>& searchFieldMenu() const { return menu_; }
    void searchKindChanged(const Ref<ui::MenuItem>& chosen);

protected:
    MediaBrowserSearchController() = default;

private:
    void updateFilter();

    WeakRef<MediaBrowserPagesController> target_;
    std::atomic<int> searchKind_{0};
    LockedValue<std::string> lastSearchString_;
    Ref<ui::Menu> menu_;
};
