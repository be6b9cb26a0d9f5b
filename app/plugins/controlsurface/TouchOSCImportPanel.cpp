/*
 * Walks the user from a chosen file to a rebuilt canvas, with importDict_ as the state between the
 * two steps. Reading a file replaces importDict_, then the window is refilled from it and shown;
 * the Import click looks the chosen page up in the same dictionary and hands it to the canvas.
 * Every checkbox and the name field report to one handler, which brings the enabled states back in
 * line. The window and its controls are built once in make, so later steps work on existing
 * controls and just refill the two menus.
 */
#include "app/plugins/controlsurface/TouchOSCImportPanel.h"

#include <utility>

#include "app/control/senders/SenderOutputs.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/controlsurface/LayoutFilePanels.h"
#include "app/plugins/controlsurface/TouchOSCLayout.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCOutPort.h"
#include "platform/ui/Alert.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/TextField.h"

namespace {
// A control that was not built counts as off.
bool on(const Ref<ui::Button>& b) { return b && b->state() == ui::ControlState::On; }

// Blocks until the user answers, so the code after a call runs with the alert gone.
void alert(const std::string& message, const std::string& info) {
    Ref<ui::Alert> a = ui::Alert::make();
    a->setMessageText(message);
    a->setInformativeText(info);
    a->addButtonWithTitle("Okay!");
    a->runModal();
}
}  // namespace

// The canvas is kept as a function and asked anew at each use, so an import goes to the canvas it
// answers at that moment, not the one at creation. The window comes last because its actions need
// the finished object's selfRef. The empty dictionary makes opening and importing do nothing until
// a file is read.
Ref<TouchOSCImportPanel> TouchOSCImportPanel::make(std::function<Ref<ControlSurfaceView>()> canvas) {
    Ref<TouchOSCImportPanel> p = makeObject<TouchOSCImportPanel>();
    p->canvas_ = std::move(canvas);
    p->importDict_ = Value::dictionary();
    p->buildWindow();
    return p;
}

void TouchOSCImportPanel::prepareToBeDeleted() {
    // A second call returns here, so the window is closed and the base teardown run once.
    if (objectDeleted()) return;
    if (window_) window_->close();
    Object::prepareToBeDeleted();
}

void TouchOSCImportPanel::buildWindow() {
    window_ =
        ui::Window::initWithContentRect(gfx::Rect(200, 200, 420, 232), ui::kTitledWindowMask | ui::kUtilityWindowMask);
    window_->setTitle("Import TouchOSC Layout");
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, 420, 232));
    window_->setContentView(content);
    WeakRef<TouchOSCImportPanel> weak = selfRef<TouchOSCImportPanel>();
    // The controls keep these actions and the panel keeps the controls, so a strong reference here
    // would be a cycle that keeps the panel alive. Once the panel is gone, lock() fails and a late
    // click does nothing.
    const auto act = [weak](void (TouchOSCImportPanel::*m)()) {
        return ui::Action([weak, m](Object*) {
            if (auto p = weak.lock()) ((*p).*m)();
        });
    };
    const auto label = [&](const std::string& text, const gfx::Rect& frame) {
        Ref<ui::TextField> l = ui::TextField::labelWithString(text);
        l->setFrame(frame);
        content->addSubview(l);
    };
    label("Page:", gfx::Rect(12, 200, 80, 20));
    pagePUB_ = ui::PopUpButton::initWithFrame(gfx::Rect(96, 198, 312, 24));
    namePlugin_ = ui::Button::checkboxWithTitle("Name the surface:", act(&TouchOSCImportPanel::toscUIItemUsed));
    namePlugin_->setFrame(gfx::Rect(12, 170, 150, 22));
    nameField_ = ui::TextField::initWithFrame(gfx::Rect(166, 170, 242, 22));
    nameField_->setAction(act(&TouchOSCImportPanel::toscUIItemUsed));
    otherPages_ = ui::Button::checkboxWithTitle("Process the other pages", act(&TouchOSCImportPanel::toscUIItemUsed));
    otherPages_->setFrame(gfx::Rect(32, 144, 376, 22));
    createReceivers_ = ui::Button::checkboxWithTitle("Create receivers for TouchOSC's messages",
                                                     act(&TouchOSCImportPanel::toscUIItemUsed));
    createReceivers_->setFrame(gfx::Rect(12, 114, 396, 22));
    createReceivers_->setState(ui::ControlState::On);
    ignoreReceivers_ =
        ui::Button::checkboxWithTitle("Ignore them while hidden", act(&TouchOSCImportPanel::toscUIItemUsed));
    ignoreReceivers_->setFrame(gfx::Rect(32, 90, 376, 22));
    enableEcho_ = ui::Button::checkboxWithTitle("Echo values to:", act(&TouchOSCImportPanel::toscUIItemUsed));
    enableEcho_->setFrame(gfx::Rect(32, 64, 130, 22));
    echoPUB_ = ui::PopUpButton::initWithFrame(gfx::Rect(164, 62, 244, 24));
    cancel_ = ui::Button::buttonWithTitle("Cancel", act(&TouchOSCImportPanel::toscCancelClicked));
    cancel_->setFrame(gfx::Rect(220, 12, 90, 28));
    // toscImportClicked returns bool and so does not fit act's void member pointer; it gets its
    // own action, which drops the result.
    import_ = ui::Button::buttonWithTitle("Import", ui::Action([weak](Object*) {
                                              if (auto p = weak.lock()) p->toscImportClicked();
                                          }));
    import_->setFrame(gfx::Rect(318, 12, 90, 28));
    for (const Ref<ui::View>& v :
         std::initializer_list<Ref<ui::View>>{pagePUB_, namePlugin_, nameField_, otherPages_, createReceivers_,
                                              ignoreReceivers_, enableEcho_, echoPUB_, cancel_, import_})
        content->addSubview(v);
}

