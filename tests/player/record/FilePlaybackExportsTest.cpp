// Record files on disk played through the PLAY_ exports end to end: H.264
// frames made by libx264 in an indexed file and in a stream file, read by
// the port's timer worker, decoded and shown on the memory desktop, paced
// by a stepping clock; the play status messages reach a window registered
// in this process.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/winmsg/WindowMessages.h"
#include "player/FilePlayback.h"
#include "player/Library.h"
#include "player/Player.h"
#include "player/Vidplay.h"
#include "player/audio/SoundOutput.h"
#include "tests/player/PlayerTestSupport.h"
#include "tests/player/record/FilePlaybackSupport.h"
#include "tests/player/video/H264Streams.h"
#include "tests/support/TemporaryFolder.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr uint8_t kVideoCode = 21;  // 320 x 240
constexpr int kFrames = 50;
constexpr int kPort = 9;
constexpr uint32_t kStatusMessage = 0x8001;

const std::vector<h264test::AccessUnit>& stream()
{
    static const auto units = h264test::encode(kWidth, kHeight, kFrames, 10);
    return units;
}

// The recordings the cases play, removed at the program's end.
testsupport::ProgramFolder recordings{"vidplay_files_"};

std::string tempFolder()
{
    return recordings.path();
}

// The H.264 frames, each followed by a G.711 A-law frame (audio type 3)
// when `audio`.
std::vector<uint8_t> recordingOf(fileplaytest::Kind kind, bool audio = false)
{
    std::vector<mkrec::Frame> frames;
    const auto& units = stream();
    for (size_t i = 0; i < units.size(); ++i) {
        mkrec::Frame f;
        f.type = units[i].key ? 0x0E : 0x0B;
        f.number = static_cast<uint32_t>(i);
        f.payload = units[i].bytes;
        frames.push_back(f);
        if (audio)
            frames.push_back(recordtest::audioFrame(3));
    }
    return fileplaytest::recording(kind, frames, kVideoCode);
}

// The status messages a window of this process receives.
class StatusWindow {
public:
    StatusWindow()
    {
        RegisterWindowProc(handle(), [this](WinMessage message, WinWParam port, WinLParam value) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (message == kStatusMessage && port == kPort)
                values_.push_back(static_cast<int32_t>(value));
            changed_.notify_all();
            return WinResult{0};
        });
    }
    ~StatusWindow() { UnregisterWindowProc(handle()); }
    WinHandle handle() { return this; }
    PLAY_HWND id() { return reinterpret_cast<PLAY_HWND>(this); }
    // Waits (at most 5 s) until `value` came as the `from`th value or later;
    // answers every value so far.
    std::vector<int32_t> WaitFor(int32_t value, size_t from = 0)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(5), [&] {
            return values_.size() > from && std::find(values_.begin() + static_cast<std::ptrdiff_t>(from),
                                                      values_.end(), value) != values_.end();
        });
        return values_;
    }
    std::vector<int32_t> Values()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return values_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int32_t> values_;
};

// Moves the clock from deadline to deadline of the player's loops and its
// timer worker until `done` holds or `until` is reached.
template <class Done>
bool playUntil(playertest::SteppingClock& clock, vidplay::Player& player, uint64_t until, Done done)
{
    vidplay::FilePlayback& files = player.Files();
    for (int step = 0; step < 20000; ++step) {
        if (!fileplaytest::settleTogether(clock, player, files))
            return false;
        if (done())
            return true;
        const uint64_t next = std::min(player.NextDeadline(), files.NextDeadline());
        if (next == vidplay::kNoDeadline || next > until) {
            clock.advanceTo(until);
            return fileplaytest::settleTogether(clock, player, files);
        }
        clock.advanceTo(next);
    }
    return false;
}

