/*
 * Checks how chapter lists are built and cleaned. One test reads the markers of a movie fixture
 * through its holder and turns them into a Value list. The other feeds a mixed stored list to the
 * sanitizer, which drops bad entries, names untitled ones, sorts by time and caps the count.
 */
#include "app/players/holders/MovieChapters.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/players/holders/AVFPlayerHolder.h"
#include "tests/platform/media/MediaFixtures.h"

using moviechapters::sanitizedChaptersValue;

namespace {
// Takes plain Values so a test can give a title or time of the wrong type.
Value chapter(Value title, Value time) { return Value::dictionary({{"title", title}, {"time", time}}); }
}  // namespace

TEST(MovieChaptersTest, AMoviesMarkersBecomeTheAttribute) {
    Ref<AVFPlayerHolder> h = AVFPlayerHolder::initWithURL(mediafix::chapters());
    ASSERT_EQ(h->playerStatus(), 1);
    Value v = moviechapters::chaptersValue(h->chapters());
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v.at(0)["title"].asString(), "Intro");
    EXPECT_EQ(v.at(1)["title"].asString(), "Middle");
    EXPECT_EQ(v.at(2)["title"].asString(), "New Chapter");
    EXPECT_NEAR(v.at(2)["time"].toDouble(), 1.5, 1e-3);
    EXPECT_TRUE(AVFPlayerHolder::init()->chapters().empty());
}

TEST(MovieChaptersTest, StoredListsAreChecked) {
    // Of eleven entries four survive, sorted to 1, 4, 9 and 10. A time equal to the duration
    // stays, while 10.5 goes.
    Value list = Value::array({
        chapter("late", 9.0),
        chapter("nan", NAN),
        chapter("negative", -1.0),
        chapter("past the end", 10.5),
        chapter("text time", "3"),
        chapter(42, 2.0),
        Value("not a dictionary"),
        Value::dictionary({{"time", 4}}),  // untitled, integer time
        chapter("first", 1.0),
        chapter("inf", INFINITY),
        chapter("end", 10.0),
    });
    Value out = sanitizedChaptersValue(list, 10);
    Value want =
        Value::array({chapter("first", 1.0), chapter("New Chapter", 4.0), chapter("late", 9.0), chapter("end", 10.0)});
    EXPECT_EQ(out, want);
    // Without a known duration late times stay; non-lists give an empty list; the count is capped.
    EXPECT_EQ(sanitizedChaptersValue(Value::array({chapter("x", 1e6)}), 0).size(), 1u);
    for (const Value& v : {Value(), Value("chapters"), Value(3), Value::dictionary({{"time", 1}})})
        EXPECT_EQ(sanitizedChaptersValue(v, 10), Value::array());
    Value many = Value::array();
    // Times run from 3000 down to 1, so finding 1.0 first shows sorting precedes a cap below 3000.
    for (int i = 0; i < 3000; ++i) many.push_back(chapter("c", double(3000 - i)));
    Value capped = sanitizedChaptersValue(many, 0);
    ASSERT_EQ(capped.size(), media::kMaxChapterCount);
    EXPECT_EQ(capped.at(0)["time"].toDouble(), 1.0);
    for (size_t i = 1; i < capped.size(); ++i)
        ASSERT_LE(capped.at(i - 1)["time"].toDouble(), capped.at(i)["time"].toDouble());
}
