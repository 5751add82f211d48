// A received XML body reads the same whatever follows its text in the
// buffer: padding of zero bytes (read in place), a single zero byte, other
// bytes after the zero, or no zero at all.

#include "protocol/SDKNormalXmlBodyParser.h"

#include <gtest/gtest.h>

#include <string>

#include "base/ByteBuffer.h"
#include "protocol/XmlTextLimits.h"
#include "tests/protocol/BodyFixtures.h"

namespace {

const std::string kBody =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<Parameters Version=\"1\">\n\t<Result Code=\"-7\" />\n\t<Result Code=\"12\" />\n</Parameters>\n";

// A literal's bytes, zero bytes inside included.
template <size_t N>
std::string bytesOf(const char (&literal)[N])
{
    return std::string(literal, N - 1);
}

// The body's text, then tail, in a buffer of exactly capacity bytes (zero
// filled behind them); the unread bytes are the text and the tail.
ByteBuffer bufferOf(const std::string& text, const std::string& tail, size_t capacity)
{
    ByteBuffer in;
    EXPECT_TRUE(in.reserve(static_cast<int>(capacity)));
    const std::string bytes = text + tail;
    EXPECT_TRUE(in.assign(bytes.data(), static_cast<unsigned>(bytes.size())));
    return in;
}

std::string codesOf(const ByteBuffer& in)
{
    SDKNormalXmlBodyParser parser;
    CommandBodyList objects;
    if (!parser.parseCommandBody(in, objects))
        return "refused";
    std::string codes;
    for (const SafePointer<BaseDomain>& object : objects)
        codes += std::to_string(static_cast<const FixtureResult&>(*object).getCode()) + ";";
    return codes;
}

TEST(XmlBodyStorage, WhatFollowsTheTextDoesNotChangeTheRead)
{
    ASSERT_TRUE(registerFixtureDomains());
    const struct Case {
        const char* name;
        std::string tail;
        size_t spare;  // capacity behind text and tail
    } cases[] = {
        {"padding", "", kXmlTextPadding},
        {"more than the padding", "", kXmlTextPadding + 100},
        {"one zero byte", "", 1},
        {"padding short by one", "", kXmlTextPadding - 1},
        {"other bytes after the zero", bytesOf("\0<Result Code=\"5\" />"), kXmlTextPadding},
        {"a byte inside the padding", bytesOf("\0\0\0\0\0\0\0\0x"), kXmlTextPadding},
    };
    for (const Case& c : cases) {
        const ByteBuffer in = bufferOf(kBody, c.tail, kBody.size() + c.tail.size() + c.spare);
        EXPECT_EQ(codesOf(in), "-7;12;") << c.name;
    }
    ByteBuffer full;
    ASSERT_TRUE(full.reserve(static_cast<int>(kBody.size())));
    ASSERT_TRUE(full.assign(kBody.data(), static_cast<unsigned>(kBody.size())));
    EXPECT_EQ(codesOf(full), "-7;12;") << "no zero byte in the buffer";
}

// A multi-byte character cut at the end of the text makes the parser read on
// past it; in place, it must stay in the padding.
TEST(XmlBodyStorage, CutCharacterAtTheEndStaysInThePadding)
{
    ASSERT_TRUE(registerFixtureDomains());
    const std::string cut = "<Parameters Version=\"1\"><Result Code=\"3\" /></Parameters>\xe2";
    const ByteBuffer padded = bufferOf(cut, "", cut.size() + kXmlTextPadding);
    const ByteBuffer exact = bufferOf(cut, "", cut.size() + 1);
    EXPECT_EQ(codesOf(padded), codesOf(exact));
}

}  // namespace