void TouchOSCImportPanel::importTouchOSCButtonUsed() {
    const char* const method = "-[ControlSurfaceViewInspector importTouchOSCButtonUsed:]";
    if (layoutpanels::fullscreenHidesPanel(method)) return;
    Ref<ui::OpenPanel> panel = ui::OpenPanel::openPanel();
    panel->setTitle("Import TouchOSC Layout");
    panel->setMessage("Select a TouchOSC layout file to import");
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowsMultipleSelection(false);
    panel->setAllowedFileTypes({"touchosc"});
    panel->setDirectory(layoutpanels::startFolder("lastTouchOSCImportFile", "lastTouchOSCImportLocation"));
    // A cancelled panel leaves importDict_ and the remembered paths as they were.
    if (panel->runModal() != ui::kModalResponseOK || panel->path().empty()) return;
    readTouchOSCLayoutFile(panel->path());
}

bool TouchOSCImportPanel::readTouchOSCLayoutFile(const std::string& path) {
    std::string error;
    std::optional<Value> dict = tosc::readLayoutFile(path, &error);
    // Written before the result is looked at, so a file that fails to read is remembered too and
    // the next file panel starts in its folder.
    UserDefaults& d = UserDefaults::standard();
    d.setObject("lastTouchOSCImportFile", Value(path));
    d.setObject("lastTouchOSCImportLocation", Value(layoutpanels::folderOf(path)));
    d.synchronize();
    if (!dict) {
        KXLog("\t\terr: -[ControlSurfaceViewInspector unzipAndParseTouchOSCLayoutFile:] - %s is not imported: %s",
              path.c_str(), error.c_str());
        KXRunAlertPanel("Cannot import layout", "\"" + path + "\" is not imported: " + error + ".", "OK");
        return false;
    }
    // Replaced on success alone: after a failed read the earlier layout is still there to import.
    importDict_ = std::move(*dict);
    // Version 12 stops here and 13 goes on, as does a layout whose version is absent or no number,
    // since layoutVersion then answers nullopt. The true returned below says that the file was
    // read, not that the window opened.
    if (std::optional<double> version = tosc::layoutVersion(importDict_); version && *version <= 12) {
        alert("Error",
              "Sorry, this TouchOSC layout file is too old: Please open and then re-save it in the TouchOSC "
              "editor!");
        return true;
    }
    openTouchOSCImportPanel();
    return true;
}

void TouchOSCImportPanel::openTouchOSCImportPanel() {
    // XML without a layout element reads without error but gives an empty dictionary; then no
    // window appears.
    if (importDict_.empty() || !window_) return;
    refreshTOSCImportPanel();
    window_->makeKeyAndOrderFront();
}

