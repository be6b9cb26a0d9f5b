// Sanitizer defaults for test programs that run Qt WebEngine (used only in sanitizer builds).
// The engine's browser side runs in this process uninstrumented; its allocator pairs sized
// and unsized deletes, and it keeps per-process state until exit. Both belong to the engine,
// never to our code, so only those two checks are relaxed, and only for the engine's module.

extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt6WebEngineCore.so\n"; }
