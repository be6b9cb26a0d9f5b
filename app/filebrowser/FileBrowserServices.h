#pragma once
// What the shell starts and ends of the file browser and the relinker: the relinker's alert
// after every project open, and the windows and the run at quit.

namespace filebrowserservices {
// Registers the project section whose open offers relinking of missing media.
void startUp();
// Ends a relink run and drops the browser's and the relinker's windows.
void tearDown();
}  // namespace filebrowserservices
