/*
 * The tests call the exported PLAY_ functions by port number and check both the answers and the
 * state they leave. A fixture puts a frozen clock, a memory desktop and one 352 x 288 window in
 * place, so that an opened port's threads park and queued packets can be counted exactly. Most
 * tests then create a player, open its stream, feed packets and read the queue lengths, since an
 * answer of 0 alone does not tell whether a packet was kept. Some read the process-wide library
 * object directly, which is also why settings and initialisation counts have to be put back
 * between tests. The last test does without the fixture, because it needs a desktop that cannot be
 * reached.
 */
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "player/Library.h"
#include "player/Player.h"
#include "player/Vidplay.h"
#include "tests/player/PlayerTestSupport.h"

using playertest::packet;
using playertest::packetWithHeader;

namespace {

// The order in SetUp matters: clock and desktop are in place before PLAY_InitLib, and the window
// exists before a test creates a player on it. PLAY_InitLib here brings the initialisation count
// to 1, which the tests on that count rely on.
class PlayExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The setter hands back the clock it replaces; it is kept because the frozen clock is a
        // member and ends with the test, while the library's clock pointer lives on.
        former = vidplay::setPlayClock(&clock);
        playertest::useMemoryDesktop();
        ddraw::RECT r{0, 0, 352, 288};
        window = ddraw::MemoryCreateWindow(r);
        ASSERT_EQ(PLAY_InitLib(0), 0);
        // The decode loop fetches nothing before 60 packets wait (more than
        // a video queue holds), so the tests count what they queued.
        PLAY_SetDecoderParam(0, 0, 1);
        PLAY_SetVideoBufferSize(60);
    }
    void TearDown() override
    {
        // Comes before the clock is handed back, as threads of a port opened by the test may still
        // be parked on the frozen one.
        playertest::releaseEverything();
        PLAY_SetDecoderParam(0, 0, 0);
        PLAY_SetVideoBufferSize(5);
        vidplay::setPlayClock(former);
    }
    // Opens the stream and waits until the port's three threads are parked,
    // so that no loop takes a packet the test counts.
    int openStream(int port)
    {
        // Taken before the open, because threads of ports opened earlier may be parked already:
        // with 3 parked, a second port is ready at 6.
        int parked = clock.Parked();
        int result = PLAY_OpenStream(port);
        // A refused open, such as -4 for an empty port, is passed on at once; waiting for threads
        // that were not started could not succeed.
        if (result == 0) {
            EXPECT_TRUE(clock.WaitForParked(parked + 3));
        }
        return result;
    }
    // Passes the port's raw answer on. A 0 also comes back for packets that are dropped, so
    // callers check the queue length as well. In these tests 0x0E is a video key frame, 0x0B a
    // video frame that needs one, and 0x0D audio.
    int put(int port, const std::vector<uint8_t>& bytes, int code = 0)
    {
        return PLAY_PutDecStreamData(port, bytes.data(), static_cast<int>(bytes.size()), code);
    }
    // A failed ASSERT leaves only this helper, not the test that called it; the test then goes on
    // with a port that is not open.
    void openPort(int port)
    {
        ASSERT_EQ(PLAY_InitPlayer(port, window), 0);
        ASSERT_EQ(openStream(port), 0);
    }
    playertest::FrozenClock clock;
    vidplay::PlayClock* former = nullptr;
    ddraw::HWND window = 0;
};

