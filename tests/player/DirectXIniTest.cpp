/*
 * Checks how display settings are read from DirectX.ini, by the loader and by newly made players,
 * and what is written back. The fixture points two environment variables at folders inside a
 * temporary one. A test writes its file where displaySettingsPath() says, then loads it or makes a
 * player, and compares the results. The variables belong to the whole process, so TearDown puts
 * them back.
 */
#include "player/DirectXIni.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/inifile/PrivateProfile.h"
#include "player/Library.h"
#include "player/Player.h"
#include "tests/support/TemporaryFolder.h"

namespace {

class DirectXIni : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the assertion below, because TearDown runs even after SetUp fails and would
        // otherwise remove variables that had a value. An unset one is kept as an empty string.
        for (int i = 0; i < 2; ++i) {
            const char* value = std::getenv(kVars[i]);
            saved[i] = value != nullptr ? value : "";
        }
        ASSERT_FALSE(made.path().empty());
        folder = made.path();
        setenv("VIDPLAY_CONFIG_DIR", (folder + "/first").c_str(), 1);
        setenv("VIDPLAY_CACHE_DIR", (folder + "/second").c_str(), 1);
    }
    // Other tests of the program keep their own settings folders.
    void TearDown() override
    {
        for (int i = 0; i < 2; ++i) {
            if (saved[i].empty())
                unsetenv(kVars[i]);
            else
                setenv(kVars[i], saved[i].c_str(), 1);
        }
    }
    void Write(const std::string& text)
    {
        std::string path = vidplay::displaySettingsPath();
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before a loader opens it. Opening also cuts off what an earlier case left there.
        std::ofstream(path, std::ios::binary) << text;
    }
    static constexpr const char* kVars[2] = {"VIDPLAY_CONFIG_DIR", "VIDPLAY_CACHE_DIR"};
    std::string saved[2];
    const testsupport::TemporaryFolder made{"vidplay_ini_"};
    std::string folder;
};

TEST_F(DirectXIni, FlagsAreReadAndWrittenBackAsOneOrZero)
{
    struct Case {
        const char* file;
        bool autoDetect;
        bool videoMemory;
        int d1Width;
        int writtenAutoDetect;
    };
    // A 7 reads as on and goes back as 1, a -3 reads as off and goes back as 0. An absent key
    // gives on, or 704 for the width.
    const Case cases[] = {
        {"", true, true, 704, 1},
        {"[DirectX]\nAutoDetect=0\nVideoMemory=0\nH264D1Width=720\n", false, false, 720, 0},
        {"[DirectX]\nAutoDetect=7\n", true, true, 704, 1},
        {"[DirectX]\nAutoDetect=-3\n", false, true, 704, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Write(c.file);
        vidplay::DisplaySettings s = vidplay::loadDisplaySettings();
        EXPECT_EQ(s.autoDetect, c.autoDetect);
        EXPECT_EQ(s.videoMemory, c.videoMemory);
        EXPECT_EQ(s.d1Width, c.d1Width);
        std::string path = folder + "/first/DirectX.ini";
        // The default 99 tells a key that was never written from a written 0 or 1.
        EXPECT_EQ(GetPrivateProfileInt("DirectX", "AutoDetect", 99, path), c.writtenAutoDetect);
        EXPECT_EQ(GetPrivateProfileInt("DirectX", "VideoMemory", 99, path), c.videoMemory ? 1 : 0);
    }
    // The probe file does not stay behind.
    EXPECT_NE(access((folder + "/first/test.test").c_str(), F_OK), 0);
}

TEST_F(DirectXIni, AFirstFolderThatCannotBeWrittenGivesWayToTheSecond)
{
    // /dev/null is not a folder, so nothing can be made below it, even by root.
    setenv("VIDPLAY_CONFIG_DIR", "/dev/null/vidplay", 1);
    EXPECT_EQ(vidplay::displaySettingsPath(), folder + "/second/DirectX.ini");
    vidplay::loadDisplaySettings();
    EXPECT_EQ(GetPrivateProfileInt("DirectX", "AutoDetect", 99, folder + "/second/DirectX.ini"), 1);
}

TEST_F(DirectXIni, EachNewPlayerTakesTheFileAsItIsThen)
{
    Write("[DirectX]\nAutoDetect=0\nVideoMemory=5\nH264D1Width=960\n");
    auto first = std::make_shared<vidplay::Player>(3);
    EXPECT_FALSE(first->AutoDetect());
    EXPECT_TRUE(first->VideoMemoryFlag());
    EXPECT_EQ(vidplay::library().d1Width.load(), 960);
    Write("[DirectX]\nAutoDetect=1\nVideoMemory=0\n");
    auto second = std::make_shared<vidplay::Player>(4);
    EXPECT_TRUE(second->AutoDetect());
    EXPECT_FALSE(second->VideoMemoryFlag());
    EXPECT_FALSE(first->AutoDetect());  // read once, at its making
    // The width is held by the library, not by a player: the second file names none, so 704
    // replaces the 960.
    EXPECT_EQ(vidplay::library().d1Width.load(), 704);
}

}  // namespace
