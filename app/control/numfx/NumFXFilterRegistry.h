#pragma once
// The numeric filters that chains and saved assets create by class name. The chain manager
// registers them when it is first made; the filter base knows none of them.

class NumFXFilterRegistry {
public:
    // Registers "NumFXObject" and every filter class under it (once; any thread).
    static void registerFilterClasses();
};