// Every export that names a port, called with that port.
std::vector<std::pair<const char*, std::function<int(int)>>> portExports()
{
    // Static, so that the lambdas can use them without a capture and after this function has
    // returned. They only give the exports somewhere to write; no test reads them.
    static int value;
    static unsigned char* bmp;
    static const unsigned char data[4] = {1, 2, 3, 4};
    // The order counts for a port with a player: OpenStream comes before the feeding and clearing
    // calls, and StopStream and CloseStream come between them, so each entry meets the state the
    // earlier ones left.
    return {
        {"SelectH264", [](int p) { return PLAY_SelectH264(p, 1); }},
        {"SetDisplayhWnd", [](int p) { return PLAY_SetDisplayhWnd(p, 0); }},
        {"SetPartDisplay", [](int p) { return PLAY_SetPartDisplay(p, 0, nullptr); }},
        {"UpDateImage", [](int p) { return PLAY_UpDateImage(p); }},
        {"UpdateBounds", [](int p) { return PLAY_UpdateBounds(p); }},
        {"ClearImage", [](int p) { return PLAY_ClearImage(p, 0); }},
        {"CaptureOnePicture", [](int p) { return PLAY_CaptureOnePicture(p, &bmp, &value); }},
        {"OpenStream", [](int p) { return PLAY_OpenStream(p); }},
        {"PutDecStreamData", [](int p) { return PLAY_PutDecStreamData(p, data, 4, 0); }},
        {"PutDecStreamDataEx", [](int p) { return PLAY_PutDecStreamDataEx(p, data, 4, 0, nullptr); }},
        {"StopStream", [](int p) { return PLAY_StopStream(p); }},
        {"CloseStream", [](int p) { return PLAY_CloseStream(p); }},
        {"ClearAllBuffer", [](int p) { return PLAY_ClearAllBuffer(p); }},
        {"ClearVideoBuffer", [](int p) { return PLAY_ClearVideoBuffer(p); }},
        {"ClearAudioBuffer", [](int p) { return PLAY_ClearAudioBuffer(p); }},
        {"GetStreamFrameSize", [](int p) { return PLAY_GetStreamFrameSize(p); }},
        {"GetAudioFrameSize", [](int p) { return PLAY_GetAudioFrameSize(p); }},
        {"SetStreamPlaySpeed", [](int p) { return PLAY_SetStreamPlaySpeed(p, 0); }},
        {"SetStreamPlaySpeed2", [](int p) { return PLAY_SetStreamPlaySpeed2(p, 40.0f, 0); }},
        {"GetStreamPlaySpeed", [](int p) { return PLAY_GetStreamPlaySpeed(p); }},
        {"OpenStreamFileM", [](int p) { return PLAY_OpenStreamFileM(p, nullptr, 0, &value); }},
        {"StartPlay", [](int p) { return PLAY_StartPlay(p); }},
        {"StopPlay", [](int p) { return PLAY_StopPlay(p); }},
        {"PausePlay", [](int p) { return PLAY_PausePlay(p); }},
        {"ResumePlay", [](int p) { return PLAY_ResumePlay(p); }},
        {"FastPlayGo", [](int p) { return PLAY_FastPlayGo(p, 40); }},
        {"FastPlayBack", [](int p) { return PLAY_FastPlayBack(p, 40); }},
        {"FramePlayGO", [](int p) { return PLAY_FramePlayGO(p); }},
        {"FramePlayBack", [](int p) { return PLAY_FramePlayBack(p); }},
        {"SetPlayPosition", [](int p) { return PLAY_SetPlayPosition(p, 0.5f); }},
        {"GetPlayPosition", [](int p) { return PLAY_GetPlayPosition(p, &value); }},
        {"SeekToSecond", [](int p) { return PLAY_SeekToSecond(p, 1); }},
        {"SetPlayLoop", [](int p) { return PLAY_SetPlayLoop(p, 1); }},
        {"GetStreamFileInfo",
         [](int p) { return PLAY_GetStreamFileInfo(p, &value, &value, &value, &value); }},
        {"RegPlayStatusMsg", [](int p) { return PLAY_RegPlayStatusMsg(p, 0, 0); }},
        {"DrawImage", [](int p) { return PLAY_DrawImage(p, 0, 0, nullptr, 0); }},
        {"DrawText", [](int p) { return PLAY_DrawText(p, PLAY_DRAW_TEXT{}); }},
        {"SetDrawPen", [](int p) { return PLAY_SetDrawPen(p, 0, 1, 255); }},
        {"DrawLine", [](int p) { return PLAY_DrawLine(p, 0, 0, 1, 1); }},
        {"DrawRect", [](int p) { return PLAY_DrawRect(p, 0, 0, 1, 1); }},
        {"ClearDraw", [](int p) { return PLAY_ClearDraw(p, 0); }},
        {"RegCBOnDraw", [](int p) { return PLAY_RegCBOnDraw(p, nullptr, 0); }},
    };
}

