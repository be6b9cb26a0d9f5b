/*
 * Runs the save and open file panels as modal Qt dialogs and turns the result into a response code
 * plus stored paths. Both runModal methods first let answeredByTest settle the answer without a
 * dialog; otherwise they build a QFileDialog from the panel's properties, run it and pass the
 * selection through finishRun.
 */
#include "platform/ui/SavePanel.h"

#include <QFileDialog>
#include <QStringList>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/private/QtBridge.h"
#include "platform/ui/private/TestHook.h"

namespace ui {
using namespace detail;

namespace {
TestHook<SavePanel::TestHandler>& testHook() {
    static TestHook<SavePanel::TestHandler> hook;
    return hook;
}

// Builds a Qt filter with one pattern per extension: {"png", "jpg"} gives "Files (*.png *.jpg)".
QString nameFilter(const std::vector<std::string>& types) {
    if (types.empty()) return {};
    QStringList patterns;
    for (const std::string& t : types) patterns << "*." + qs(t);
    return QString("Files (%1)").arg(patterns.join(' '));
}

// Empty properties are skipped so that Qt's own defaults stay in place.
void setupDialog(QFileDialog& dialog, const SavePanel& panel) {
    if (!panel.title().empty()) dialog.setWindowTitle(qs(panel.title()));
    if (!panel.directory().empty()) dialog.setDirectory(qs(panel.directory()));
    if (!panel.prompt().empty()) dialog.setLabelText(QFileDialog::Accept, qs(panel.prompt()));
    if (!panel.allowedFileTypes().empty()) dialog.setNameFilter(nameFilter(panel.allowedFileTypes()));
}

std::vector<std::string> selected(const QFileDialog& dialog) {
    std::vector<std::string> out;
    for (const QString& f : dialog.selectedFiles()) out.push_back(ss(f));
    return out;
}
}  // namespace

Ref<SavePanel> SavePanel::savePanel() { return makeObject<SavePanel>(); }
Ref<OpenPanel> OpenPanel::openPanel() { return makeObject<OpenPanel>(); }

void SavePanel::setTestHandler(TestHandler handler) { testHook().set(std::move(handler)); }

// Replaces the paths of the previous run, so Cancel leaves none behind. An accepted dialog with no
// selection also counts as Cancel, which means OK guarantees at least one path.
int SavePanel::finishRun(std::vector<std::string> chosen, bool ok) {
    paths_ = ok ? std::move(chosen) : std::vector<std::string>();
    return ok && !paths_.empty() ? kModalResponseOK : kModalResponseCancel;
}

bool SavePanel::answeredByTest(int* response) {
    // The local copy stays callable even if the handler replaces itself through setTestHandler.
    TestHandler handler = testHook().get();
    if (handler) {
        std::vector<std::string> chosen = handler(*this);
        *response = finishRun(chosen, !chosen.empty());
        return true;
    }
    // Qt widgets need a GUI application and its main thread, so without them the panel is
    // cancelled instead of shown.
    if (paths::underTest() || !haveGuiApplication() || !dispatch::isMainThread()) {
        KXLog("file panel \"%s\" not shown, answered Cancel", title_.c_str());
        *response = finishRun({}, false);
        return true;
    }
    return false;
}

int SavePanel::runModal() {
    int response;
    if (answeredByTest(&response)) return response;
    QFileDialog dialog;
    setupDialog(dialog, *this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!name_.empty()) dialog.selectFile(qs(name_));
    // A name typed without an extension gets the first allowed one: "report" becomes "report.png"
    // for {"png", "jpg"}.
    if (!allowedTypes_.empty()) dialog.setDefaultSuffix(qs(allowedTypes_.front()));
    if (!canCreateDirectories_) dialog.setOption(QFileDialog::ReadOnly, true);
    bool ok = dialog.exec() == QDialog::Accepted;
    return finishRun(selected(dialog), ok);
}

int OpenPanel::runModal() {
    int response;
    if (answeredByTest(&response)) return response;
    QFileDialog dialog;
    setupDialog(dialog, *this);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (canChooseDirectories_ && !canChooseFiles_) {
        dialog.setFileMode(QFileDialog::Directory);
        // Qt honours ShowDirsOnly only in Directory mode, so the two are set together.
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog.setFileMode(allowsMultiple_ ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    bool ok = dialog.exec() == QDialog::Accepted;
    return finishRun(selected(dialog), ok);
}
}  // namespace ui
