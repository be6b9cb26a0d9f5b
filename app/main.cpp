// JEXO5 entry point: the application shell does the start-up, runs the event loop and shuts
// down in reverse order.

#include "app/shell/startup/ShellStartup.h"

int main(int argc, char** argv) { return shell::runApplication(argc, argv); }