TEST(FilePlaybackExports, RecordFilesPlayOnAPortFromStartToTheEndMessage)
{
    ASSERT_EQ(stream().size(), static_cast<size_t>(kFrames)) << "libx264 through libavcodec is needed";
    const auto reference = h264test::referenceRgb32(stream());
    for (fileplaytest::Kind kind : {fileplaytest::Kind::Indexed, fileplaytest::Kind::Stream}) {
        SCOPED_TRACE(fileplaytest::kindName(kind));
        const std::string path =
            tempFolder() + (kind == fileplaytest::Kind::Indexed ? "/rec.mp6" : "/rec.264");
        ASSERT_TRUE(mkrec::writeFile(path, recordingOf(kind)));
        playertest::useMemoryDesktop(32, true);
        playertest::SteppingClock clock{1000};
        playertest::ScopedPlayClock installed{&clock};
        StatusWindow status;
        ddraw::HWND window = ddraw::MemoryCreateWindow(ddraw::RECT{0, 0, kWidth, kHeight});
        ASSERT_EQ(PLAY_InitLib(0), 0);
        ASSERT_EQ(PLAY_InitPlayer(kPort, window), 0);
        std::shared_ptr<vidplay::Player> player = vidplay::library().slots[kPort];
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(PLAY_RegPlayStatusMsg(kPort, status.id(), kStatusMessage), 0);

        const char* paths[] = {path.c_str()};
        int seconds = -1;
        ASSERT_EQ(PLAY_OpenStreamFileM(kPort, paths, 1, &seconds), 0);
        EXPECT_EQ(seconds, 2);
        ASSERT_TRUE(playUntil(clock, *player, clock.nowMs() + 1000, [] { return false; }));
        EXPECT_EQ(player->ShownPictures(), 0u) << "nothing plays before PLAY_StartPlay";

        ASSERT_EQ(PLAY_StartPlay(kPort), 0);
        ASSERT_TRUE(playUntil(clock, *player, clock.nowMs() + 40 * (kFrames + 20),
                              [&] { return player->Files().Paused(); }));
        EXPECT_EQ(status.WaitFor(-1), (std::vector<int32_t>{0, 1, -1}));
        // The display shows the last pictures after the reading ended.
        ASSERT_TRUE(playUntil(clock, *player, clock.nowMs() + 400,
                              [&] { return player->ShownPictures() >= static_cast<uint64_t>(kFrames); }));
        EXPECT_EQ(player->ShownPictures(), static_cast<uint64_t>(kFrames));
        const size_t area = static_cast<size_t>(kWidth) * kHeight;
        EXPECT_GE(h264test::psnrRgb32(playertest::windowPixels(kWidth, kHeight).data(),
                                      reference[kFrames - 1].data(), area),
                  40.0);

        int length = 0, size = 0, width = 0, height = 0, position = 0;
        EXPECT_EQ(PLAY_GetStreamFileInfo(kPort, &length, &size, &width, &height), 0);
        EXPECT_EQ(width, kWidth);
        EXPECT_EQ(height, kHeight);
        EXPECT_GT(size, 0);
        EXPECT_GE(length, 40 * (kFrames - 1));
        EXPECT_EQ(PLAY_GetPlayPosition(kPort, &position), 0);
        EXPECT_EQ(position, 40 * (kFrames - 1));

        // Stopped, it starts again from second 0 (a status message of its
        // own, posted after those of the first run).
        const size_t postedBefore = status.Values().size();
        EXPECT_EQ(PLAY_StopPlay(kPort), 0);
        EXPECT_EQ(PLAY_StartPlay(kPort), 0);
        ASSERT_TRUE(playUntil(clock, *player, clock.nowMs() + 40 * 3, [] { return false; }));
        EXPECT_EQ(PLAY_GetPlayPosition(kPort, &position), 0);
        EXPECT_LE(position, 40 * 3);
        EXPECT_EQ(status.WaitFor(0, postedBefore).back(), 0);

        player.reset();
        EXPECT_EQ(PLAY_ReleasePlayer(kPort), 0);
        EXPECT_EQ(PLAY_ReleaseLib(), 0);
        ddraw::MemoryDestroyWindow(window);
    }
}

