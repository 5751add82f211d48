/*
 * Checks how the tool turns its arguments into one line and that line into address, user, password
 * and port. JoinArguments builds the line, and ParseToolCommandLine scans it for a slash followed
 * by an option letter and fills a ToolCommandLine, whose defaults stay for options not given.
 */
#include "channeltool/CommandLine.h"

#include <gtest/gtest.h>

namespace {

// Letters work in either case, and a value ends at a space or the next slash. Unknown options such
// as /Q5 are skipped. A port takes its leading digits, so "12ab" gives 12, while "x" and "-5" give
// 0 and an oversized number stops at 2147483647.
TEST(CommandLineTest, OptionsAsTheToolReadsThem)
{
    struct Case {
        const char* line;
        const char* address;
        const char* user;
        const char* password;
        int port;
    } cases[] = {
        {"", "", "", "", 4000},
        {"/A192.168.1.108 /Uadmin /T554", "192.168.1.108", "admin", "", 554},
        {"/a10.0.0.2/Tx", "10.0.0.2", "", "", 0},
        {"/Q5 /A1.2.3.4", "1.2.3.4", "", "", 4000},
        {"/pSecret /uRoot /t81", "", "Root", "Secret", 81},
        {"/Afirst /Asecond", "second", "", "", 4000},
        {"/A1.1.1.1 /A", "", "", "", 4000},  // an empty value replaces too
        {"/T12ab", "", "", "", 12},
        {"/T-5", "", "", "", 0},
        {"/T99999999999999", "", "", "", 2147483647},
        {"//A1.2.3.4", "", "", "", 4000},  // "//" skips both, "A1.2.3.4" is text
        {"text /Uuser tail", "", "user", "", 4000},
        {"/", "", "", "", 4000},
        {"/U", "", "", "", 4000},
        {"/Ua/Pb", "", "a", "b", 4000},
    };
    for (const Case& c : cases) {
        ToolCommandLine parsed;
        ParseToolCommandLine(c.line, parsed);
        EXPECT_EQ(parsed.address, c.address) << c.line;
        EXPECT_EQ(parsed.user, c.user) << c.line;
        EXPECT_EQ(parsed.password, c.password) << c.line;
        EXPECT_EQ(parsed.port, c.port) << c.line;
    }
}

TEST(CommandLineTest, ValueIsCutAt254CharactersAndTheRestSkipped)
{
    std::string longValue(300, 'x');
    ToolCommandLine parsed;
    // Of the 300 characters 254 are kept; the other 46 are passed over until /P.
    ParseToolCommandLine("/U" + longValue + "/Pp", parsed);
    EXPECT_EQ(parsed.user, std::string(254, 'x'));
    EXPECT_EQ(parsed.password, "p");

    // The rest of a cut value is ordinary text: an option letter in it does
    // not start an option.
    ToolCommandLine fresh;
    ParseToolCommandLine("/A" + std::string(254, 'a') + "Uzz", fresh);
    EXPECT_EQ(fresh.address, std::string(254, 'a'));
    EXPECT_EQ(fresh.user, "");
}

TEST(CommandLineTest, ArgumentsAreJoinedBySpaces)
{
    const char* argv[] = {"tallyset", "/A1.2.3.4", "/Uadmin"};
    // The program name, argv[0], is left out.
    EXPECT_EQ(JoinArguments(3, argv), "/A1.2.3.4 /Uadmin");
    EXPECT_EQ(JoinArguments(1, argv), "");
}

}  // namespace
