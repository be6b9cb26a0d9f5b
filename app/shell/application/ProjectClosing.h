#pragma once
// The question every route asks before the open project goes (quitting, New, Open, Open
// Recent, Open Demo, Revert, a project dropped or named on the command line): while the
// project has unsaved changes it offers Save, Don't Save or Cancel; otherwise the route's own
// question, if it has one. Main thread.

#include <string>

namespace projectclosing {

enum class WhenSaved {
    GoOn,        // nothing to ask
    AskToClose,  // "This will close the current project." Yes / No
};

// True when the route may go on: the changes were saved or dropped, or there were none and the
// route's own question (if any) was answered yes. `ending` finishes the changes question
// ("quitting", "closing it").
bool mayCloseProject(WhenSaved whenSaved, const std::string& ending = "closing it");

}  // namespace projectclosing
