// libavcodec's messages about a damaged H.264 stream stay out of the host
// program's standard error; with VIDPLAY_LOG they go to the file it names,
// and the host's own libavcodec messages still print as before.
extern "C" {
#include <libavutil/log.h>
}

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "player/video/DecodeDispatcher.h"
#include "tests/player/video/H264Streams.h"
#include "tests/support/StandardError.h"
#include "tests/support/TemporaryFolder.h"

namespace {

using namespace vidplay::video;

// A CIF stream whose access units lose their second halves to noise, and
// two slices that name parameter sets the stream never had.
std::vector<std::vector<uint8_t>> damagedUnits()
{
    static const auto units = h264test::encode(352, 288, 6);
    std::vector<std::vector<uint8_t>> damaged;
    uint32_t noise = 44;
    for (const auto& unit : units) {
        std::vector<uint8_t> bytes = unit.bytes;
        for (size_t i = bytes.size() / 2; i < bytes.size(); ++i) {
            noise = noise * 1103515245u + 12345u;
            bytes[i] = static_cast<uint8_t>(noise >> 16);
        }
        damaged.push_back(bytes);
    }
    for (uint8_t type : {0x65, 0x41})
        damaged.push_back({0, 0, 0, 1, type, 0x88, 0x84, 0x21, 0xA0, 0xFF, 0x13, 0x37, 0x00, 0x42});
    return damaged;
}

// The damaged stream through each of the three H.264 engines.
void decodeDamaged(const std::vector<std::vector<uint8_t>>& units)
{
    struct Case {
        int headerKind;
        int select;
    };
    for (const Case& c : {Case{0, 0}, Case{0, 1}, Case{17, 0}}) {
        DecodeDispatcher dispatcher(704);
        dispatcher.SelectH264(c.select);
        dispatcher.SetOutputFormat(352 * 4, kOutRgb32);
        h264test::MediaHeader header{static_cast<uint16_t>(c.headerKind), 1, 352, 288, 0};
        std::vector<uint8_t> out(352 * 4 * 288 + 100);
        uint32_t code = 18;
        for (size_t i = 0; i < units.size(); ++i) {
            auto bytes =
                h264test::packet(i == 0 ? 0x0E : 0x0B, units[i], c.headerKind != 0 ? &header : nullptr);
            dispatcher.Decode(bytes.data(), bytes.size(), out.data(), out.size(), nullptr, &code);
        }
    }
}

TEST(EngineLog, DamagedStreamPrintsNothingOnStandardError)
{
    ASSERT_EQ(std::getenv("VIDPLAY_LOG"), nullptr) << "the test wants the library's log off";
    // Made first: the test's encoder prints its own lines.
    const auto units = damagedUnits();
    ASSERT_GE(units.size(), 8u) << "libx264 through libavcodec is needed";
    const std::string text = capturedStandardError([&units] { decodeDamaged(units); });
    EXPECT_EQ(text, "");
    // The library's log callback, installed by now, leaves the host's own
    // messages to libavcodec's default output.
    const std::string host =
        capturedStandardError([] { av_log(nullptr, AV_LOG_ERROR, "a message of the host\n"); });
    EXPECT_EQ(host, "a message of the host\n");
}

// In a child: the first file VIDPLAY_LOG names stays the log of the process.
TEST(EngineLog, WithVidplayLogTheMessagesGoToItsFileAndTheHostsStillPrint)
{
    const auto units = damagedUnits();
    ASSERT_GE(units.size(), 8u) << "libx264 through libavcodec is needed";
    const testsupport::TemporaryFolder folder("vidplay_log_");
    const std::string path = folder.file("log"), errPath = folder.file("stderr");
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(file, 0);
    ::close(file);
    const int errFile = ::open(errPath.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(errFile, 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(errFile, 2);
        ::setenv("VIDPLAY_LOG", path.c_str(), 1);
        decodeDamaged(units);
        av_log(nullptr, AV_LOG_ERROR, "a message of the host\n");
        std::fflush(stderr);
        ::_exit(testing::Test::HasFailure() ? 1 : 0);
    }
    ::close(errFile);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string log = fileText(path), err = fileText(errPath);
    EXPECT_NE(log.find("[h264 @ "), std::string::npos) << log;
    EXPECT_EQ(log.find("a message of the host"), std::string::npos);
    EXPECT_EQ(err, "a message of the host\n");
}

}  // namespace
