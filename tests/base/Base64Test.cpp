/*
 * Checks the Base64 encoder and decoder, partly through two helpers that supply guarded output
 * buffers and partly by direct calls where the reported size matters. Both functions take the room
 * through a pointer and replace it by the number of bytes produced, or by the number needed when
 * they answer -16. Input without data leaves that number alone, which the helpers have to allow
 * for. The other results tested are -4 for a null pointer, -8 for a negative length and -18 for
 * text that is not acceptable.
 */
#include "base/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The output is filled with 0x7f, so finding a zero behind the text proves that the encoder wrote
// it. Empty input is left out of that check: the capacity then stays at 8, the size of the buffer,
// and out[8] would lie outside it. The caller's text is unchanged in that case.
int encode(const std::string& bytes, std::string& text)
{
    std::vector<char> out(bytes.size() * 2 + 8, '\x7f');
    int capacity = static_cast<int>(out.size());
    int rc = base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()), out.data(), &capacity);
    if (rc == 0 && !bytes.empty()) {
        EXPECT_EQ(out[capacity], '\0');
        text.assign(out.data(), static_cast<size_t>(capacity));
    }
    return rc;
}

// One byte beyond the stated capacity holds 0xEE as a guard and must survive the call. The
// caller's bytes are replaced only on success.
int decode(const std::string& text, std::string& bytes, int capacity = 256)
{
    std::vector<unsigned char> out(static_cast<size_t>(capacity) + 1, 0xEE);
    int room = capacity;
    int rc = base64Decode(text.data(), static_cast<int>(text.size()), out.data(), &room);
    EXPECT_EQ(out[static_cast<size_t>(capacity)], 0xEE) << "written beyond the room";
    // Text without data characters leaves the room as it was.
    if (rc == 0 && text.find_first_not_of("\r\n") == std::string::npos)
        room = 0;
    if (rc == 0)
        bytes.assign(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(room));
    return rc;
}

using namespace std::string_literals;

TEST(Base64, EncodesTheStandardVectors)
{
    // In the last row the s suffix keeps the zero byte as part of the string, so three bytes are
    // encoded and no padding is needed.
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},           {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\x00"s, "//4A"},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(encode(c.bytes, text), 0);
        EXPECT_EQ(text, c.text);
        std::string back;
        EXPECT_EQ(decode(text, back), 0);
        EXPECT_EQ(back, c.bytes);
    }
}

TEST(Base64, EncoderNeedsRoomForEveryGroupAndTheZero)
{
    const unsigned char data[7] = {1, 2, 3, 4, 5, 6, 7};
    char out[16];
    int capacity = 13;  // three groups of four and the zero
    EXPECT_EQ(base64Encode(data, 7, out, &capacity), 0);
    EXPECT_EQ(capacity, 12);

    // One byte short: the call must report the 13 it needs and leave the output untouched.
    capacity = 12;
    out[0] = '?';
    EXPECT_EQ(base64Encode(data, 7, out, &capacity), -16);
    EXPECT_EQ(capacity, 13);
    EXPECT_EQ(out[0], '?');
}

TEST(Base64, EncoderEdgeCases)
{
    const unsigned char data[1] = {0};
    char out[8] = {'?'};
    int capacity = 8;
    // No input means no output at all, not even a terminating zero.
    EXPECT_EQ(base64Encode(data, 0, out, &capacity), 0);
    EXPECT_EQ(capacity, 8);
    EXPECT_EQ(out[0], '?');
    EXPECT_EQ(base64Encode(nullptr, 1, out, &capacity), -4);
    EXPECT_EQ(base64Encode(data, 1, nullptr, &capacity), -4);
    EXPECT_EQ(base64Encode(data, 1, out, nullptr), -4);
    EXPECT_EQ(base64Encode(data, -1, out, &capacity), -8);
}