// Separates two refusals: -1 for a number outside 0 to 127, whatever the ports hold, and -4 for a
// valid number whose port has no player. Only port 0 gets a player, so 5 and 127 stay empty
// throughout.
TEST_F(PlayExports, PortRulesForEveryPerPortExport)
{
    ASSERT_EQ(PLAY_InitPlayer(0, window), 0);
    for (const auto& [name, call] : portExports()) {
        SCOPED_TRACE(name);
        // 128 is the first number past the range. Only the low 16 bits of a port count, so -1 is
        // read as 65535 and refused like it, while 0x10000 is read as 0.
        EXPECT_EQ(call(128), -1);
        EXPECT_EQ(call(65535), -1);
        EXPECT_EQ(call(-1), -1);
        EXPECT_EQ(call(127), -4);
        EXPECT_EQ(call(5), -4);
        // 0x10000 is port 0, which has a player: never the missing-player answer.
        EXPECT_NE(call(0x10000), -4);
        EXPECT_NE(call(0x10000), vidplay::kNoPlayer);
    }
    // Lifecycle exports with a bad port.
    EXPECT_EQ(PLAY_InitPlayer(128, window), -1);
    // The low 16 bits of 0x10080 are 0x80, which is 128, so this number is out of range too.
    EXPECT_EQ(PLAY_InitPlayer2(0x10080, window, 0), -1);
    EXPECT_EQ(PLAY_ReleasePlayer(128), -1);
    // Only range-checked: no player needed, no -4.
    int volume = 0;
    EXPECT_EQ(PLAY_SetAudio(128, 1), -1);
    // Succeeds although port 5 has no player: the sound switch belongs to the library, not to a
    // player.
    EXPECT_EQ(PLAY_SetAudio(5, 1), 0);
    EXPECT_EQ(PLAY_SetVolume(128, 0), -1);
    EXPECT_EQ(PLAY_SetVolume(5, 0), -1);  // window 0: the sound output stays closed
    EXPECT_EQ(PLAY_GetVolume(128, &volume), -1);
    // The port is in range here; it is the null result pointer that is refused.
    EXPECT_EQ(PLAY_GetVolume(5, nullptr), -1);
}

// Sound is one switch with one port for the whole library. Switching it off records the caller as
// well, even when another port had switched it on.
TEST_F(PlayExports, SetAudioRecordsTheCallingPort)
{
    vidplay::Library& lib = vidplay::library();
    EXPECT_EQ(PLAY_SetAudio(7, 1), 0);
    EXPECT_EQ(lib.audioOn.load(), 1);
    EXPECT_EQ(lib.audioPort.load(), 7);
    // 0x10009 is cut to its low 16 bits, so the port recorded is 9.
    EXPECT_EQ(PLAY_SetAudio(0x10009, 0), 0);  // off from another port
    EXPECT_EQ(lib.audioOn.load(), 0);
    EXPECT_EQ(lib.audioPort.load(), 9);
    EXPECT_EQ(PLAY_SetAudio(9, 0), 0);  // same flag, off: no change
    EXPECT_EQ(lib.audioPort.load(), 9);
    // A non-zero value whose low byte is 0 moves the port and keeps sound off.
    EXPECT_EQ(PLAY_SetAudio(3, 0x100), 0);
    EXPECT_EQ(lib.audioOn.load(), 0);
    EXPECT_EQ(lib.audioPort.load(), 3);
}

TEST_F(PlayExports, RendererModeByteDecidesTheFirstSurface)
{
    // Mode 0 tries YUY2 first; any other mode goes straight to the desktop's RGB.
    struct Case {
        // A port of its own for each case, since a second initialisation of a port keeps the
        // renderer of the first.
        int port;
        int mode;  // -1: PLAY_InitPlayer
        uint32_t format;
    };
    // Only the low byte of the mode counts: 0x100 has low byte 0 and gets the same 0x0102 surface
    // as mode 0, while 1 gets 0x0204. PLAY_InitPlayer takes no mode and acts like mode 0.
    const Case cases[] = {{21, -1, 0x0102}, {22, 0, 0x0102}, {23, 1, 0x0204}, {24, 0x100, 0x0102}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        int result = c.mode < 0 ? PLAY_InitPlayer(c.port, window) : PLAY_InitPlayer2(c.port, window, c.mode);
        ASSERT_EQ(result, 0);
        vidplay::Library& lib = vidplay::library();
        // The slot is shared with the exports, so it is read under its port's lock. The lock ends
        // with the round, before the next port is set up.
        std::lock_guard<std::recursive_mutex> lock(lib.portLocks[c.port]);
        EXPECT_EQ(lib.slots[c.port]->PixelFormat(), c.format);
    }
}

