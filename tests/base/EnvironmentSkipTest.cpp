/*
 * Runs the skip macro under several values of SUITE_NO_SKIP and checks what it reports. An unset,
 * empty or "0" value gives a skip, while "1" and "yes" turn it into a fatal failure with the same
 * reason. The result is caught by a fake reporter, so it does not become the result of this test.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/support/EnvironmentSkip.h"

namespace {

// A GoogleTest skip or fatal failure returns from the function it stands in, so a function of its
// own lets the loop go on to the next case.
void skipForLackOfANamespace()
{
    SUITE_ENVIRONMENT_SKIP() << "network namespaces not available here";
}

// Sets SUITE_NO_SKIP (nullptr: unset) for one scope and puts back what was there.
class ScopedNoSkip {
public:
    explicit ScopedNoSkip(const char* value)
    {
        // The old value is copied into a string because setenv may invalidate the pointer that
        // getenv returned.
        if (const char* old = std::getenv("SUITE_NO_SKIP"))
            saved = old, hadValue = true;
        if (value)
            setenv("SUITE_NO_SKIP", value, 1);
        else
            unsetenv("SUITE_NO_SKIP");
    }
    ~ScopedNoSkip()
    {
        if (hadValue)
            setenv("SUITE_NO_SKIP", saved.c_str(), 1);
        else
            unsetenv("SUITE_NO_SKIP");
    }

private:
    std::string saved;
    // Tells an unset variable from one set to the empty string, as saved is empty in both cases.
    bool hadValue = false;
};

TEST(EnvironmentSkip, SkipsUnlessCiRefusesSkipsThenFailsWithTheReason)
{
    struct Case {
        const char* value;
        ::testing::TestPartResult::Type expected;
    };
    const Case cases[] = {
        {nullptr, ::testing::TestPartResult::kSkip},       {"", ::testing::TestPartResult::kSkip},
        {"0", ::testing::TestPartResult::kSkip},           {"1", ::testing::TestPartResult::kFatalFailure},
        {"yes", ::testing::TestPartResult::kFatalFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        ScopedNoSkip scoped(c.value);
        ::testing::TestPartResultArray results;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            skipForLackOfANamespace();
        }
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results.GetTestPartResult(0).type(), c.expected);
        // Either way the reason is kept, so the log says what was missing.
        EXPECT_NE(
            std::string(results.GetTestPartResult(0).message()).find("network namespaces not available"),
            std::string::npos);
    }
}

}  // namespace
