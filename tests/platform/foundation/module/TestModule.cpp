// A module for the module loader's test.
extern "C" __attribute__((visibility("default"))) int foundation_test_answer() { return 42; }