// The queued key frame is the witness: a replaced player would start with an empty queue and
// answer 0 instead of 1. The second call also asks for another renderer mode, which must not cause
// a replacement either.
TEST_F(PlayExports, InitPlayerTwiceKeepsTheFirstPlayer)
{
    openPort(3);
    ASSERT_EQ(put(3, packet(0x0E, 10)), 0);
    EXPECT_EQ(PLAY_InitPlayer(3, window), 0);
    EXPECT_EQ(PLAY_InitPlayer2(3, window, 1), 0);
    EXPECT_EQ(PLAY_GetStreamFrameSize(3), 1);
}

// The -2 reports the renderer only. The port holds a player afterwards, so the queue length is 0
// rather than -4, and the stream can be opened and fed without a picture ever being shown.
TEST_F(PlayExports, WindowZeroFailsTheRendererButKeepsThePlayer)
{
    EXPECT_EQ(PLAY_InitPlayer(4, 0), -2);
    // Answered with 0 but not queued, because the port's threads do not run yet; the same packet
    // counts once the stream is open.
    EXPECT_EQ(put(4, packet(0x0E, 10)), 0);
    EXPECT_EQ(PLAY_GetStreamFrameSize(4), 0);
    EXPECT_EQ(PLAY_UpdateBounds(4), -2);
    EXPECT_EQ(PLAY_UpDateImage(4), -2);
    EXPECT_EQ(PLAY_ClearImage(4, 0), -1);
    EXPECT_EQ(PLAY_SetDisplayhWnd(4, window), -1);
    EXPECT_EQ(openStream(4), 0);
    EXPECT_EQ(put(4, packet(0x0E, 10)), 0);
    EXPECT_EQ(PLAY_GetStreamFrameSize(4), 1);
}