TEST(FilePlaybackExports, RecordedAudioPlaysOnTheAudioPortThroughTheDummyDriver)
{
    ASSERT_EQ(stream().size(), static_cast<size_t>(kFrames)) << "libx264 through libavcodec is needed";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (fileplaytest::Kind kind : {fileplaytest::Kind::Indexed, fileplaytest::Kind::Stream}) {
        SCOPED_TRACE(fileplaytest::kindName(kind));
        const std::string path = tempFolder() + (kind == fileplaytest::Kind::Indexed ? "/av.mp6" : "/av.264");
        ASSERT_TRUE(mkrec::writeFile(path, recordingOf(kind, true)));
        playertest::useMemoryDesktop(32, true);
        playertest::SteppingClock clock{1000};
        playertest::ScopedPlayClock installed{&clock};
        StatusWindow status;
        ddraw::HWND window = ddraw::MemoryCreateWindow(ddraw::RECT{0, 0, kWidth, kHeight});
        ASSERT_EQ(PLAY_InitLib(window), 0);
        ASSERT_EQ(PLAY_InitPlayer(kPort, window), 0);
        ASSERT_EQ(PLAY_SetAudio(kPort, 1), 0);
        std::shared_ptr<vidplay::Player> player = vidplay::library().slots[kPort];
        ASSERT_NE(player, nullptr);
        ASSERT_NE(vidplay::library().soundOutput, nullptr);
        EXPECT_EQ(PLAY_RegPlayStatusMsg(kPort, status.id(), kStatusMessage), 0);
        const char* paths[] = {path.c_str()};
        ASSERT_EQ(PLAY_OpenStreamFileM(kPort, paths, 1, nullptr), 0);
        ASSERT_EQ(PLAY_StartPlay(kPort), 0);
        // The stream file's audio takes ticks of its own: at most two ticks
        // a frame.
        ASSERT_TRUE(playUntil(clock, *player, clock.nowMs() + 80 * (kFrames + 20),
                              [&] { return player->Files().Paused(); }));
        EXPECT_EQ(status.WaitFor(-1), (std::vector<int32_t>{0, 1, -1}));
        ASSERT_TRUE(playUntil(clock, *player, clock.nowMs() + 400, [&] {
            return player->ShownPictures() >= static_cast<uint64_t>(kFrames) &&
                   player->AudioFrameCount() == 0;
        }));
        EXPECT_EQ(player->ShownPictures(), static_cast<uint64_t>(kFrames));
        EXPECT_EQ(player->AudioFrameCount(), 0);
        // 50 frames of 160 A-law samples became 16-bit PCM in the output.
        EXPECT_TRUE(vidplay::library().soundOutput->WaitPlayed(320, 10000));

        player.reset();
        EXPECT_EQ(PLAY_ReleasePlayer(kPort), 0);
        EXPECT_EQ(PLAY_ReleaseLib(), 0);
        ddraw::MemoryDestroyWindow(window);
    }
}

TEST(FilePlaybackExports, FilesThatCannotBePlayedAnswerMinusTwo)
{
    playertest::useMemoryDesktop(32, true);
    ddraw::HWND window = ddraw::MemoryCreateWindow(ddraw::RECT{0, 0, kWidth, kHeight});
    ASSERT_EQ(PLAY_InitLib(0), 0);
    ASSERT_EQ(PLAY_InitPlayer(kPort, window), 0);
    const std::string noise = tempFolder() + "/noise.mp6";
    std::vector<uint8_t> bytes(4096);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 151 + 3);
    ASSERT_TRUE(mkrec::writeFile(noise, bytes));
    // An indexed file cut inside its header.
    const std::string cut = tempFolder() + "/cut.mp6";
    auto indexed = recordingOf(fileplaytest::Kind::Indexed);
    indexed.resize(60);
    ASSERT_TRUE(mkrec::writeFile(cut, indexed));
    const std::string missing = tempFolder() + "/missing.mp6";
    const std::string folder = tempFolder();
    struct Case {
        const char* name;
        std::vector<const char*> paths;
        int count;
    };
    const Case cases[] = {
        {"missing file", {missing.c_str()}, 1},
        {"noise", {noise.c_str()}, 1},
        {"cut header", {cut.c_str()}, 1},
        {"null path", {nullptr}, 1},
        {"a folder", {folder.c_str()}, 1},
        {"a device", {"/dev/zero"}, 1},
        {"no paths", {}, 0},
        {"negative count", {noise.c_str()}, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int seconds = 77;
        EXPECT_EQ(PLAY_OpenStreamFileM(kPort, c.paths.data(), c.count, &seconds), -2);
        int value = 0;
        EXPECT_EQ(PLAY_GetPlayPosition(kPort, &value), -2);
        EXPECT_EQ(PLAY_SetPlayPosition(kPort, 0.5f), -2);
        // Without a recording the length and size are left as they were;
        // the picture size is the player's (-1 before the first picture).
        int info[4] = {77, 77, 77, 77};
        EXPECT_EQ(PLAY_GetStreamFileInfo(kPort, &info[0], &info[1], &info[2], &info[3]), -2);
        EXPECT_EQ((std::vector<int>(info, info + 4)), (std::vector<int>{77, 77, -1, -1}));
    }
    EXPECT_EQ(PLAY_OpenStreamFileM(kPort, nullptr, 1, nullptr), -2);
    EXPECT_EQ(PLAY_ReleasePlayer(kPort), 0);
    EXPECT_EQ(PLAY_ReleaseLib(), 0);
    ddraw::MemoryDestroyWindow(window);
}

}  // namespace

