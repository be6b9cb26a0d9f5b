// Rectangle and size texts of window snapshots read the same whatever the numeric locale of the
// process (the window system's start-up takes the user's, which may write a comma for the
// decimal mark).

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/foundation/windows/WindowGeometry.h"

namespace {
// A numeric locale whose decimal mark is a comma: an installed one, else one compiled into a
// temporary folder (nullptr when neither is possible).
class CommaLocale {
public:
    CommaLocale() {
        locale_ = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", nullptr);
        if (locale_ || std::system("command -v localedef > /dev/null 2>&1") != 0) return;
        char pattern[] = "/tmp/jexo-locale-XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir_ = pattern;
        const std::string make = "localedef -i de_DE -f UTF-8 " + dir_ + "/de_DE.UTF-8 > /dev/null 2>&1";
        (void)std::system(make.c_str());  // it may warn and still make the locale
        const char* before = std::getenv("LOCPATH");
        if (before) previousPath_ = before;
        setenv("LOCPATH", dir_.c_str(), 1);
        locale_ = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", nullptr);
    }
    ~CommaLocale() {
        if (locale_) freelocale(locale_);
        if (dir_.empty()) return;
        if (previousPath_)
            setenv("LOCPATH", previousPath_->c_str(), 1);
        else
            unsetenv("LOCPATH");
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    locale_t get() const { return locale_; }

private:
    locale_t locale_ = nullptr;
    std::string dir_;
    std::optional<std::string> previousPath_;
};
}  // namespace

TEST(WindowGeometry, RectAndSizeTextsReadTheSameInACommaLocale) {
    struct Case {
        const char* text;
        gfx::Rect rect;
    } cases[] = {
        {"{{100.5, 200.25}, {300, 150.75}}", gfx::Rect(100.5, 200.25, 300, 150.75)},
        {"{{-10, +20}, {1e3, .5}}", gfx::Rect(-10, 20, 1000, 0.5)},
        {"{{7}}", gfx::Rect(7, 0, 0, 0)},
    };
    CommaLocale comma;
    if (!comma.get()) GTEST_SKIP() << "no comma locale here";
    const locale_t previous = uselocale(comma.get());
    for (const Case& c : cases) EXPECT_EQ(windowgeom::rectFromString(c.text), c.rect) << c.text;
    EXPECT_EQ(windowgeom::sizeFromString("{640.5, 480.25}"), gfx::Size(640.5, 480.25));
    EXPECT_EQ(windowgeom::rectFromString(windowgeom::stringFromRect(gfx::Rect(1.5, 2.5, 3.5, 4.5))),
              gfx::Rect(1.5, 2.5, 3.5, 4.5));
    uselocale(previous);
}