// A window the renderer cannot attach answers the set-up failure -2, never
// the renderer's own -3 or -4, which read as "no player"; a bad part
// rectangle stays -1.
TEST_F(PlayExports, WindowsTheRendererCannotTakeAnswerMinusTwo)
{
    openPort(5);
    // A handle that the test never got from MemoryCreateWindow, and not 0, so it passes for a
    // window until the renderer tries to attach it.
    const ddraw::HWND unknown = window + 0x10000;
    const PLAY_RECT part{0, 0, 176, 144};
    // The picture is 352 wide, so a right edge of 353 is one column too far.
    const PLAY_RECT outside{0, 0, 353, 144};
    struct Case {
        const char* name;
        int result;
        int expected;
    };
    // The calls run here, from top to bottom, and the loop below only compares. The two valid
    // calls come last on purpose: they show that the port still takes its own window after the
    // refusals.
    const Case cases[] = {
        {"SetDisplayhWnd, unknown window", PLAY_SetDisplayhWnd(5, unknown), -2},
        {"SetPartDisplay, unknown window", PLAY_SetPartDisplay(5, unknown, &part), -2},
        {"SetPartDisplay, rectangle beyond the picture", PLAY_SetPartDisplay(5, window, &outside), -1},
        {"SetPartDisplay, the port's window", PLAY_SetPartDisplay(5, window, &part), 0},
        {"SetDisplayhWnd, the port's window", PLAY_SetDisplayhWnd(5, window), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.name;
}

// Follows one port through created, open, closed and open again. Packets are answered with 0 in
// every state, but they are kept only between PLAY_OpenStream and PLAY_CloseStream.
TEST_F(PlayExports, PacketsQueueOnlyWhileTheThreadsRun)
{
    ASSERT_EQ(PLAY_InitPlayer(1, window), 0);
    EXPECT_EQ(put(1, packet(0x0E, 10)), 0);
    EXPECT_EQ(put(1, packet(0x0D, 10)), 0);
    EXPECT_EQ(PLAY_GetStreamFrameSize(1), 0);
    EXPECT_EQ(PLAY_GetAudioFrameSize(1), 0);
    ASSERT_EQ(openStream(1), 0);
    EXPECT_EQ(put(1, packet(0x0E, 10)), 0);
    EXPECT_EQ(put(1, packet(0x0D, 10)), 0);
    EXPECT_EQ(PLAY_GetStreamFrameSize(1), 1);
    EXPECT_EQ(PLAY_GetAudioFrameSize(1), 1);
    // Closing empties both queues, so the lengths fall from 1 to 0 although nothing was played.
    ASSERT_EQ(PLAY_CloseStream(1), 0);
    EXPECT_EQ(PLAY_GetStreamFrameSize(1), 0);
    EXPECT_EQ(PLAY_GetAudioFrameSize(1), 0);
    EXPECT_EQ(put(1, packet(0x0B, 10)), 0);
    EXPECT_EQ(PLAY_GetStreamFrameSize(1), 0);
    // Started again, the threads run again; the key frame seen stays seen.
    ASSERT_EQ(openStream(1), 0);
    EXPECT_EQ(put(1, packet(0x0B, 10)), 0);
    EXPECT_EQ(PLAY_GetStreamFrameSize(1), 1);
}

TEST_F(PlayExports, VideoWaitsForTheFirstKeyFrameAudioDoesNot)
{
    openPort(2);
    EXPECT_EQ(put(2, packet(0x0B, 10)), 0);
    EXPECT_EQ(put(2, packet(0x0D, 10)), 0);
    EXPECT_EQ(PLAY_GetStreamFrameSize(2), 0);
    EXPECT_EQ(PLAY_GetAudioFrameSize(2), 1);
    EXPECT_EQ(put(2, packet(0x0E, 10)), 0);
    EXPECT_EQ(put(2, packet(0x0B, 10)), 0);
    // Two, not three: the frame that came before the key frame was dropped, not held back until
    // one arrived.
    EXPECT_EQ(PLAY_GetStreamFrameSize(2), 2);
}

// The limit is tested against what is already held, before the new packet goes in. The 51st
// arrival finds 50, which is not more than 50, and makes 51; the next one finds 51 and triggers
// the emptying.
TEST_F(PlayExports, VideoQueueHoldingMoreThan50IsEmptiedByTheNextArrival)
{
    openPort(6);
    ASSERT_EQ(put(6, packet(0x0E, 10)), 0);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(put(6, packet(0x0B, 10)), 0);
    EXPECT_EQ(PLAY_GetStreamFrameSize(6), 51);
    // The 52nd arrival meets 51 held: emptied, and it is queued alone.
    ASSERT_EQ(put(6, packet(0x0B, 10)), 0);
    EXPECT_EQ(PLAY_GetStreamFrameSize(6), 1);
    // The packet that caused the emptying was still queued, but later 0x0B packets are dropped
    // until a 0x0E arrives, since the frames they build on are gone. The length therefore stays at
    // 1 and then goes to 2.
    ASSERT_EQ(put(6, packet(0x0B, 10)), 0);  // waits for a key frame
    EXPECT_EQ(PLAY_GetStreamFrameSize(6), 1);
    ASSERT_EQ(put(6, packet(0x0E, 10)), 0);
    EXPECT_EQ(PLAY_GetStreamFrameSize(6), 2);
}

// Same rule as for video with a limit of 100: the 101st packet finds 100 and is added, the 102nd
// finds 101, empties the queue and stays alone in it.
TEST_F(PlayExports, AudioQueueHoldingMoreThan100IsEmptiedByTheNextArrival)
{
    openPort(6);
    for (int i = 0; i < 101; ++i)
        ASSERT_EQ(put(6, packet(0x0D, 4)), 0);
    EXPECT_EQ(PLAY_GetAudioFrameSize(6), 101);
    ASSERT_EQ(put(6, packet(0x0D, 4)), 0);
    EXPECT_EQ(PLAY_GetAudioFrameSize(6), 1);
}

TEST_F(PlayExports, FormatCodesOutsideTheRangeDropThePacket)
{
    openPort(8);
    struct Case {
        int code;
        bool queued;
    };
    // 61440 is the last code accepted. Negative codes are dropped as well, and the caller cannot
    // tell from the answer, which is 0 in each case.
    const Case cases[] = {{0, true}, {61440, true}, {61441, false}, {-1, false}, {0x7FFFFFFF, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Brings both queues back to 0, so that the lengths below count this round's two packets
        // and no earlier ones.
        ASSERT_EQ(PLAY_ClearAllBuffer(8), 0);
        // Audio goes through the stream buffer, a key frame takes the
        // whole-packet path; both answer 0.
        EXPECT_EQ(put(8, packet(0x0D, 6), c.code), 0);
        EXPECT_EQ(put(8, packet(0x0E, 6), c.code), 0);
        EXPECT_EQ(PLAY_GetAudioFrameSize(8), c.queued ? 1 : 0);
        EXPECT_EQ(PLAY_GetStreamFrameSize(8), c.queued ? 1 : 0);
    }
}

// Shows which of several codes wins for a packet handed over whole: the media header's if there is
// one, else the code argument for PLAY_PutDecStreamData and the record for
// PLAY_PutDecStreamDataEx. A code above 61440 drops the packet, so the queue length tells which
// one was used.
TEST_F(PlayExports, WholePacketTakesItsCodeFromTheMediaHeaderOrTheRecord)
{
    openPort(9);
    auto headed = packetWithHeader(0x0E, 2);
    EXPECT_EQ(put(9, headed, 70000), 0);  // the header's codec type 2 counts
    EXPECT_EQ(PLAY_GetStreamFrameSize(9), 1);
    auto plain = packet(0x0E, 20);
    // Without a media header the argument 70000 counts, and the packet is dropped.
    EXPECT_EQ(put(9, plain, 70000), 0);
    EXPECT_EQ(PLAY_GetStreamFrameSize(9), 1);
    EXPECT_EQ(PLAY_PutDecStreamDataEx(9, plain.data(), static_cast<int>(plain.size()), 70000, nullptr), 0);
    EXPECT_EQ(PLAY_GetStreamFrameSize(9), 2);  // no record: code 0
    // One above the limit in the record and 0 in the argument: the packet is dropped, so the
    // record is what counts.
    PLAY_STREAM_INFO info{61441, 0, 0, 0};
    EXPECT_EQ(PLAY_PutDecStreamDataEx(9, plain.data(), static_cast<int>(plain.size()), 0, &info), 0);
    EXPECT_EQ(PLAY_GetStreamFrameSize(9), 2);
}

// Here errors do come back, unlike for dropped packets: -1 for unusable arguments, -2 for too many
// bytes in one call, -5 for a packet whose length field is refused.
TEST_F(PlayExports, StreamBufferAnswersReachTheCaller)
{
    openPort(10);
    auto bad = packet(0x0D, 0);
    // Overwrites the length field at byte 4, so an empty packet announces 0x200000 bytes of
    // content.
    playertest::putLe32(bad, 4, 0x200000);
    EXPECT_EQ(put(10, bad), -5);
    auto p = packet(0x0D, 4);
    EXPECT_EQ(PLAY_PutDecStreamData(10, p.data(), -5, 0), -1);
    EXPECT_EQ(PLAY_PutDecStreamData(10, nullptr, 5, 0), -1);
    std::vector<uint8_t> big(0x200001, 0x33);
    EXPECT_EQ(put(10, big), -2);
    // A good packet goes through after all the refusals, so none of them left the stream buffer
    // stuck.
    EXPECT_EQ(put(10, p), 0);
    EXPECT_EQ(PLAY_GetAudioFrameSize(10), 1);
}

TEST_F(PlayExports, InitCountDecidesWhenPlayersGo)
{
    ASSERT_EQ(PLAY_InitLib(0), 0);  // count 2
    ASSERT_EQ(PLAY_InitPlayer(11, window), 0);
    EXPECT_EQ(PLAY_ReleaseLib(), 0);  // count 1: players stay
    // An existing player with nothing queued answers 0 and an empty port -4, which makes this call
    // a cheap test for whether the player is still there.
    EXPECT_EQ(PLAY_GetStreamFrameSize(11), 0);
    EXPECT_EQ(PLAY_ReleaseLib(), 0);  // count 0: all go
    EXPECT_EQ(PLAY_GetStreamFrameSize(11), -4);
    EXPECT_EQ(vidplay::sharedSoundOutput(), nullptr);
}

// Releases without their PLAY_InitLib answer 0 and change nothing: the
// next pairs count from where they would have, so the players stay while
// one PLAY_InitLib is still unmatched, and the shared objects with them.
TEST_F(PlayExports, UnmatchedReleasesChangeNothing)
{
    ASSERT_EQ(PLAY_ReleaseLib(), 0);  // the fixture's: count 0
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(PLAY_ReleaseLib(), 0) << i;
    // The count stops at 0. Had it gone down to -3, the two PLAY_InitLib calls below would only
    // bring it to -1, and the pairs would no longer match.
    EXPECT_EQ(vidplay::library().initCount, 0);
    ASSERT_EQ(PLAY_InitLib(0), 0);  // a program's part that plays
    ASSERT_EQ(PLAY_InitPlayer(15, window), 0);
    ASSERT_EQ(PLAY_InitLib(0), 0);  // another part: a pair of its own
    EXPECT_EQ(PLAY_ReleaseLib(), 0);
    EXPECT_EQ(PLAY_GetStreamFrameSize(15), 0);
    EXPECT_NE(vidplay::sharedSoundOutput(), nullptr);
    EXPECT_NE(vidplay::codecBank(0), nullptr);
    EXPECT_EQ(PLAY_ReleaseLib(), 0);  // the first part's: the last
    EXPECT_EQ(PLAY_GetStreamFrameSize(15), -4);
    EXPECT_EQ(vidplay::library().initCount, 0);
}

TEST_F(PlayExports, ReleasePlayerStopsRunningThreadsAndEmptiesThePort)
{
    // The count covers the whole process, so the test compares it with its value before the port
    // was opened instead of with 0.
    int detached = vidplay::PlayerThreads::DetachedThreads();
    openPort(12);
    EXPECT_EQ(PLAY_ReleasePlayer(12), 0);
    EXPECT_EQ(PLAY_GetStreamFrameSize(12), -4);
    EXPECT_EQ(PLAY_ReleasePlayer(12), 0);  // nothing to do
    // An unchanged count means that the release saw the port's threads end and did not have to
    // leave one behind.
    EXPECT_EQ(vidplay::PlayerThreads::DetachedThreads(), detached);
}

TEST_F(PlayExports, SettingsExportsCheckTheirArguments)
{
    struct Case {
        const char* name;
        std::function<int()> call;
        int expected;
    };
    // Unlike results stored in a table, these calls run one by one in the loop below, so the state
    // checked afterwards is that left by the whole sequence.
    const Case cases[] = {
        {"buffer 0", [] { return PLAY_SetVideoBufferSize(0); }, -1},
        {"buffer 1", [] { return PLAY_SetVideoBufferSize(1); }, 0},
        {"buffer 60", [] { return PLAY_SetVideoBufferSize(60); }, 0},
        {"buffer 61", [] { return PLAY_SetVideoBufferSize(61); }, -1},
        {"YUV callback null", [] { return PLAY_RegYUVDataCallBack(nullptr, 0); }, -1},
        {"draw image callback null", [] { return PLAY_RegDrawImageCallBack(nullptr); }, -1},
        {"decoder quality", [] { return PLAY_SetDecoderQulity(3); }, 0},
        {"decoder param", [] { return PLAY_SetDecoderParam(1, 2, 0x101); }, 0},
        {"vertical blank", [] { return PLAY_WaitForVerticalBlank(0x100); }, 0},
        {"display GUID", [] { return PLAY_SetDisplayGUID(1); }, 0},
        {"display GUID ex", [] { return PLAY_SetDisplayGUIDEx(1, 2); }, 0},
        {"display window ex", [] { return PLAY_SetDisplayWndEx(1, 2); }, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.name;
    vidplay::Library& lib = vidplay::library();
    // The refused 61 came after the accepted 60 and must not have touched it.
    EXPECT_EQ(lib.videoBufferSize, 60);
    // The third argument 0x101 is kept as 1, not as 257.
    EXPECT_EQ(lib.smoothStart, 1);
    EXPECT_EQ(lib.verticalBlankWait.load(), 0);  // low byte of 0x100
}

TEST_F(PlayExports, SpeedLevels)
{
    ASSERT_EQ(PLAY_InitPlayer(13, window), 0);
    struct Case {
        int speed;
        int result;
        int level;
    };
    // Each row starts from the level the row before left. 4 is refused and leaves 3; 0x10002 is
    // cut to its low 16 bits and sets 2; -1 becomes 65535, is refused and leaves 2.
    const Case levels[] = {{0, 0, 0}, {3, 0, 3}, {4, -1, 3}, {0x10002, 0, 2}, {-1, -1, 2}};
    for (const Case& c : levels) {
        EXPECT_EQ(PLAY_SetStreamPlaySpeed(13, c.speed), c.result) << c.speed;
        EXPECT_EQ(PLAY_GetStreamPlaySpeed(13), c.level) << c.speed;
    }
    struct Interval {
        float ms;
        int level;
    };
    // The level does not simply fall as the interval grows: 6 ms gives 3, 50 ms gives 0 and 501 to
    // 2000 ms give -3, but 1040 and 2500 ms give 0. A negative interval gives 0 too, and the
    // export answers 0 for each of them.
    const Interval intervals[] = {{20.0f, 1},   {1040.0f, 0}, {2500.0f, 0},  {-1.0f, 0},
                                  {6.0f, 3},    {14.0f, 2},   {50.0f, 0},    {200.0f, -1},
                                  {500.0f, -2}, {501.0f, -3}, {2000.0f, -3}, {1000.0f, -3}};
    for (const Interval& i : intervals) {
        EXPECT_EQ(PLAY_SetStreamPlaySpeed2(13, i.ms, 0), 0);
        EXPECT_EQ(PLAY_GetStreamPlaySpeed(13), i.level) << i.ms;
    }
}

TEST_F(PlayExports, ServicesWithoutTheirObjects)
{
    ASSERT_EQ(PLAY_InitPlayer(14, window), 0);
    EXPECT_EQ(PLAY_SetPlayLoop(14, 1), 0);
    // Playback commands only set the controller's mode: 0 even before a
    // record file is open; questions to the reader need one.
    EXPECT_EQ(PLAY_StartPlay(14), 0);
    // The player exists but has no record file, so the answer is -2 and not the -4 of an empty
    // port.
    EXPECT_EQ(PLAY_SeekToSecond(14, 3), -2);
    EXPECT_EQ(PLAY_DrawImage(14, 0, 0, nullptr, 0), -1);
}

// Uses no fixture, because the fixture's memory desktop would give the renderer a display. It does
// its own initialisation and release and sets the memory desktop again at the end for the tests
// that follow.
TEST(PlayExportsNoDisplay, WithoutADisplayInitPlayerAnswersMinusTwo)
{
    playertest::useMemoryDesktop();
    ddraw::LayerSettings s = ddraw::GetLayerSettings();
    s.memoryBackend = false;
    ddraw::SetLayerSettings(s);
    const char* display = std::getenv("DISPLAY");
    // A copy, because the pointer from getenv may no longer be valid once unsetenv has run.
    std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    ASSERT_EQ(PLAY_InitLib(0), 0);
    // The window number is not 0, so the -2 comes from the display that cannot be opened, not from
    // the window 0 rule.
    EXPECT_EQ(PLAY_InitPlayer(20, 0x400001), -2);
    EXPECT_EQ(PLAY_GetStreamFrameSize(20), 0);  // the player stays
    EXPECT_EQ(PLAY_ReleaseLib(), 0);
    if (!saved.empty())
        setenv("DISPLAY", saved.c_str(), 1);
    playertest::useMemoryDesktop();
}

}  // namespace
