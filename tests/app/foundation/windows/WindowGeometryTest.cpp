// Rectangle and size texts of window snapshots read the same whatever the numeric locale of the
// process (the window system's start-up takes the user's, which may write a comma for the
// decimal mark).

#include <gtest/gtest.h>
#include <locale.h>

#include "app/foundation/windows/WindowGeometry.h"
#include "tests/support/CommaLocale.h"

using testenv::CommaLocale;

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
