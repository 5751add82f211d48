#include "platform/mfc/Shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// Runs the opener with PATH set to a folder of the test's own, which holds
// a stand-in "xdg-open" (or none).
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = ::testing::TempDir() + "shelltest_" + std::to_string(getpid());
        mkdir(folder.c_str(), 0700);
        const char* path = std::getenv("PATH");
        savedPath = path != nullptr ? path : "";
        setenv("PATH", folder.c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", savedPath.c_str(), 1);
        std::remove((folder + "/xdg-open").c_str());
        rmdir(folder.c_str());
    }
    void opener(const std::string& body)
    {
        const std::string file = folder + "/xdg-open";
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        chmod(file.c_str(), 0700);
    }
    std::string folder;
    std::string savedPath;
};

TEST_F(ShellTest, TellsWhetherAHandlerWasStarted)
{
    EXPECT_FALSE(spawnOpener("http://10.0.0.5")) << "no xdg-open at all";
    opener("exit 3");  // xdg-open's answer when it finds no handler
    EXPECT_FALSE(spawnOpener("http://10.0.0.5"));
    opener("exit 0");
    EXPECT_TRUE(spawnOpener("http://10.0.0.5"));
    opener("exec /bin/sleep 5");  // a handler that keeps running
    EXPECT_TRUE(spawnOpener("http://10.0.0.5", 50));
}

}  // namespace