namespace {

// A seek is made (0) or refused by the stream reader: no key frame after
// the place (-7), a place at the file's end (-9).
bool seekAnswer(int result)
{
    return result == 0 || result == -7 || result == -9;
}

// A port without a window decodes nothing (its player is released at the
// first picture, which needs a renderer), yet its recording plays on to the
// end, as its position tells: only the port's own release stops the file
// worker.
TEST(FilePlaybackExports, APortWithoutAWindowStillPlaysItsRecordingToTheEnd)
{
    ASSERT_EQ(stream().size(), static_cast<size_t>(kFrames)) << "libx264 through libavcodec is needed";
    const std::string path = tempFolder() + "/nowindow.mp6";
    ASSERT_TRUE(mkrec::writeFile(path, recordingOf(fileplaytest::Kind::Indexed)));
    playertest::useMemoryDesktop(32, true);
    ASSERT_EQ(PLAY_InitLib(0), 0);
    ASSERT_EQ(PLAY_InitPlayer(kPort, 0), -2);
    const char* paths[] = {path.c_str()};
    ASSERT_EQ(PLAY_OpenStreamFileM(kPort, paths, 1, nullptr), 0);
    ASSERT_EQ(PLAY_StartPlay(kPort), 0);
    // On the real clock, as a program plays it: the recording lasts 2 s,
    // looked at every 20 ms for at most 60 s.
    int position = 0;
    for (int look = 0; look < 3000 && position < 40 * (kFrames - 1); ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(PLAY_GetPlayPosition(kPort, &position), 0);
    }
    EXPECT_EQ(position, 40 * (kFrames - 1));

    EXPECT_EQ(PLAY_ReleasePlayer(kPort), 0);
    EXPECT_EQ(PLAY_ReleaseLib(), 0);
}

// A thread of the player that outlives its stop on a loaded machine keeps
// the player alive after PLAY_ReleasePlayer (here the test's reference stands
// in for it): the file worker, which reads the recording and posts to the
// caller's window, has ended all the same when the release returns.
TEST(FilePlaybackExports, AReleaseEndsTheFileWorkerWhileThePlayerLivesOn)
{
    ASSERT_EQ(stream().size(), static_cast<size_t>(kFrames)) << "libx264 through libavcodec is needed";
    const std::string path = tempFolder() + "/held.mp6";
    ASSERT_TRUE(mkrec::writeFile(path, recordingOf(fileplaytest::Kind::Indexed)));
    playertest::useMemoryDesktop(32, true);
    playertest::SteppingClock clock{1000};
    playertest::ScopedPlayClock installed{&clock};
    ddraw::HWND window = ddraw::MemoryCreateWindow(ddraw::RECT{0, 0, kWidth, kHeight});
    ASSERT_EQ(PLAY_InitLib(0), 0);
    ASSERT_EQ(PLAY_InitPlayer(kPort, window), 0);
    std::shared_ptr<vidplay::Player> held = vidplay::library().slots[kPort];
    ASSERT_NE(held, nullptr);
    const char* paths[] = {path.c_str()};
    ASSERT_EQ(PLAY_OpenStreamFileM(kPort, paths, 1, nullptr), 0);
    ASSERT_EQ(PLAY_SetPlayLoop(kPort, 1), 0);
    ASSERT_EQ(PLAY_StartPlay(kPort), 0);
    ASSERT_TRUE(held->Files().Running());

    EXPECT_EQ(PLAY_ReleasePlayer(kPort), 0);
    EXPECT_FALSE(held->Files().Running());

    held.reset();
    EXPECT_EQ(PLAY_ReleaseLib(), 0);
    ddraw::MemoryDestroyWindow(window);
}

// Commands from the caller's thread while the worker plays, then the player
// released while it still plays: the controller lock and the worker's stop
// keep reads, seeks and the release apart (run under the thread checker).
TEST(FilePlaybackExports, CommandsWhilePlayingAndAReleaseInTheMiddle)
{
    ASSERT_EQ(stream().size(), static_cast<size_t>(kFrames)) << "libx264 through libavcodec is needed";
    const std::string indexed = tempFolder() + "/busy.mp6";
    const std::string plain = tempFolder() + "/busy.264";
    ASSERT_TRUE(mkrec::writeFile(indexed, recordingOf(fileplaytest::Kind::Indexed)));
    ASSERT_TRUE(mkrec::writeFile(plain, recordingOf(fileplaytest::Kind::Stream)));
    playertest::useMemoryDesktop(32, true);
    playertest::SteppingClock clock{1000};
    playertest::ScopedPlayClock installed{&clock};
    ddraw::HWND window = ddraw::MemoryCreateWindow(ddraw::RECT{0, 0, kWidth, kHeight});
    ASSERT_EQ(PLAY_InitLib(0), 0);
    ASSERT_EQ(PLAY_InitPlayer(kPort, window), 0);
    const char* first[] = {indexed.c_str()};
    ASSERT_EQ(PLAY_OpenStreamFileM(kPort, first, 1, nullptr), 0);
    ASSERT_EQ(PLAY_SetPlayLoop(kPort, 1), 0);
    ASSERT_EQ(PLAY_StartPlay(kPort), 0);

    std::atomic<bool> done{false};
    std::thread ticker([&] {
        for (int i = 0; i < 200000 && !done.load(); ++i)
            clock.advanceTo(clock.nowMs() + 7);
    });
    const char* second[] = {plain.c_str()};
    int value = 0;
    for (int i = 0; i < 400; ++i) {
        switch (i % 10) {
        case 0: EXPECT_TRUE(seekAnswer(PLAY_SetPlayPosition(kPort, static_cast<float>(i % 7) / 7.0f))); break;
        case 1: EXPECT_EQ(PLAY_GetPlayPosition(kPort, &value), 0); break;
        case 2: EXPECT_EQ(PLAY_FastPlayGo(kPort, 1000 + i % 50), 0); break;
        case 3: EXPECT_EQ(PLAY_FramePlayGO(kPort), 0); break;
        case 4: EXPECT_EQ(PLAY_ResumePlay(kPort), 0); break;
        case 5: EXPECT_EQ(PLAY_FastPlayBack(kPort, 1 + i % 90), 0); break;
        case 6: EXPECT_TRUE(seekAnswer(PLAY_SeekToSecond(kPort, i % 3))); break;
        case 7: EXPECT_EQ(PLAY_StartPlay(kPort), 0); break;
        case 8: EXPECT_EQ(PLAY_FramePlayBack(kPort), 0); break;
        default:
            EXPECT_EQ(PLAY_OpenStreamFileM(kPort, (i / 10) % 2 ? second : first, 1, nullptr), 0);
            EXPECT_EQ(PLAY_StartPlay(kPort), 0);
            break;
        }
    }
    EXPECT_EQ(PLAY_ReleasePlayer(kPort), 0);
    EXPECT_EQ(PLAY_StartPlay(kPort), vidplay::kNoPlayer);
    done = true;
    ticker.join();
    EXPECT_EQ(PLAY_ReleaseLib(), 0);
    ddraw::MemoryDestroyWindow(window);
}

}  // namespace

