/*
 * Decides whether the open project may be given up. With unsaved changes the answer comes from a
 * three-button panel, and a save counts only if the project then reports no changes; without them,
 * only AskToClose brings up a question.
 */
#include "app/shell/application/ProjectClosing.h"

#include "app/shell/application/ShellProviders.h"
#include "platform/basics/KXAlertPanel.h"

namespace projectclosing {

bool mayCloseProject(WhenSaved whenSaved, const std::string& ending) {
    if (ShellProviders::projectHasUnsavedChanges()) {
        const int answer = KXRunAlertPanel(
            "Hang on a second....", "The project has changes since it was last saved. Save them before " + ending + "?",
            "Save", "Cancel", "Don't Save");
        if (answer == kAlertAlternateReturn) return false;
        if (answer == kAlertDefaultReturn) {
            if (ShellProviders::saveProject.installed()) ShellProviders::saveProject();
            // A save panel cancelled or a failed write keeps the project open.
            if (ShellProviders::projectHasUnsavedChanges()) return false;
        }
        // Reached after a save that left no changes, or by Don't Save. AskToClose is not consulted
        // here.
        return true;
    }
    if (whenSaved == WhenSaved::AskToClose)
        return KXRunAlertPanel("Warning!", "This will close the current project.  Are you sure you want to continue?",
                               "Yes", "No") == kAlertDefaultReturn;
    return true;
}

}  // namespace projectclosing
