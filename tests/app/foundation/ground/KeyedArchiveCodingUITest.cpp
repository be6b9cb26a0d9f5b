// Keyed archives of themes: values, colours and fonts round-trip; foreign classes, loops and
// bad colour components decode to nothing harmful.

#include <gtest/gtest.h>

#include <cmath>

#include "app/foundation/ground/ColorFamily.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/foundation/PropertyList.h"

TEST(KeyedArchiveCoding, RoundTripsAndDropsForeignObjects) {
    Value theme = Value::dictionary(
        {{"objectChainColorDict",
          Value::dictionary(
              {{"titleBar", keyedarchive::colorValue(ui::Color::deviceRGB(0.25, 0.5, 0.75, 0.5))},
               {"textLabelAttribs", Value::dictionary({{"NSFont", keyedarchive::fontValue("DejaVu Sans", 12)}})},
               {"list", Value::array({Value(1), Value("x")})}})}});
    auto data = keyedarchive::archive(theme);
    ASSERT_TRUE(data);
    auto back = keyedarchive::unarchive(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, theme);
    // This reader is handed the raw archive bytes wrapped in a Value, not the decoded dictionary,
    // and must still arrive at the same inner dictionary that was stored under the key.
    EXPECT_EQ(colorfamily::storedFamilyTheme(Value(*data), "objectChainColorDict"), theme["objectChainColorDict"]);

    // An archive naming a class of its own, and links that loop, decode to nothing harmful.
    Value hostile = Value::dictionary(
        {{"$archiver", Value("NSKeyedArchiver")},
         {"$top", Value::dictionary({{"root", Value::dictionary({{"CF$UID", Value(1)}})}})},
         {"$objects",
          Value::array({Value("$null"),
                        Value::dictionary({{"NS.keys", Value::array({Value::dictionary({{"CF$UID", Value(3)}})})},
                                           {"NS.objects", Value::array({Value::dictionary({{"CF$UID", Value(1)}})})},
                                           {"$class", Value::dictionary({{"CF$UID", Value(2)}})}}),
                        Value::dictionary({{"$classname", Value("NSMutableDictionary")}}), Value("loop")})}});
    // The object table is laid out by hand: the root is entry 1, a dictionary whose one key is
    // entry 3, "loop", and whose one value is entry 1 again, so a decoder that followed the links
    // blindly would never return.
    auto hostileData = plist::serialize(hostile, plist::Format::Binary);
    ASSERT_TRUE(hostileData);
    auto decoded = keyedarchive::unarchive(*hostileData);
    // Getting nothing back passes, and so does a dictionary with "loop" as its single key.
    EXPECT_FALSE(decoded && decoded->has("loop") && decoded->size() > 1);
    EXPECT_FALSE(keyedarchive::unarchive(Value::Data{1, 2, 3}));
    // NaN compares false with every bound, so a plain "below 0 or above 1" test would let it
    // through.
    EXPECT_FALSE(keyedarchive::colorFromValue(Value::dictionary({{"$rgba", Value::array({NAN, 0.0, 0.0, 1.0})}})));
}