namespace {

// A program that ends while its ports play record files, without releasing
// them: the file workers must stop before the statics they use (the window
// registry, the clock, the codec banks) go.
TEST(FilePlaybackExports, ProgramEndingWhileFilesPlayExitsCleanly)
{
    ASSERT_EQ(stream().size(), static_cast<size_t>(kFrames)) << "libx264 through libavcodec is needed";
    const std::string path = tempFolder() + "/exit.264";
    ASSERT_TRUE(mkrec::writeFile(path, recordingOf(fileplaytest::Kind::Stream)));
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    auto playThenExit = [&path] {
        playertest::useMemoryDesktop(32, true);
        ddraw::HWND window = ddraw::MemoryCreateWindow(ddraw::RECT{0, 0, kWidth, kHeight});
        static StatusWindow status;
        PLAY_InitLib(0);
        const char* paths[] = {path.c_str()};
        for (int port = kPort; port < kPort + 4; ++port) {
            PLAY_InitPlayer(port, window);
            PLAY_RegPlayStatusMsg(port, status.id(), kStatusMessage);
            PLAY_OpenStreamFileM(port, paths, 1, nullptr);
            PLAY_SetPlayLoop(port, 1);
            PLAY_StartPlay(port);
            PLAY_FastPlayGo(port, 1001);  // a step every millisecond
        }
        status.WaitFor(1);
        std::exit(0);
    };
    for (int run = 0; run < 3; ++run)
        EXPECT_EXIT(playThenExit(), ::testing::ExitedWithCode(0), "") << "run " << run;
}

}  // namespace
