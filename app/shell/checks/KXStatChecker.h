#pragma once
// Small checks of the machine: free memory against a fixed threshold, the open-file budget of
// the file manager, and the GPU's name, from which the rendering preferences are filled in on
// the first launch. Class state only.

#include <optional>
#include <string>

struct GPURenderingDefaults {
    int displayOutputMode = 0;
    bool vblSync = true;
    bool doubleBufferedOutputs = true;
};

class KXStatChecker {
public:
    // Once: resets the state and fixes up the rendering preferences.
    static void initialize();

    static bool checkForAutoPopulatedRenderingPrefs();
    static bool checkForAutoPopulatedAdvancedRenderingPrefs();
    static void clearRenderingPrefs();
    static void clearAdvancedRenderingPrefs();
    // Fills in only the rendering keys that are missing.
    static void populateDefaultRenderingPrefs();
    // The table of GPU-dependent defaults for a renderer name (nullopt: none could be read).
    static GPURenderingDefaults defaultsForRenderer(const std::optional<std::string>& rendererName);

    // Starts reading the GL strings on a thread of its own, so that the first ask finds them
    // read; does nothing once they are. Needs the engine's display (after the window system's
    // start).
    static void readGPUStringsAhead();
    // Waits for that thread, which warms the driver up once the strings are read, to end.
    static void finishReadAhead();
    // The GL renderer string, read once through a context of its own; nullopt without GL.
    static std::optional<std::string> gpuRendererName();
    // The GL version the renderer reports ("4.5 (Compatibility Profile) Mesa ..."), nullopt without GL.
    static std::optional<std::string> gpuVersionString();
    // Tests set the renderer name in place of the GL one.
    static void setRendererNameForTesting(const std::optional<std::string>& name);

    // Free physical memory in KiB (available memory of the kernel); -2 when unreadable.
    static double availableRAM();
    // Below 100 MiB free, or unreadable.
    static bool belowPhysicalRAMThreshold();
    static bool belowThreshold(double availableKiB);
    static constexpr double kPhysicalRAMThresholdKiB = 102400;

    static bool isDisplaysHaveSeparateSpacesEnabled() { return true; }
    static long maxFileHandlerCount();
    // Half the soft limit of open files, or 1024 when it cannot be read.
    static void computeMaxFileHandlerCount();
};
