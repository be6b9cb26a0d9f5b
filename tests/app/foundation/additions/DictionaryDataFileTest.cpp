/*
 * Exercises the helpers for byte data, dictionaries and files against literal expectations, mostly
 * through case tables. The gzip tests pack generated bytes, damage or limit them, and unpack them
 * again; the Base64 and JSON tests compare text with decoded values. The file tests work in
 * temporary folders and on real permission bits, so their results can depend on the user running
 * them. Where a helper reports trouble through the log, a capture object is created before the
 * call and searched afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <string>

#include "app/foundation/additions/DataAdditions.h"
#include "app/foundation/additions/DictionaryAdditions.h"
#include "app/foundation/additions/FileAdditions.h"
#include "platform/foundation/Log.h"
#include "platform/metadata/UTTypes.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Copies the characters without a terminating null, so sizes match the string's length.
Value::Data bytesOf(const std::string& s) { return Value::Data(s.begin(), s.end()); }

// Fills the buffer from a linear congruential generator with a fixed seed, so each run gives the
// same bytes. The unsigned 32-bit arithmetic wraps by definition. Taking the upper half modulo 7
// leaves only the letters 'a' to 'g', which is why the data compresses.
Value::Data patterned(size_t n) {
    Value::Data out(n);
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245 + 12345;
        out[i] = uint8_t((x >> 16) % 7 + 'a');  // compressible but not trivial
    }
    return out;
}

// The stream is a temporary, so the file is flushed and closed by the end of the statement and can
// be read straight after the call.
void writeFile(const std::string& path, const Value::Data& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// ---- gzip

TEST(DataGzip, RoundTripsAndWritesGzipHeader) {
    // The sizes run from a single byte to 1 MiB, so both tiny results and output far larger than
    // the packed input are covered.
    for (size_t n : {size_t(1), size_t(100), size_t(16384), size_t(1) << 20}) {
        Value::Data in = patterned(n);
        auto packed = data::createDataGzipDeflate(in);
        ASSERT_TRUE(packed) << n;
        ASSERT_GE(packed->size(), 2u);
        // 0x1F 0x8B is the gzip signature. A bare zlib stream would also survive the round trip,
        // so the wrapper has to be checked separately.
        EXPECT_EQ((*packed)[0], 0x1F);
        EXPECT_EQ((*packed)[1], 0x8B);
        auto unpacked = data::createDataGzipInflate(*packed);
        ASSERT_TRUE(unpacked) << n;
        EXPECT_EQ(*unpacked, in) << n;
    }
    // Empty input is a success with empty output in both directions: no gzip header is written for
    // it, and inflating nothing is not an error.
    auto empty = data::createDataGzipDeflate({});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    auto emptyBack = data::createDataGzipInflate({});
    ASSERT_TRUE(emptyBack);
    EXPECT_TRUE(emptyBack->empty());
}

// compress2 writes the zlib wrapper rather than the gzip one, so this shows that inflating accepts
// both formats.
TEST(DataGzip, InflatesZlibWrappedData) {
    Value::Data in = patterned(5000);
    // compressBound gives the worst-case size for the buffer. compress2 then overwrites len with
    // the size really used, and the buffer must be cut to that or it would carry unused bytes
    // after the stream.
    uLongf len = compressBound(uLong(in.size()));
    Value::Data packed(len);
    ASSERT_EQ(compress2(packed.data(), &len, in.data(), uLong(in.size()), 6), Z_OK);
    packed.resize(len);
    auto out = data::createDataGzipInflate(packed);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, in);
}

TEST(DataGzip, DamagedStreamsGiveNothing) {
    Value::Data good = *data::createDataGzipDeflate(patterned(20000));
    Value::Data truncated(good.begin(), good.begin() + long(good.size() / 2));
    // A gzip stream ends with a 4-byte CRC followed by a 4-byte length. Dropping 4 bytes removes
    // the length and leaves the CRC whole, so this case requires the end of the trailer to be
    // present.
    Value::Data noTrailer(good.begin(), good.end() - 4);
    Value::Data flipped = good;
    flipped[flipped.size() / 2] ^= 0x5A;
    Value::Data badCRC = good;
    // Six bytes from the end lies inside the CRC, which occupies the eighth to fifth bytes from
    // the end. The compressed data stays intact, so only the checksum comparison can reject this
    // case.
    badCRC[badCRC.size() - 6] ^= 0x01;
    struct Case {
        const char* name;
        Value::Data bytes;
    } cases[] = {
        {"plain text", bytesOf("this is not compressed at all")},
        {"truncated", truncated},
        {"no trailer", noTrailer},
        {"flipped byte", flipped},
        {"bad checksum", badCRC},
        {"header only", Value::Data(good.begin(), good.begin() + 10)},
    };
    for (const auto& c : cases) EXPECT_FALSE(data::createDataGzipInflate(c.bytes)) << c.name;
}

// The limit applies to the unpacked size and is inclusive: 8 MiB of zeros is refused at 1 MiB and
// at one byte less than its size, but accepted at exactly its size. Going over the limit gives no
// result rather than a shortened one.
TEST(DataGzip, OutputLimitStopsDecompressionBombs) {
    Value::Data zeros(size_t(8) << 20, 0);
    Value::Data packed = *data::createDataGzipDeflate(zeros);
    // Makes sure the input really is a small packet that expands more than a hundredfold;
    // otherwise the limits below would prove little.
    ASSERT_LT(packed.size(), zeros.size() / 100);
    EXPECT_FALSE(data::createDataGzipInflate(packed, size_t(1) << 20));
    EXPECT_FALSE(data::createDataGzipInflate(packed, zeros.size() - 1));
    auto exact = data::createDataGzipInflate(packed, zeros.size());
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->size(), zeros.size());
}

TEST(DataGzip, FileContentsDecompressOnlyForGzExtension) {
    std::string dir = testenv::makeTempFolder("gz");
    Value::Data in = bytesOf("snapshot contents");
    Value::Data packed = *data::createDataGzipDeflate(in);
    writeFile(dir + "/a.gz", packed);
    writeFile(dir + "/a.GZ", packed);
    writeFile(dir + "/bad.gz", in);
    EXPECT_EQ(data::dataWithUncompressedContentsOfFile(dir + "/a.gz"), in);
    // The extension is compared with case, so "a.GZ" comes back still packed. With a matching
    // extension the contents must be valid gzip: "bad.gz" gives nothing instead of its raw bytes.
    EXPECT_EQ(data::dataWithUncompressedContentsOfFile(dir + "/a.GZ"), packed);
    EXPECT_FALSE(data::dataWithUncompressedContentsOfFile(dir + "/bad.gz"));
    EXPECT_FALSE(data::dataWithUncompressedContentsOfFile(dir + "/missing"));
}

// ---- Base64 and JSON

TEST(DataBase64, EncodesWithPaddingAndLineBreaks) {
    // A break is added after a complete group of four characters once the line has reached the
    // requested length. With length 6, "ManManM" breaks after 8 characters, and the last group
    // "TQ==" is too short for another break. A line that fills up exactly at the end still gets
    // its newline, and length 0 means no breaks.
    struct Case {
        std::string in;
        long lineLength;
        std::string out;
    } cases[] = {
        {"Man", 0, "TWFu"},
        {"Ma", 0, "TWE="},
        {"M", 0, "TQ=="},
        {"", 0, ""},
        {"ManMan", 4, "TWFu\nTWFu\n"},
        {"ManManM", 6, "TWFuTWFu\nTQ=="},
        {"ManMan", 8, "TWFuTWFu\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(data::base64EncodingWithLineLength(bytesOf(c.in), c.lineLength), c.out) << c.in;
    EXPECT_EQ(data::base64Encoding(bytesOf("ManMan")), "TWFuTWFu");
}

TEST(DataBase64, DecodesSkippingNoiseAndStoppingAtPadding) {
    // Characters outside the alphabet, such as newlines and spaces, are skipped, and the first
    // padding ends decoding, so "TQ==TWFu" gives only "M". One non-ASCII character makes the whole
    // result empty, even though a valid group comes before it.
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"TWFu", "Man"}, {"TW\nF u", "Man"},   {"TWE=", "Ma"},
        {"TQ==", "M"},   {"TQ==TWFu", "M"},    {"TWFuTW", "Man"},  // an incomplete group without "=" is dropped
        {"", ""},        {"TWFu\xC3\xA9", ""},                     // not ASCII
    };
    for (const auto& c : cases) EXPECT_EQ(data::dataWithBase64EncodedString(c.in), bytesOf(c.out)) << c.in;
    // Encoding 1000 bytes leaves one byte over after 333 groups of three, so this round trip
    // covers line breaks and padding together.
    Value::Data all = patterned(1000);
    EXPECT_EQ(data::dataWithBase64EncodedString(data::base64EncodingWithLineLength(all, 64)), all);
}

TEST(DataJSON, DecodesValuesAndLogsErrors) {
    EXPECT_EQ(data::objectFromJSONData(bytesOf(R"({"a":[1,2.5,true,null],"b":"x"})")),
              Value::dictionary({{"a", Value::array({1, 2.5, true, Value()})}, {"b", "x"}}));
    // A lone string or number is accepted at the top level, not just an array or object.
    EXPECT_EQ(data::objectFromJSONData(bytesOf("\"lone\"")), Value("lone"));
    EXPECT_EQ(data::objectFromJSONData(bytesOf("42")), Value(42));
    logging::Capture log;
    EXPECT_FALSE(data::objectFromJSONData(bytesOf("{\"a\":")));
    EXPECT_TRUE(log.contains("\t\terr: -[NSData(NSDataAdditions) objectFromJSONData], "));
}

TEST(DataJSON, DeepNestingIsRefusedNotOverflowed) {
    // 100000 open brackets could exhaust the stack of a parser that recurses per level. The test
    // wants the depth limit to stop it with a logged message and no result.
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    logging::Capture log;
    EXPECT_FALSE(data::objectFromJSONData(bytesOf(deep.c_str())));
    EXPECT_TRUE(log.contains("nesting deeper than"));
    // Brackets inside strings do not count.
    std::string quoted = "[\"" + std::string(2000, '[') + "\\\"\"]";
    auto v = data::objectFromJSONData(bytesOf(quoted.c_str()));
    ASSERT_TRUE(v);
    // The decoded string holds 2000 brackets and one quote, whose backslash is gone. The escaped
    // quote also checks that the depth count does not take it for the end of the string.
    EXPECT_EQ(v->at(0).asString().size(), 2001u);
}

// ---- dictionaries

TEST(DictionaryAdditions, MergesNestedDictionaries) {
    // The receiver is changed in place and the argument wins on equal keys. Only when both sides
    // hold a dictionary are they merged, at any depth; otherwise the argument's value replaces the
    // old one. A null receiver becomes a dictionary, and an argument that is not a dictionary
    // changes nothing.
    struct Case {
        const char* name;
        Value receiver, arg, expected;
    } cases[] = {
        {"nested merge", Value::dictionary({{"a", Value::dictionary({{"y", 2}})}}),
         Value::dictionary({{"a", Value::dictionary({{"x", 1}})}}),
         Value::dictionary({{"a", Value::dictionary({{"x", 1}, {"y", 2}})}})},
        {"new key", Value::dictionary({{"k", 1}}), Value::dictionary({{"n", "v"}}),
         Value::dictionary({{"k", 1}, {"n", "v"}})},
        {"dictionary replaces a scalar", Value::dictionary({{"a", 5}}),
         Value::dictionary({{"a", Value::dictionary({{"x", 1}})}}),
         Value::dictionary({{"a", Value::dictionary({{"x", 1}})}})},
        {"scalar replaces a dictionary", Value::dictionary({{"a", Value::dictionary({{"x", 1}})}}),
         Value::dictionary({{"a", 3}}), Value::dictionary({{"a", 3}})},
        {"deep", Value::dictionary({{"a", Value::dictionary({{"b", Value::dictionary({{"c", 1}, {"d", 2}})}})}}),
         Value::dictionary({{"a", Value::dictionary({{"b", Value::dictionary({{"c", 9}})}})}}),
         Value::dictionary({{"a", Value::dictionary({{"b", Value::dictionary({{"c", 9}, {"d", 2}})}})}})},
        {"null receiver", Value(), Value::dictionary({{"k", 1}}), Value::dictionary({{"k", 1}})},
        {"non-dictionary argument", Value::dictionary({{"k", 1}}), Value::array({1}), Value::dictionary({{"k", 1}})},
    };
    for (auto& c : cases) {
        dicts::recursivelyAddThisDict(c.receiver, c.arg);
        EXPECT_EQ(c.receiver, c.expected) << c.name;
    }
}

TEST(DictionaryAdditions, GuardedSettersAndConstruction) {
    // The list alternates value and key, and the first null value ends it. Hence "c" and also the
    // later pair 3, "d" are left out, and a list that starts with null gives no dictionary at all.
    EXPECT_FALSE(dicts::dictionaryWithObjectsAndKeys({Value(), "k"}));
    EXPECT_EQ(dicts::dictionaryWithObjectsAndKeys({1, "a", "two", "b", Value(), "c", 3, "d"}),
              Value::dictionary({{"a", 1}, {"b", "two"}}));

    Value d = Value::dictionary();
    // A null value or a null key makes the setter do nothing, so only "b" is stored.
    dicts::safeSetObject(d, Value(), "a");
    dicts::safeSetObject(d, 1, Value());
    dicts::safeSetObject(d, 2, "b");
    EXPECT_EQ(d, Value::dictionary({{"b", 2}}));

    // Values and keys are paired by position. When the counts differ nothing is added, not even
    // the pair that would match; two empty arrays also change nothing.
    dicts::addObjects(d, Value::array({1, 2}), Value::array({"x"}));
    dicts::addObjects(d, Value::array(), Value::array());
    EXPECT_EQ(d, Value::dictionary({{"b", 2}}));
    dicts::addObjects(d, Value::array({1, 2}), Value::array({"x", "y"}));
    EXPECT_EQ(d, Value::dictionary({{"b", 2}, {"x", 1}, {"y", 2}}));
}

TEST(DictionaryAdditions, SourceTextWritesNumbersAndNestedDictionaries) {
    logging::Capture log;
    std::string text = dicts::contentsAsSourceStringWithTabDepth(
        Value::dictionary({{"n", 1.5}, {"s", "skip"}, {"sub", Value::dictionary({{"m", 2}})}}), 0);
    // The depth argument sets the indentation: entries start one tab deeper than their dictionary,
    // and a nested dictionary is written by the same rule with the depth raised by one. Numbers
    // are printed with six decimals, whole ones included.
    EXPECT_EQ(text,
              "[[[NSDictionary dictionaryWithObjectsAndKeys:\n"
              "\t[NSNumber numberWithFloat:1.500000], @\"n\",\n"
              "\t@\"s\",\n"
              "\t[[[NSDictionary dictionaryWithObjectsAndKeys:\n"
              "\t\t[NSNumber numberWithFloat:2.000000], @\"m\",\n"
              "\t\tnil] mutableCopy], @\"sub\",\n"
              "\tnil] mutableCopy]");
    EXPECT_EQ(log.count("\t\tERR: attempting to convert an unknown object class to a string: "), 1u);
}

// ---- files

TEST(FileAdditions, WritableDirectoryFollowsAccessRights) {
    std::string dir = testenv::makeTempFolder("perm");
    // Root passes the write check whatever the permission bits say, so the expectation for the
    // read-only folder depends on the effective user.
    const bool root = geteuid() == 0;
    struct Case {
        const char* name;
        mode_t mode;
        bool directory;
        bool expected;
    } cases[] = {
        {"sticky world-writable", 01777, true, true},
        {"owner-writable", 0755, true, true},
        {"read-only", 0555, true, root},  // root may write anyway
        {"plain file", 0644, false, false},
    };
    for (const auto& c : cases) {
        std::string path = dir + "/" + c.name;
        if (c.directory)
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        else
            writeFile(path, bytesOf("x"));
        // The mode is set with chmod because the one passed to mkdir is reduced by the process's
        // umask, which could strip bits such as world-writable.
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        EXPECT_EQ(files::isPathAWritableDirectory(path), c.expected) << c.name;
        // Gives the owner write permission again, so that no read-only folder is left in the
        // temporary folder.
        chmod(path.c_str(), 0755);
    }
    EXPECT_FALSE(files::isPathAWritableDirectory(dir + "/missing"));
    EXPECT_FALSE(files::isPathAWritableDirectory(""));
}

TEST(FileAdditions, ListingAndExistenceTests) {
    std::string dir = testenv::makeTempFolder("list");
    for (const char* name : {"beta", "Alpha", "gamma", ".hidden"}) writeFile(dir + "/" + name, bytesOf("x"));
    mkdir((dir + "/Delta").c_str(), 0755);

    // The trailing slash must not be doubled in the results. The expected order ignores case:
    // "beta" comes before "Delta", whereas plain byte order would put the capital D first. Hidden
    // files are listed too.
    auto listed = files::fullPathDirectoryContentsAtPath(dir + "/");
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, (std::vector<std::string>{dir + "/.hidden", dir + "/Alpha", dir + "/beta", dir + "/Delta",
                                                 dir + "/gamma"}));
    // A missing folder gives an empty list, while an empty path gives no list at all, so callers
    // can tell the two apart.
    EXPECT_EQ(files::fullPathDirectoryContentsAtPath(dir + "/missing"), std::vector<std::string>{});
    EXPECT_FALSE(files::fullPathDirectoryContentsAtPath(""));
    auto root = files::fullPathDirectoryContentsAtPath("/");
    ASSERT_TRUE(root && !root->empty());
    // rfind with position 0 only looks for a match at the very start. Joining "/" and a name must
    // give "/name" and not "//name".
    for (const auto& entry : *root) EXPECT_NE(entry.rfind("//", 0), 0u) << entry;

    EXPECT_TRUE(files::doesPathExist(dir + "/beta"));
    EXPECT_FALSE(files::doesPathExist(dir + "/nope"));
    EXPECT_TRUE(files::isPathADirectory(dir + "/Delta"));
    EXPECT_FALSE(files::isPathADirectory(dir + "/beta"));

    EXPECT_TRUE(files::fileVisibleAtPath(dir + "/beta"));
    EXPECT_FALSE(files::fileVisibleAtPath(dir + "/.hidden"));
    EXPECT_FALSE(files::fileVisibleAtPath(""));
    logging::Capture log;
    // A path that does not exist still counts as visible; the failed lookup only shows in the log.
    EXPECT_TRUE(files::fileVisibleAtPath(dir + "/nope"));
    EXPECT_TRUE(log.contains("\t\terr: couldn't get property for path " + dir +
                             "/nope in -[NSFileManager(NSFileManagerAdditions) fileVisibleAtPath:].  err is "));
}

}  // namespace

TEST(FileAdditions, TypeTreeFollowsWhatEachTypeConformsTo) {
    // The extension is matched without regard to case. The list starts with the file's own type
    // and continues with the types it conforms to, from near to general.
    const auto movie = files::typeTreeForFile("/shows/Intro.MOV");
    ASSERT_TRUE(movie);
    ASSERT_GE(movie->size(), 3u);
    EXPECT_EQ((*movie)[0], "com.apple.quicktime-movie");
    EXPECT_EQ((*movie)[1], "public.movie");
    EXPECT_EQ(movie->back(), uttypes::typeTree("public.movie").back()) << "the walk goes to the top";
    // A type declared with two parents appends both and goes on from the last.
    uttypes::declareType("test.two-parents", {"twopar"}, {"public.image", "public.movie"});
    const auto two = files::typeTreeForFile("a.twopar");
    ASSERT_TRUE(two);
    EXPECT_EQ((*two)[0], "test.two-parents");
    EXPECT_EQ((*two)[1], "public.image");
    EXPECT_EQ((*two)[2], "public.movie");
    // None of these has a known extension: the dot in "/a.folder/plain" belongs to the folder,
    // "trailing." has nothing after its dot, and "notatype" is not a registered extension. Each
    // gives no list rather than an empty one.
    for (const char* path : {"", "clip.notatype", "no-extension", "/a.folder/plain", "trailing."})
        EXPECT_FALSE(files::typeTreeForFile(path)) << path;
}
