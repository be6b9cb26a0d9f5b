#pragma once
// Delegates and waits shared by the library tests.

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "app/library/items/KXFile.h"
#include "app/library/items/KXFileManager.h"

namespace libtest {

// A delegate that answers a fixed need and counts what it hears.
class FakeDelegate : public Object, public KXFileDelegateProtocol {
public:
    static Ref<FakeDelegate> make(int64_t need = kxfilestatus::NotLoaded, std::string name = {}) {
        auto d = makeObject<FakeDelegate>();
        d->need = need;
        d->displayName = std::move(name);
        return d;
    }
    void fileDidLoad(const Ref<KXFile>&) override {
        ++loads;
        if (onLoad) onLoad();
    }
    void fileDidChange(const Ref<KXFile>& f) override {
        ++changes;
        if (onChange) onChange(f);
        if (onLoad) onLoad();
    }
    int64_t statusForFile(const Ref<KXFile>& f) override {
        if (onStatus) onStatus(f);
        return need;
    }
    void fileWillBeDeleted(const Ref<KXFile>&) override { ++deletions; }
    std::string fileDelegateDisplayName(const Ref<KXFile>&) override { return displayName; }

    std::atomic<int64_t> need{kxfilestatus::NotLoaded};
    std::string displayName;
    std::atomic<int> loads{0}, changes{0}, deletions{0};
    std::function<void(const Ref<KXFile>&)> onStatus;
    // Run on each load or change notice, on the thread that gives it.
    std::function<void()> onLoad;
    // Run on each change notice with the item changed, before onLoad.
    std::function<void(const Ref<KXFile>&)> onChange;

protected:
    FakeDelegate() = default;
    friend struct ::ObjectFactory;
};

// Long enough for a loaded CI machine; a condition that holds returns at once.
inline bool waitFor(const std::function<bool()>& done, double seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace libtest