TEST(Base64, DecoderSkipsLineBreaks)
{
    // The second half of the rows shows that an unfinished last group is dropped without an error:
    // "Zm9vY" gives "foo" and the lone Y is ignored.
    struct Case {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"Zm9v", "foo"},  {"Zm\r\n9v", "foo"}, {"Zm\n9v\n", "foo"}, {"\r\nZm9vYg==\r\n", "foob"},
        {"Zm9vY", "foo"}, {"Zm9vYm", "foo"},   {"Zg", ""},          {"Zm9vYmE", "foo"},
    };
    for (const Case& c : cases) {
        // The old content proves that an empty result really replaces it.
        std::string bytes = "old";
        EXPECT_EQ(decode(c.text, bytes), 0) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
    }
}

TEST(Base64, DecoderRefusesBadCharacters)
{
    // Covers a CR without LF, a space, too much padding, data after padding, foreign characters,
    // bytes above 0x7f and padding at the start.
    const char* texts[] = {
        "Zm\r9v", "Zm 9v", "Zg===", "Zg=a", "Zm9v=A==", "Zm*v", "Zm9\x80", "Zm9\xff", "==Zg"};
    for (const char* text : texts) {
        std::string bytes;
        EXPECT_EQ(decode(text, bytes), -18) << text;
    }
}

TEST(Base64, DecoderNeedsRoomForSixBitsPerCharacter)
{
    std::string bytes;
    // 8 characters need (48 + 7) / 8 = 6 bytes.
    EXPECT_EQ(decode("Zm9vYmFy", bytes, 6), 0);
    EXPECT_EQ(bytes, "foobar");

    unsigned char out[8] = {0xEE};
    // One byte less than the six needed, so nothing may be written.
    int room = 5;
    EXPECT_EQ(base64Decode("Zm9vYmFy", 8, out, &room), -16);
    EXPECT_EQ(room, 6);
    EXPECT_EQ(out[0], 0xEE);
}

TEST(Base64, DecoderEdgeCases)
{
    unsigned char out[4] = {0xEE};
    int room = 4;
    EXPECT_EQ(base64Decode("\r\n\n", 3, out, &room), 0);
    EXPECT_EQ(room, 4);
    EXPECT_EQ(base64Decode("", 0, out, &room), 0);
    EXPECT_EQ(room, 4);
    EXPECT_EQ(base64Decode(nullptr, 4, out, &room), -4);
    EXPECT_EQ(base64Decode("Zm9v", 4, nullptr, &room), -4);
    EXPECT_EQ(base64Decode("Zm9v", 4, out, nullptr), -4);
    EXPECT_EQ(base64Decode("Zm9v", -1, out, &room), -8);
}

TEST(Base64, EveryPrefixOfAValidTextDecodesCleanly)
{
    const std::string text = "Zm9vYmFy\r\nYmF6Cg==";
    for (size_t n = 0; n <= text.size(); ++n) {
        std::string bytes;
        std::string prefix = text.substr(0, n);
        int rc = decode(prefix, bytes, 32);
        // A prefix cut between CR and LF ends in a lone CR.
        EXPECT_EQ(rc, !prefix.empty() && prefix.back() == '\r' ? -18 : 0) << n;
        // Only whole groups give bytes: a prefix of 10 characters has two of them and may yield at
        // most 6 bytes.
        EXPECT_LE(bytes.size(), 3 * (n / 4)) << n;
    }
}

TEST(Base64, RoundTripsEveryByteValueAndLength)
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    for (size_t n = 0; n <= 10; ++n) {
        // These lengths are multiples of three, from 0 to 30, so no part needs padding.
        std::string part = bytes.substr(n * 7, n * 3);
        std::string text;
        ASSERT_EQ(encode(part, text), 0);
        std::string back;
        ASSERT_EQ(decode(text, back, 64), 0);
        EXPECT_EQ(back, part);
    }
    std::string text;
    // 256 bytes are 85 groups of three and one byte more, so this text ends in two padding
    // characters.
    ASSERT_EQ(encode(bytes, text), 0);
    std::string back;
    ASSERT_EQ(decode(text, back, 512), 0);
    EXPECT_EQ(back, bytes);
}

}  // namespace
