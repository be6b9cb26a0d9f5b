#pragma once
// Tab 2 of the output setup: a free list of output windows, each with its own frame anywhere
// in the global screen space, its own tap, canvas region and sizing mode. At every
// recalculation each window goes to the first display (in screen order) that holds at least a
// tenth of it; windows on no display stay in the list unshown. The list is edited in a
// four-column table, with plus and minus, and replaced from or written to an output-layout CSV.

#include <atomic>
#include <mutex>
#include <string>

#include "app/outputs/setup/ProjCanvasController.h"
#include "app/render/taps/KXTapSend.h"
#include "platform/ui/AttributedString.h"

class ProjCanvasAdvancedController : public ProjCanvasController {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kWindowsKey = "ProjFullscreenAdvWindows";
    static constexpr const char* kLastCSVImportLocationKey = "lastCSVImportLocation";
    static constexpr const char* kLastCSVImportFileKey = "lastCSVImportFile";
    // The table's columns.
    enum class Column { Source, CanvasRegion, WindowFrame, SizingMode };

    static Ref<ProjCanvasAdvancedController> make();

    void recalculate() override;
    void applicationWillTerminateNotification() override;
    void tapsUpdatedNotification();

    // Table data source. Values: the source column the menu index (0 no source, -1 no match,
    // null without a menu), the two rectangle columns "(%d, %d) : %d x %d", the sizing column
    // the mode.
    long numberOfRowsInTableView() const;
    Value tableViewObjectValue(Column column, long row) const;
    // Applies to the row the edit was made in; false (nothing changed) when the value is
    // refused: fewer than four numbers, values that are not finite or sizes outside
    // [1, limit], an unknown mode or menu index.
    bool tableViewSetObjectValue(const Value& value, Column column, long row);
    // The row the table has selected (-1 none): what minus removes.
    long selectedRow() const { return selectedRow_.load(); }
    void setSelectedRow(long row) { selectedRow_.store(row); }

    // Plus and minus of the bar (lastActionType 1, the press).
    void plusSpriteAction(int lastActionType);
    void minusSpriteAction(int lastActionType);

    // The import and export buttons: a file panel, then parseCSVFile or exportCSVToFile.
    void importCSVClicked();
    void exportCSVClicked();
    // CSV. parseCSVFile replaces the window list only when the whole file reads; otherwise
    // an alert names the problem and the list stays as it was. Answers whether it replaced.
    bool parseCSVFile(const std::string& path);
    // Writes the list (as it is now) to the path; false, a log line and an alert on failure.
    bool exportCSVToFile(const std::string& path);
    std::string csvText() const;
    // The folder the CSV panels start in.
    std::string csvPanelFolder() const;
    // "CSV format info.": a link, in the system font of size 10, to the description of the file
    // that ships with the program (a file address).
    static constexpr const char* kCSVInfoText = "CSV format info.";
    static std::string csvFormatInfoAddress();
    static Ref<ui::AttributedString> csvInfoText();

    const Ref<MutLockArray<CanvasWindowPtr>>& windArray() const { return windArray_; }
    // The menu model of the source column (tool tips are the plain tap names).
    Ref<KXMenuRep> tapMenu() const;
    void setTapMenu(const Ref<KXMenuRep>& menu);

    void prepareToBeDeleted() override;

protected:
    ProjCanvasAdvancedController();

private:
    void tableChanged();
    bool writeCSVText(const std::string& path, const std::string& text);

    Ref<MutLockArray<CanvasWindowPtr>> windArray_;
    // The menu, made again first when taps changed since it was made (caller holds tapMenuLock).
    Ref<KXMenuRep>& tapMenuLocked() const;

    mutable std::mutex tapMenuLock;
    mutable Ref<KXMenuRep> tapMenu_;  // under tapMenuLock
    mutable std::atomic<bool> tapMenuStale_{true};
    std::atomic<long> selectedRow_{-1};
    NotificationToken tapsToken_;
};
