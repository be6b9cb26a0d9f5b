#pragma once
// The workspace inspector's Files tab: the project's media pages beside the files of the
// chosen pages, filtered by a search text (name or description, ignoring case) and a media
// type. A split view holds the two tables: only the pages' pane collapses (a double click on the
// divider too), and the divider keeps 100 points from either side. Pages are added with a plus
// button and removed, after asking, with a minus button;
// selecting files inspects them. Library callbacks arrive on any thread; everything the tab
// does with them happens on the main thread.

#include <atomic>
#include <string>
#include <vector>

#include "app/filebrowser/FileBrowserTableViewController.h"
#include "app/library/items/KXFileTypes.h"

namespace ui {
class Button;
class View;
}  // namespace ui
class KXPopUpButton;
class KXNSSplitView;

// The pages table: "/Pages" with the search field, the media-type pop-up and the count field.
class ProjFilesPagesTableViewController : public FileBrowserTableViewController {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kNoSelection = "No Page Selection";
    // The pop-up's items: a title and the library item type it keeps (-1: every type).
    static const std::vector<std::pair<std::string, long>>& mediaTypes();

    static Ref<ProjFilesPagesTableViewController> make(const Ref<ui::TableView>& table,
                                                       const Ref<FileBrowserTableViewController>& files,
                                                       const Ref<ui::TextField>& search,
                                                       const Ref<KXPopUpButton>& mediaType,
                                                       const Ref<ui::TextField>& count);
    std::vector<Ref<KXFile>> selectedPages() const;
    // Shows the selected pages' files in the file table (main thread).
    void showSelection();
    void tableViewSelectionDidChange(ui::TableView* table) override;
    void deleteSelectedFiles() override;
    // The rows are the pages; the list as the table last read it is kept to tell news of
    // added, removed or moved pages from the list's other news.
    long numberOfRowsInTableView(ui::TableView* table) override;
    void fileDidChange(const Ref<KXFile>& file) override;
    void fileWillBeDeleted(const Ref<KXFile>& file) override;
    int64_t statusForFile(const Ref<KXFile>&) override { return kxfilestatus::NotLoaded; }
    // The split view of the tables, whose delegate this is; `pages` is the pane of the pages.
    void setSplitView(const Ref<KXNSSplitView>& split, const Ref<ui::View>& pages);
    Ref<KXNSSplitView> splitView() const { return split_.lock(); }
    Ref<ui::View> splitViewPagesSubview() const { return splitPages_.lock(); }
    // Puts a moved divider back within 100 points of either side.
    void splitViewDividerMoved();
    static constexpr double kDividerMargin = 100;
    // Selection handling that ran off the main thread (tests: always 0).
    int offMainSelectionRuns() const { return offMain_.load(); }

protected:
    ProjFilesPagesTableViewController() = default;

private:
    void showSelectionOnMain();

    WeakRef<FileBrowserTableViewController> files_;
    WeakRef<ui::TextField> search_, count_;
    WeakRef<KXPopUpButton> mediaType_;
    WeakRef<KXNSSplitView> split_;
    WeakRef<ui::View> splitPages_;
    std::atomic<int> offMain_{0};
    std::vector<const KXFile*> shownPages_;  // the list as the table last read it (main thread)
};

class ProjFiles : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kFilesListPath = "jexo:/kKXFileInspectorRight";

    // The tab's controller, made with its view; nullptr before.
    static Ref<ProjFiles> mainInstance();
    static Ref<ProjFiles> make(const gfx::Rect& frame);
    static void tearDown();
    void prepareToBeDeleted() override;

    const Ref<ui::View>& view() const { return view_; }
    const Ref<ProjFilesPagesTableViewController>& pagesController() const { return pages_; }
    const Ref<FileBrowserTableViewController>& browserController() const { return files_; }
    const Ref<ui::TextField>& searchField() const { return search_; }
    // An item control, not inspected on a click; its choice runs on the main thread.
    const Ref<KXPopUpButton>& mediaTypePopUp() const { return mediaType_; }
    const Ref<ui::TextField>& countField() const { return count_; }

    // Selects the items' pages (each once) and the items.
    void inspectTheseFiles(const std::vector<Ref<KXFile>>& files);
    void deselectBrowserTableView();
    void refresh();
    void addNewEmptyPage();
    // The media-type pop-up takes "-> Media Type" of the description.
    void setUIItemDescription(const std::string& description);

protected:
    ProjFiles() = default;

private:
    Ref<ui::View> view_;
    Ref<ProjFilesPagesTableViewController> pages_;
    Ref<FileBrowserTableViewController> files_;
    Ref<ui::TextField> search_, count_;
    Ref<KXPopUpButton> mediaType_;
    Ref<ui::Button> plus_, minus_;
};
