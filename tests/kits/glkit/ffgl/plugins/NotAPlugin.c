/* A shared object without the plug-in entry point. */
__attribute__((visibility("default"))) int notAnEntryPoint(int x) { return x + 1; }
