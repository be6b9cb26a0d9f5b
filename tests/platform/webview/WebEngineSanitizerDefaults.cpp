// Sanitizer defaults for test programs that run Qt WebEngine (used only in sanitizer builds).
// The engine's browser side runs in this process uninstrumented; its allocator pairs sized
// and unsized deletes, and it keeps per-process state until exit. The delete-size check is off
// in these programs (every other ASan check stays on); leaks are suppressed only when the
// engine's library allocated them.

extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt6WebEngineCore.so\n"; }
