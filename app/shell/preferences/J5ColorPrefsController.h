#pragma once
// The "Colors" section: edits one part's colours at a time, stores the whole colour set under
// "colors", reverts to it, applies theme files and exports the current set as a theme. A theme
// is decoded and checked before it replaces the stored set; a damaged one is refused with an
// alert and the old colours stay. Sections of parts this build does not draw are kept as they
// were stored.

#include <functional>

#include "app/assets/AssetLibraryFile.h"
#include "app/foundation/ground/ColorFamily.h"
#include "app/shell/preferences/PrefsPane.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

class J5ColorPrefsController : public PrefsPane {
    friend struct ::ObjectFactory;

public:
    ~J5ColorPrefsController() override { listing_->cancelled = true; }
    // One part of the interface: its section key, its live dictionary and its editor.
    struct Part {
        std::string key;
        std::function<Value()> current;
        std::function<void(const Value& stored)> merge;
        std::function<Ref<ColorManagerProtocol>()> editor;
    };
    static const std::vector<std::string>& sectionKeys();
    static const std::vector<const char*>& redrawNotifications();

    static Ref<J5ColorPrefsController> make();
    void awakeFromNib() override;

    // The user's themes folder (created when missing) and the shared ones.
    static std::string userThemesFolder();
    static std::vector<std::string> sharedThemesFolders();

    Ref<ColorManagerProtocol> colorManagerForIndex(long index) const;
    void popUpButtonUsed(Object* sender);
    void revertColorsUsed(Object* sender);
    void saveColorsUsed(Object* sender);
    void themePopUpButtonUsed(Object* sender);
    void exportUsed(Object* sender);
    // Prints the shown part's dictionary to standard output as source text (a developer aid).
    void dumpSourceUsed(Object* sender);
    static std::string dumpDict(const Value& dict, int tabDepth);
    // Lists the themes folders on a queue of its own, then fills the theme pop-up on the main
    // thread.
    void populateThemePopUpButton();
    // Whether a listing of the themes folders was asked for and has not filled the pop-up yet.
    bool themeListingPending() const { return listing_->pending(); }
    // The queue the listings run on.
    const Ref<dispatch::Queue>& themeScanQueue() const { return scanQueue_; }
    // Rewrites a set stored by an older version once the application has launched.
    void upgradeStoredColors();
    // Applies a theme file's bytes: false (with an alert) when they are no colour set.
    bool applyThemeData(const Value::Data& bytes, const std::string& title);

    Ref<ui::View> holderView;
    Ref<ui::PopUpButton> popUpButton, themePopUpButton;
    Ref<ui::TextField> themeExportField;

protected:
    J5ColorPrefsController();
    Ref<ui::View> makePane() override;

private:
    Value currentColorSet() const;
    void showEditor(long index);

    std::vector<Part> parts_;
    const Ref<dispatch::Queue> scanQueue_ = dispatch::Queue::createSerial("ThemeScan");
    const std::shared_ptr<asset_library_file::Listing> listing_ = std::make_shared<asset_library_file::Listing>();
};
