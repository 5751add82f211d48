/*
 * Checks scrambling in place: each byte is XORed with a 44-character key that repeats, so the same
 * call scrambles and restores, and the length is returned. Keys set with SetScrambleKeys stay in
 * force for later calls, so the last test puts the defaults back; another test here computes its
 * expected bytes from them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "netclient/Scramble.h"

namespace {

TEST(Scramble, EmptyTextStaysEmpty)
{
    char text[1] = {0};
    EXPECT_EQ(ScrambleA(text), 0);
    EXPECT_EQ(ScrambleB(text), 0);
    EXPECT_EQ(ScrambleA(nullptr), 0);
}

TEST(Scramble, TwiceGivesTheTextBackAndTheLengthStays)
{
    for (auto scramble : {ScrambleA, ScrambleB}) {
        std::string original = "admin:password with a long tail of more than forty-four characters";
        std::string text = original;
        EXPECT_EQ(scramble(&text[0]), int(original.size()));
        EXPECT_NE(text, original);
        EXPECT_EQ(std::strlen(text.c_str()), original.size());  // never a zero byte
        // A changed byte c became c ^ k, which can equal k only if c was 0, so the second pass
        // turns back exactly the bytes the first one changed. A byte equal to k is left alone both
        // times.
        scramble(&text[0]);
        EXPECT_EQ(text, original);
    }
}

TEST(Scramble, ByteEqualToTheKeyStaysAndTheKeyRepeatsAfter44)
{
    std::string text(45, 'x');
    text[0] = kDefaultScrambleKeyA[0];
    text[44] = kDefaultScrambleKeyA[0];  // the 45th byte meets the key's first character again
    text[1] = 'q';
    ScrambleA(&text[0]);
    EXPECT_EQ(text[0], kDefaultScrambleKeyA[0]);
    EXPECT_EQ(text[44], kDefaultScrambleKeyA[0]);
    EXPECT_EQ(text[1], char('q' ^ kDefaultScrambleKeyA[1]));
}

TEST(Scramble, KeysAreSettingsOf44PrintableCharacters)
{
    EXPECT_EQ(std::strlen(kDefaultScrambleKeyA), 44u);
    EXPECT_EQ(std::strlen(kDefaultScrambleKeyB), 44u);
    // The keys differ at every position: no text scrambles alike with both,
    // so the second attempt of an open really is another form.
    for (int i = 0; i < kScrambleKeyLength; ++i)
        EXPECT_NE(kDefaultScrambleKeyA[i], kDefaultScrambleKeyB[i]) << i;
    EXPECT_FALSE(SetScrambleKeys("short", kDefaultScrambleKeyB));
    // This key has the right length, 43 + 1 = 44, so it is refused for its unprintable last
    // character.
    EXPECT_FALSE(SetScrambleKeys(std::string(43, 'a') + "\x01", kDefaultScrambleKeyB));
    const std::string other(44, 'K');
    ASSERT_TRUE(SetScrambleKeys(other, other));
    char text[] = "a";
    ScrambleB(text);
    EXPECT_EQ(text[0], char('a' ^ 'K'));
    ASSERT_TRUE(SetScrambleKeys(kDefaultScrambleKeyA, kDefaultScrambleKeyB));
    char secret[] = "pw";
    WipeSecret(secret, sizeof secret);
    EXPECT_EQ(secret[0], 0);
}

}  // namespace
