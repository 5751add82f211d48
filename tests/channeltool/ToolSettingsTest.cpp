/*
 * Checks that the preset password is read from the settings file, with 9735 standing in when the
 * file or the key is absent, and that the settings path follows from the running program's own
 * location.
 */
#include "channeltool/ToolSettings.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

namespace {

TEST(ToolSettingsTest, PresetPasswordComesFromTheFileWithTheOldDefault)
{
    std::string path = ::testing::TempDir() + "tallyset_" + std::to_string(getpid()) + ".ini";
    struct Case {
        const char* name;
        const char* text;  // null: no file
        const char* password;
    } cases[] = {
        {"no file", nullptr, "9735"},
        {"no key", "[Login]\nUser=x\n", "9735"},
        {"key set", "[Login]\nPassword=quorv\n", "quorv"},
        {"empty value", "[login]\npassword=\n", ""},
    };
    for (const Case& c : cases) {
        std::remove(path.c_str());
        // The unnamed stream is destroyed at the end of its statement, which flushes and closes
        // the file before it is loaded.
        if (c.text != nullptr)
            std::ofstream(path) << c.text;
        EXPECT_EQ(LoadToolSettings(path).presetPassword, c.password) << c.name;
    }
    std::remove(path.c_str());
    EXPECT_EQ(LoadToolSettings("").presetPassword, "9735");
}

TEST(ToolSettingsTest, SettingsFileIsInTheConfigFolderBesideTheProgram)
{
    std::string path = ToolSettingsPath();
    char exe[4096];
    // readlink writes no terminator, so the string below is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(length, 0);
    std::string program(exe, static_cast<size_t>(length));
    EXPECT_EQ(path, program.substr(0, program.rfind('/')) + "/config/Tallyset.ini");
}

}  // namespace
