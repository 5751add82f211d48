/*
 * Checks a text scrambler that applies RC4 to the text and its terminating zero and writes the
 * result as Base64. Fixed examples pin the exact output, and a separately written decoder confirms
 * that the text can be read back. The key is shared by all calls, so a test that changes it has to
 * put it back.
 */
#include "base/Scramble.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/Descramble.h"

namespace {

// The key as the devices know it, written down apart from the library.
const char* const kProtocolKey = toolwire::kDeviceKey;

// The bytes a device reads back: the clear text and its terminating zero.
std::string unscramble(const std::string& text, const std::string& key)
{
    std::string clear;
    EXPECT_TRUE(toolwire::descramble(text, key, clear)) << text;
    return clear + std::string(1, '\0');
}

TEST(Scramble, Rc4MatchesKnownStreams)
{
    struct Case {
        std::string key;
        std::string plain;
        std::vector<unsigned char> cipher;
    } cases[] = {
        {"Key", "Plaintext", {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
        {"Wiki", "pedia", {0x10, 0x21, 0xBF, 0x04, 0x20}},
    };
    for (const Case& c : cases) {
        // The transform works in place, so it gets a copy of the plain text.
        std::vector<unsigned char> data(c.plain.begin(), c.plain.end());
        rc4Transform(reinterpret_cast<const unsigned char*>(c.key.data()), c.key.size(), data.data(),
                     data.size());
        EXPECT_EQ(data, c.cipher) << c.key;
    }
}

TEST(Scramble, KeyDefaultsToTheProtocolKey)
{
    EXPECT_EQ(getScrambleKey(), kProtocolKey);
    EXPECT_EQ(getScrambleKey().size(), 36u);
}

TEST(Scramble, CredentialsGiveTheDevicesForm)
{
    // The terminating zero counts: "admin" is 6 bytes and gives 8 characters without padding,
    // while "a" is 2 bytes and "123456" is 7, which end in one and two equals signs.
    struct Case {
        const char* text;
        const char* scrambled;
    } cases[] = {
        {"admin", "mRg2l+an"},
        {"a", "mXw="},
        {"ab", "mR5b"},
        {"123456", "yU5oyr2Rlg=="},
    };
    for (const Case& c : cases) {
        std::string out;
        ASSERT_TRUE(scrambleText(c.text, out));
        EXPECT_EQ(out, c.scrambled) << c.text;
        EXPECT_EQ(unscramble(out, kProtocolKey), std::string(c.text) + std::string(1, '\0'));
    }
}

TEST(Scramble, AnEmptyTextStaysEmpty)
{
    // The old content shows that an empty text succeeds without writing to the output.
    std::string out = "unchanged";
    EXPECT_TRUE(scrambleText("", out));
    EXPECT_EQ(out, "unchanged");
}

TEST(Scramble, LongTextsRoundTrip)
{
    std::string text;
    // Covers the byte values 1 to 255 and leaves out zero, which ends a text.
    for (int i = 1; i < 256; ++i)
        text += static_cast<char>(i);
    std::string out;
    ASSERT_TRUE(scrambleText(text, out));
    // 255 characters and the zero are 256 bytes; 258 / 3 gives 86 groups, or 344 characters.
    EXPECT_EQ(out.size(), (text.size() + 1 + 2) / 3 * 4);
    EXPECT_EQ(unscramble(out, kProtocolKey), text + std::string(1, '\0'));
}

TEST(Scramble, AnotherKeyGivesAnotherForm)
{
    setScrambleKey("other key");
    std::string out;
    bool scrambled = scrambleText("admin", out);
    // Restored before the assertion, which would otherwise leave the test early and keep the wrong
    // key for later tests.
    setScrambleKey(kProtocolKey);
    ASSERT_TRUE(scrambled);
    EXPECT_NE(out, "mRg2l+an");
    EXPECT_EQ(unscramble(out, "other key"), std::string("admin") + std::string(1, '\0'));
}

TEST(Scramble, ScrambleBytesChecksItsArguments)
{
    const unsigned char data[3] = {'a', 'b', 0};
    char out[8] = {};
    int written = -1;
    EXPECT_FALSE(scrambleBytes(nullptr, 3, out, 8, written));
    EXPECT_FALSE(scrambleBytes(data, 3, nullptr, 8, written));
    EXPECT_FALSE(scrambleBytes(data, -1, out, 8, written));
    // Three bytes become four characters plus a terminating zero, so a buffer of 4 is too small
    // and 5 just fits.
    EXPECT_FALSE(scrambleBytes(data, 3, out, 4, written));
    EXPECT_EQ(written, -1);
    EXPECT_TRUE(scrambleBytes(data, 0, out, 8, written));
    EXPECT_EQ(written, 0);
    EXPECT_TRUE(scrambleBytes(data, 3, out, 5, written));
    EXPECT_EQ(written, 4);
    EXPECT_STREQ(out, "mR5b");
}

}  // namespace