void TouchOSCImportPanel::fillEchoPopUp() {
    // Taken before the menu is emptied, so a refill keeps the user's choice. Titles are tried in
    // turn: with "A" chosen but gone from the outputs and "B" remembered, "B" is selected; with
    // both gone, the first entry.
    const std::string chosen = echoPUB_->numberOfItems() > 0 ? echoPUB_->titleOfSelectedItem() : std::string();
    echoPUB_->removeAllItems();
    std::vector<std::string> labels;
    if (Ref<SenderOutputs> outputs = SenderOutputs::shared())
        for (const Ref<OSCOutPort>& port : outputs->oscOutputs())
            if (port && !port->portLabel().empty()) labels.push_back(port->portLabel());
    // The placeholder keeps the menu from being empty; toscImportClicked compares with the same
    // constant to tell it from a real output.
    if (labels.empty()) labels.push_back(kNoOutputs);
    echoPUB_->addItemsWithTitles(labels);
    const std::string remembered = UserDefaults::standard().stringForKey("toscDefaultEchoPortName");
    if (!echoPUB_->selectItemWithTitle(chosen) && !echoPUB_->selectItemWithTitle(remembered))
        echoPUB_->selectItemAtIndex(0);
}

void TouchOSCImportPanel::refreshTOSCImportPanel() {
    pagePUB_->removeAllItems();
    pagePUB_->addItemsWithTitles(tosc::pageKeys(importDict_));
    // With no pages in the layout, -1 leaves nothing selected.
    pagePUB_->selectItemAtIndex(pagePUB_->numberOfItems() > 0 ? 0 : -1);
    fillEchoPopUp();
    toscUIItemUsed();
}

// Derives the enabled states from the checkboxes alone, so it gives the same result whichever
// control was used, and also after a refill.
void TouchOSCImportPanel::toscUIItemUsed() {
    const bool naming = on(namePlugin_);
    nameField_->setEnabled(naming);
    otherPages_->setEnabled(naming);
    if (naming) {
        Ref<ControlSurfaceView> canvas = canvas_ ? canvas_() : nullptr;
        Ref<ControlSurface> surface = canvas ? canvas->controlSurface() : nullptr;
        const std::string name = nameField_->stringValue();
        // The surface's own name is let through first, as the surface itself already holds it;
        // another name that is not unique is replaced in the field by a generated one.
        if (surface && name != surface->pluginName() && !ProjPlugins::isThisNameUnique(name))
            nameField_->setStringValue(ProjPlugins::generateUniqueNameForPlugin(surface));
    }
    const bool receivers = on(createReceivers_);
    ignoreReceivers_->setEnabled(receivers);
    enableEcho_->setEnabled(receivers);
    echoPUB_->setEnabled(receivers && on(enableEcho_));
}

void TouchOSCImportPanel::toscCancelClicked() {
    if (window_) window_->orderOut();
}

bool TouchOSCImportPanel::toscImportClicked() {
    if (importDict_.empty() || !window_) return false;
    const std::string echoOutput = echoPUB_->numberOfItems() > 0 ? echoPUB_->titleOfSelectedItem() : std::string();
    // Remembered even when echo is off or the import then fails; the placeholder is kept out of
    // the defaults.
    if (!echoOutput.empty() && echoOutput != kNoOutputs) {
        UserDefaults::standard().setObject("toscDefaultEchoPortName", Value(echoOutput));
        UserDefaults::standard().synchronize();
    }
    // The echo box keeps its tick while it is disabled, so it counts only together with the
    // receivers switch.
    const bool receivers = on(createReceivers_), echo = receivers && on(enableEcho_);
    // When a full-screen output would hide the alert, this check is skipped and the import goes on
    // with an empty output name.
    if (!RenderContext::willFullscreenHideAModal() && echo && (echoOutput.empty() || echoOutput == kNoOutputs)) {
        alert("Warning!",
              "If you want to enable \"echo\", you need to choose an output port.  Please launch & start using "
              "TouchOSC, then select it from the list of outputs in the import helper.");
        return false;
    }
    const std::string pageKey = pagePUB_->titleOfSelectedItem();
    // The menu holds keys, which can differ from names: two pages named "1" have the keys "1" and
    // "1_2", and both pass the name "1" on. as_const picks the const lookup, as this is a plain
    // read.
    const Value& page = std::as_const(importDict_)["layout"][pageKey];
    Ref<ControlSurfaceView> canvas = canvas_ ? canvas_() : nullptr;
    const bool imported = canvas && page.isDictionary() && page["name"].isString();
    if (imported)
        canvas->loadTouchOSCDict(page, page["name"].asString(), receivers, on(ignoreReceivers_), echo,
                                 echoOutput == kNoOutputs ? std::string() : echoOutput);
    // Closes the window even when nothing was imported; importDict_ stays filled until the next
    // successful read.
    window_->orderOut();
    return imported;
}
