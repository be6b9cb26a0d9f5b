#pragma once
// One colour lookup table read from a ".cube" text file and held in the buffer pool's GL
// context as a 3-D RGBA32F texture (red along x, green along y, blue along z, linear
// filtering, clamped on all three axes), plus the process-wide list of LUTs: the identity LUT,
// then every ".cube" file of the LUT folders sorted by full path.
//
// A file that cannot be read or does not verify still gives a LUT: one without data, size 0
// and texture 0, which the LUT effects treat as no LUT.

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <GL/gl.h>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Object.h"

inline constexpr const char* kCubeLUTReloadNotification = "kCubeLUTReloadNotification";

// The parsed content of a ".cube" file.
struct CubeLUTTable {
    static constexpr int kMax3DSize = 256;
    static constexpr int kMax1DSize = 65536;
    static constexpr int kMax1DCubeEdge = 65;  // edge of the cube a 1-D table is sampled into

    int type = 0;  // 1: LUT_1D_SIZE, 2: LUT_3D_SIZE
    int size = 0;
    std::optional<std::string> title;
    std::array<double, 3> mins{0, 0, 0};
    std::array<double, 3> maxs{1, 1, 1};
    // Four floats per entry (red, green, blue, alpha) in file order, mapped to 0...1 across the
    // domain; alpha is 1 for three-value lines.
    std::vector<float> entries;

    // The text of a file: the table, or nullopt with the reason (one line) in *error. Lines
    // split on runs of whitespace; blank and "#" lines are skipped everywhere; numbers may carry
    // a sign and either case of exponent. Refused: no size, a 3-D size outside 2...256, a 1-D
    // size outside 2...65536, a row count other than the size asks for, rows of other than
    // three or four numbers, values that are not finite numbers, a domain whose maximum equals
    // its minimum, and any other line after the first row.
    static std::optional<CubeLUTTable> parse(std::string_view text, std::string* error);

    // The entries of the 3-D texture: a 3-D table as it is; a 1-D table sampled (linearly) into
    // a cube of edge min(size, 65), each channel following its own curve. *edge gets the edge.
    std::vector<float> cubeEntries(int* edge) const;
};

class KXCubeLUT : public Object {
    friend struct ::ObjectFactory;

public:
    // The most a ".cube" file may hold: a 256-edge table with six decimals a value, CR LF lines.
    static constexpr size_t kMaxFileBytes = size_t(512) << 20;
    // The LUT of a file (logged when it cannot be read or does not verify); nullptr for an
    // empty path. Only a regular file of at most kMaxFileBytes is read.
    static Ref<KXCubeLUT> initCubeLUTFromPath(const std::string& path);
    // The same from text already read (path names it in log lines and the pop-ups).
    static Ref<KXCubeLUT> initCubeLUTFromString(std::string_view text, const std::optional<std::string>& path);
    // Edge 3, entries (r/2, g/2, b/2, 1) with red fastest; title "Identity", no path.
    static Ref<KXCubeLUT> initIdentityLUT();

    std::optional<std::string> path() const;
    std::optional<std::string> title() const;
    int type() const;
    int size() const;  // 0 for a LUT without data
    std::array<double, 3> mins() const;
    std::array<double, 3> maxs() const;
    std::vector<float> cubeData() const;
    GLuint cubeTexture() const;
    // The edge of the texture (equal to size() for 3-D tables; 0 without a texture).
    int textureEdge() const;
    // A LUT the effects can use: data and a texture.
    bool usable() const { return cubeTexture() != 0; }
    // The name the pop-ups show: the file name without extension, else the title.
    std::optional<std::string> displayName() const;
    // Same file name (last component without extension), both missing counting as equal.
    bool isEqualTo(const KXCubeLUT& other) const;

    void prepareToBeDeleted() override;
    ~KXCubeLUT() override;

    // The list: the identity LUT first, then the LUTs of the folders' ".cube" files (any case of
    // extension, no hidden files, each path once) in ascending order of full path. The first
    // call queues the first load on scanQueue() and answers at once: until that load is in (and
    // kCubeLUTReloadNotification posted), the list holds the identity LUT alone.
    static std::vector<Ref<KXCubeLUT>> cubeLUTArray();
    // Whether a load has put its list in place.
    static bool listLoadedFromDisk();
    // Drops the list, so that its next use loads the folders again (for tests).
    static void forgetList();
    // The queue the LUT folders are read on, one load at a time.
    static const Ref<dispatch::Queue>& scanQueue();
    // The folders' ".cube" files, sorted; none once stopped() says so.
    static std::vector<std::string> cubeFilesInFolders(const std::vector<std::string>& folders,
                                                       const std::function<bool()>& stopped = nullptr);
    // The three LUT folders: the user folder's "LUTs", the system and the home folder's
    // "Library/Application Support/JEXO/LUTs".
    static std::vector<std::string> lutFolders();
    // Rebuilds the list from the folders (lutFolders() when none are given; each file under the
    // scan guard) and posts kCubeLUTReloadNotification on the main thread (at once when called
    // there).
    static void loadLUTsFromDisk(const std::optional<std::vector<std::string>>& folders = std::nullopt);
    // The folders of the last load are watched: a change in one schedules a reload of the list
    // kReloadDelay seconds later off the main thread, and a further change before then moves it
    // (a burst of saves reloads once). Called on the main thread by the watches.
    static constexpr double kReloadDelay = 1.0;
    static void folderChanged();

protected:
    KXCubeLUT() = default;

private:
    // Reads the folders into the list, as loadLUTsFromDisk does; unlessLoaded leaves a list put in
    // place by another load (then false, nothing posted).
    static bool loadList(const std::vector<std::string>& folders, bool unlessLoaded);
    void store(CubeLUTTable table);
    void pushDataToTexture();
    void deleteTexture();

    mutable std::mutex propLock_;
    std::optional<std::string> path_;
    std::optional<std::string> title_;
    int type_ = 0;
    int size_ = 0;
    std::array<double, 3> mins_{0, 0, 0};
    std::array<double, 3> maxs_{1, 1, 1};
    std::vector<float> cubeData_;
    int textureEdge_ = 0;
    GLuint cubeTexture_ = 0;
};
