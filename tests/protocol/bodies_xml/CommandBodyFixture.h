#pragma once

// A fixture for bodies inside a whole XML command body: writes a list of
// bodies with the XML body parser and reads a literal text back through it.

#include <gtest/gtest.h>

#include <string>

#include "base/ByteBuffer.h"
#include "protocol/CommandParam.h"
#include "protocol/SDKNormalXmlBodyParser.h"
#include "registration/AllDomains.h"

class CommandBodyFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(registerAllDomains()); }

    // The whole command body the parser writes of objects.
    std::string write(const CommandBodyList& objects)
    {
        ByteBuffer out;
        EXPECT_TRUE(parser.createCommandBody(objects, out));
        return std::string(reinterpret_cast<const char*>(out.getReadPosition()), out.getLength());
    }

    // What the parser answers for text; the bodies it makes go to objects.
    bool read(const std::string& text, CommandBodyList& objects)
    {
        ByteBuffer in;
        EXPECT_TRUE(in.reserve(static_cast<int>(text.size() + 1)));
        EXPECT_TRUE(in.assign(text.data(), static_cast<unsigned>(text.size())));
        return parser.parseCommandBody(in, objects);
    }

    SDKNormalXmlBodyParser parser;
};
