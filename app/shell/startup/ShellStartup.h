#pragma once
// The program's start-up: logger, user folder and defaults, the application object, the
// application delegate with every service, the files named on the command line, the event
// loop, and the shutdown in reverse order. SIGINT and SIGTERM quit (saving) without asking.

#include <string>
#include <vector>

namespace shell {
// Installs the shell's providers that the running program serves (the files opened from the
// command line or dropped on the application join the first media page); before the
// application delegate starts.
void installProviders();
// The project file manager behind File > New, Open, Save, Save As, Revert and the recent
// projects, with the standard project sections registered.
void installProjectProviders();
// Files another launch on this home handed over (on the home socket's thread): opened on the
// main thread as dropped ones are, so a project asks about unsaved changes first.
void receiveHandedFiles(std::vector<std::string> paths);
// Runs the application; answers the process's exit code.
int runApplication(int argc, char** argv);
}  // namespace shell
