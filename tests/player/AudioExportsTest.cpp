// The sound side as the PLAY_ interface reaches it: the codec services, the
// volume, talk handles and the audio port's loop, on the virtual backend;
// and the live port's sound read back through SDL's disk driver.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "platform/directsound/VirtualBackend.h"
#include "player/Library.h"
#include "player/Vidplay.h"
#include "player/audio/G711.h"
#include "player/audio/Talk.h"
#include "tests/player/PlayerTestSupport.h"

namespace {

class AudioExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        playertest::useMemoryDesktop();
        playertest::releaseEverything();
    }
    void TearDown() override { playertest::releaseEverything(); }

    ds::VirtualBackend backend;
    ds::ScopedBackend scoped{backend};
};

std::vector<uint8_t> pcmFrames(size_t bytes)
{
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i)
        v[i] = static_cast<uint8_t>(i * 37 + 11);
    return v;
}

std::vector<uint8_t> alawPacket(const std::vector<uint8_t>& codes)
{
    std::vector<uint8_t> p = playertest::packet(0x0D, static_cast<uint32_t>(32 + codes.size()));
    playertest::putLe32(p, 12, 0x06070809);
    playertest::putLe16(p, 16, 16);
    playertest::putLe16(p, 18, 32);
    playertest::putLe16(p, 20, 3);
    playertest::putLe16(p, 22, 1);
    playertest::putLe16(p, 24, 16);
    playertest::putLe16(p, 26, 0x5555);
    playertest::putLe32(p, 28, 8000);
    playertest::putLe32(p, 32, 16000);
    playertest::putLe32(p, 36, 0x55555555);
    playertest::putLe32(p, 40, 0x0A0B0C0D);
    std::copy(codes.begin(), codes.end(), p.begin() + 44);
    return p;
}

std::mutex g_lock;
std::condition_variable g_arrived;
std::vector<std::vector<uint8_t>> g_packets;

void collect(const unsigned char* data, int size, uint32_t, uint32_t)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_packets.emplace_back(data, data + size);
    g_arrived.notify_all();
}

// Starts and releases the library 300 times, and on until each caller has
// made 100 calls (the callers' threads may start late on a busy machine),
// at most 100,000 times.
template <class Caller, size_t N>
void cycleLibraryBeside(const Caller (&callers)[N], uintptr_t window)
{
    const auto allCalled = [&callers] {
        for (const Caller& c : callers)
            if (c.calls.load() < 100)
                return false;
        return true;
    };
    constexpr int kCycles = 300;
    constexpr int kMostCycles = 100000;
    for (int i = 0; i < kMostCycles && (i < kCycles || !allCalled()); ++i) {
        PLAY_InitLib(window);
        PLAY_ReleaseLib();
    }
}

}  // namespace

TEST_F(AudioExports, CodecServicesReachTheirBanks)
{
    std::vector<uint8_t> pcm = pcmFrames(1280), out(65536);
    EXPECT_EQ(PLAY_AudioEncodeData(pcm.data(), 640, out.data()), -4);
    EXPECT_EQ(PLAY_AudioDecodeDataEx(pcm.data(), 100, out.data(), 3, 0), -4);
    EXPECT_EQ(PLAY_G726AEncodeData(pcm.data(), 640, out.data()), -4);
    ASSERT_EQ(PLAY_InitLib(0), 0);
    struct Case {
        const char* what;
        int (*call)(const unsigned char*, int, unsigned char*);
        int length;
        int produced;
    } cases[] = {
        {"G.722 encode", PLAY_AudioEncodeData, 640, 120},
        {"G.722 decode", PLAY_AudioDecodeData, 120, 640},
        {"G.726 encode", PLAY_G726AEncodeData, 1280, 384},
        {"G.726 decode", PLAY_G726ADecodeData, 384, 1280},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(pcm.data(), c.length, out.data()), c.produced) << c.what;
    EXPECT_EQ(PLAY_AudioEncodeDataEx(pcm.data(), 640, out.data(), 3, 16000), 320);
    EXPECT_EQ(PLAY_AudioEncodeDataEx(pcm.data(), 640, out.data(), 0x10007, 16000), 320);
    EXPECT_EQ(PLAY_AudioEncodeDataEx(pcm.data(), 640, out.data(), 5, 16000), 0);
    EXPECT_EQ(PLAY_AudioEncodeDataEx(pcm.data(), 640, out.data(), 8, 16000), 0);
    // Head-less input is G.722 whatever the type; inside a packet it is A-law.
    EXPECT_EQ(PLAY_AudioDecodeDataEx(pcm.data(), 300, out.data(), 3, 0), 1600);
    std::vector<uint8_t> packet = alawPacket(std::vector<uint8_t>(300, 0xD5));
    EXPECT_EQ(PLAY_AudioDecodeDataEx(packet.data(), static_cast<int>(packet.size()), out.data(), 3, 0), 600);
    EXPECT_EQ(PLAY_AudioDecodeData(pcm.data(), 12, out.data()), 0);
}

// Two threads decode through banks 1 and 2 while a third starts and
// releases the library over and over: a call that meets the last release
// finishes on its bank or answers -4; none reads a bank that went.
TEST_F(AudioExports, CodecCallsBesideTheLastReleaseFinishOrAnswerNoBank)
{
    const std::vector<uint8_t> input = pcmFrames(384);
    struct Caller {
        int (*call)(const unsigned char*, int, unsigned char*);
        int length;
        int produced;
        std::atomic<int> calls{0};
        std::string others;  // results neither `produced` nor -4
    } callers[] = {{PLAY_AudioDecodeData, 120, 640, {0}, ""}, {PLAY_G726ADecodeData, 384, 1280, {0}, ""}};
    std::atomic<bool> cycling{true};
    std::vector<std::thread> threads;
    for (Caller& c : callers)
        threads.emplace_back([&c, &input, &cycling] {
            std::vector<uint8_t> out(65536);
            constexpr int kCallBound = 10000000;
            while (cycling.load() && c.calls.load() < kCallBound) {
                const int result = c.call(input.data(), c.length, out.data());
                if (result != c.produced && result != -4 && c.others.size() < 200)
                    c.others += std::to_string(result) + " ";
                ++c.calls;
            }
        });
    cycleLibraryBeside(callers, 0);
    cycling = false;
    for (std::thread& t : threads)
        t.join();
    for (const Caller& c : callers) {
        EXPECT_EQ(c.others, "") << c.calls.load() << " calls";
        EXPECT_GT(c.calls.load(), 0);
    }
}

// The sound exports take the library's output as the codec calls take
// their bank: one that runs beside the last release finishes on the output
// it took or answers as for no library (-1 for the volume, 0 for the audio
// port), never on a freed one.
TEST_F(AudioExports, SoundCallsBesideTheLastReleaseFinishOrAnswerNoOutput)
{
    struct Caller {
        int (*call)();
        int allowed[2];
        std::atomic<int> calls{0};
        std::string others;  // results not allowed
    } callers[] = {
        {[] { return PLAY_SetVolume(5, -600); }, {0, -1}, {0}, ""},
        {[] {
             int volume = 0;
             return PLAY_GetVolume(5, &volume);
         },
         {0, -1},
         {0},
         ""},
        {[] {
             static thread_local int flip = 0;
             flip ^= 1;
             return PLAY_SetAudio(5 + flip, 1);
         },
         {0, 0},
         {0},
         ""},
    };
    std::atomic<bool> cycling{true};
    std::vector<std::thread> threads;
    for (Caller& c : callers)
        threads.emplace_back([&c, &cycling] {
            constexpr int kCallBound = 10000000;
            while (cycling.load() && c.calls.load() < kCallBound) {
                const int result = c.call();
                if (result != c.allowed[0] && result != c.allowed[1] && c.others.size() < 200)
                    c.others += std::to_string(result) + " ";
                ++c.calls;
            }
        });
    cycleLibraryBeside(callers, 1);
    cycling = false;
    for (std::thread& t : threads)
        t.join();
    for (const Caller& c : callers) {
        EXPECT_EQ(c.others, "") << c.calls.load() << " calls";
        EXPECT_GT(c.calls.load(), 0);
    }
}

TEST_F(AudioExports, VolumeReachesTheLibrarysSoundOutput)
{
    ASSERT_EQ(PLAY_InitLib(1), 0);
    int volume = 1;
    EXPECT_EQ(PLAY_GetVolume(3, &volume), 0);
    EXPECT_EQ(volume, 0);
    EXPECT_EQ(PLAY_SetVolume(3, -10000), 0);
    EXPECT_EQ(PLAY_SetVolume(3, 1), -1);
    EXPECT_EQ(PLAY_GetVolume(3, &volume), 0);
    EXPECT_EQ(volume, -10000);
    EXPECT_EQ(PLAY_GetVolume(3, nullptr), -1);
}

TEST_F(AudioExports, TheAudioPortPlaysItsPackets)
{
    ASSERT_EQ(PLAY_InitLib(1), 0);
    ddraw::RECT r{0, 0, 352, 288};
    ddraw::HWND window = ddraw::MemoryCreateWindow(r);
    ASSERT_EQ(PLAY_InitPlayer(20, window), 0);
    ASSERT_EQ(PLAY_OpenStream(20), 0);
    ASSERT_EQ(PLAY_SetAudio(20, 1), 0);
    std::vector<uint8_t> expected;
    for (int i = 0; i < 6; ++i) {
        std::vector<uint8_t> codes(320);
        for (size_t k = 0; k < codes.size(); ++k)
            codes[k] = static_cast<uint8_t>(0x80 + (i * 5 + k) % 100);
        std::vector<uint8_t> pcm(640);
        vidplay::G711DecodeAlaw(codes.data(), 320, pcm.data());
        expected.insert(expected.end(), pcm.begin(), pcm.end());
        std::vector<uint8_t> p = alawPacket(codes);
        ASSERT_EQ(PLAY_PutDecStreamData(20, p.data(), static_cast<int>(p.size()), 0), 0);
    }
    // The sixth packet's 640 bytes of PCM start the output.
    ASSERT_TRUE(backend.WaitForOutputs(1, 10000));
    EXPECT_EQ(backend.Pull(3840), expected);
    // No more packets: from the 26th empty step (one each 40 ms) the output
    // is stopped.
    EXPECT_TRUE(backend.WaitForOutputs(0, 10000, true));
    EXPECT_EQ(PLAY_GetAudioFrameSize(20), 0);
}

TEST_F(AudioExports, OtherPortsPacketsAreDrainedUnheard)
{
    ASSERT_EQ(PLAY_InitLib(1), 0);
    ddraw::RECT r{0, 0, 352, 288};
    ddraw::HWND window = ddraw::MemoryCreateWindow(r);
    ASSERT_EQ(PLAY_InitPlayer(21, window), 0);
    ASSERT_EQ(PLAY_InitPlayer(22, window), 0);
    ASSERT_EQ(PLAY_OpenStream(21), 0);
    ASSERT_EQ(PLAY_OpenStream(22), 0);
    ASSERT_EQ(PLAY_SetAudio(22, 1), 0);
    std::vector<uint8_t> p = alawPacket(std::vector<uint8_t>(320, 0x99));
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(PLAY_PutDecStreamData(21, p.data(), static_cast<int>(p.size()), 0), 0);
    // Port 22's packets follow port 21's in time; only they reach the output.
    std::vector<uint8_t> q = alawPacket(std::vector<uint8_t>(320, 0xAA));
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(PLAY_PutDecStreamData(22, q.data(), static_cast<int>(q.size()), 0), 0);
    ASSERT_TRUE(backend.WaitForOutputs(1, 10000));
    std::vector<uint8_t> pcm(640);
    vidplay::G711DecodeAlaw(q.data() + 44, 320, pcm.data());
    std::vector<uint8_t> played = backend.Pull(3840);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(std::vector<uint8_t>(played.begin() + 640 * i, played.begin() + 640 * (i + 1)), pcm);
}

TEST_F(AudioExports, TalkHandlesAndPackets)
{
    ASSERT_EQ(PLAY_InitLib(0), 0);
    EXPECT_EQ(PLAY_InitTalk(1, nullptr), -1);
    PLAY_TALK talk = nullptr;
    ASSERT_EQ(PLAY_InitTalk(1, &talk), 0);
    ASSERT_NE(talk, nullptr);
    EXPECT_EQ(PLAY_TKRegCaptureDataCB(talk, collect, 1, 2), 0);
    vidplay::TalkCaptureFormat format{3, 1, 8000, 16000, 2, 16, 0};
    ASSERT_EQ(PLAY_StartTalk(talk, nullptr, &format), 0);
    std::vector<uint8_t> frame = pcmFrames(640);
    backend.Capture(frame.data(), 640);
    {
        std::unique_lock<std::mutex> lock(g_lock);
        ASSERT_TRUE(g_arrived.wait_for(lock, std::chrono::seconds(10), [] { return !g_packets.empty(); }));
        EXPECT_EQ(g_packets[0].size(), 364u);
    }
    EXPECT_EQ(PLAY_TKSetVolume(talk, -600), 0);
    int volume = 0;
    EXPECT_EQ(PLAY_TKGetVolume(talk, &volume), 0);
    EXPECT_EQ(volume, -600);
    uint16_t raw = 6;
    ASSERT_EQ(PLAY_StartTalk(talk, &raw, nullptr), 0);
    EXPECT_EQ(PLAY_TKSendToPCData(talk, frame.data(), 640), 0);
    EXPECT_EQ(PLAY_StopTalk(talk), 0);
    EXPECT_EQ(PLAY_ReleaseTalk(talk), 0);

    // A handle that is not a live talk object is refused by every export.
    PLAY_TALK stale = talk, unknown = reinterpret_cast<PLAY_TALK>(0x1234);
    for (PLAY_TALK h : {stale, unknown, static_cast<PLAY_TALK>(nullptr)}) {
        EXPECT_EQ(PLAY_ReleaseTalk(h), -1);
        EXPECT_EQ(PLAY_StopTalk(h), -1);
        EXPECT_EQ(PLAY_StartTalk(h, &raw, nullptr), -1);
        EXPECT_EQ(PLAY_TKRegCaptureDataCB(h, collect, 0, 0), -1);
        EXPECT_EQ(PLAY_TKSendToPCData(h, frame.data(), 640), -1);
        EXPECT_EQ(PLAY_TKSetVolume(h, 0), -1);
        EXPECT_EQ(PLAY_TKGetVolume(h, &volume), -1);
    }
}

TEST_F(AudioExports, TalkWithoutACaptureDeviceStillGivesAHandle)
{
    backend.SetCaptureDevice(false);
    PLAY_TALK talk = nullptr;
    ASSERT_EQ(PLAY_InitTalk(1, &talk), 0);
    ASSERT_NE(talk, nullptr);
    vidplay::TalkCaptureFormat format{3, 1, 8000, 16000, 2, 16, 0};
    EXPECT_EQ(PLAY_StartTalk(talk, nullptr, &format), -1);
    EXPECT_EQ(PLAY_TKSetVolume(talk, 0), -1);
    EXPECT_EQ(PLAY_ReleaseTalk(talk), 0);
}

namespace {

// A-law to linear (G.711's table, written out here apart from the
// library's codec).
int16_t alawSample(uint8_t code)
{
    const int a = code ^ 0x55;
    const int segment = (a & 0x70) >> 4;
    int magnitude = ((a & 0x0F) << 4) + (segment == 0 ? 8 : 0x108);
    if (segment > 1)
        magnitude <<= segment - 1;
    return static_cast<int16_t>((a & 0x80) != 0 ? magnitude : -magnitude);
}

uint64_t fileSize(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Waits until the file holds at least `bytes`, woken by each write to it,
// for at most `limit`; returns its size then.
uint64_t waitForFileSize(const std::string& path, uint64_t bytes, std::chrono::milliseconds limit)
{
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0)
        return fileSize(path);
    inotify_add_watch(watch, path.c_str(), IN_MODIFY);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const uint64_t size = fileSize(path);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (size >= bytes || left.count() <= 0) {
            close(watch);
            return size;
        }
        pollfd p{watch, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) > 0) {
            char events[4096];
            while (read(watch, events, sizeof events) > 0) {
            }
        }
    }
}

// The live port's sound as SDL's disk driver writes it, in real time.
class SoundReadBack : public ::testing::Test {
protected:
    void SetUp() override
    {
        playertest::useMemoryDesktop();
        playertest::releaseEverything();
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    }
    void TearDown() override
    {
        playertest::releaseEverything();
        std::remove(file.c_str());
    }

    const std::string file =
        std::string(::testing::TempDir()) + "vidplay_sound_read_back_" + std::to_string(getpid());
};

}  // namespace

// A G.711 stream in 40 ms packets: on time past the ring's 4 s, a 1.5 s
// stall, two bursts of 10 packets at the real-time average, and the end.
// Every sample comes out once, in order and exact; the rest is silence: no
// sound from before a stall or the end is played again, no burst loses
// its last packets.
TEST_F(SoundReadBack, EverySamplePlaysOnceAndTheRestIsSilence)
{
    ASSERT_EQ(PLAY_InitLib(1), 0);
    ddraw::RECT r{0, 0, 352, 288};
    const int port = 23;
    ASSERT_EQ(PLAY_InitPlayer(port, ddraw::MemoryCreateWindow(r)), 0);
    ASSERT_EQ(PLAY_OpenStream(port), 0);
    ASSERT_EQ(PLAY_SetAudio(port, 1), 0);
    // Longer than the ring's lead, also where a loaded machine lets the
    // driver play late and the lead grows.
    constexpr int kStallMs = 1500;
    // When each packet is fed, in ms from the start.
    std::vector<int> schedule;
    for (int i = 0; i < 110; ++i)
        schedule.push_back(40 * i);
    for (int burst = 0; burst < 2; ++burst)
        schedule.insert(schedule.end(), 10, 40 * 110 + kStallMs + 400 * burst);
    std::vector<int16_t> reference;
    uint32_t seed = 12345;
    const auto start = std::chrono::steady_clock::now();
    for (int at : schedule) {
        std::vector<uint8_t> codes(320);
        for (uint8_t& code : codes) {
            seed = seed * 1103515245u + 12345u;
            code = static_cast<uint8_t>(seed >> 16);
            reference.push_back(alawSample(code));
        }
        // The feed's own pace, as a live source gives it.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(at));
        const std::vector<uint8_t> p = alawPacket(codes);
        ASSERT_EQ(PLAY_PutDecStreamData(port, p.data(), static_cast<int>(p.size()), 0), 0);
    }
    // What is still to play after the last packet (at most about 1 s), and
    // 1.5 s after it, where old sound would come again: 2.5 s of file.
    const uint64_t wanted = fileSize(file) + 2 * 8000 * 2500 / 1000;
    ASSERT_GE(waitForFileSize(file, wanted, std::chrono::seconds(30)), wanted);
    ASSERT_EQ(PLAY_ReleaseLib(), 0);

    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> sound;  // A-law decodes no sample to 0
    size_t longestSilence = 0, silence = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto sample =
            static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
        if (sample != 0) {
            if (!sound.empty())
                longestSilence = std::max(longestSilence, silence);
            silence = 0;
            sound.push_back(sample);
        } else {
            ++silence;
        }
    }
    size_t same = 0;
    while (same < sound.size() && same < reference.size() && sound[same] == reference[same])
        ++same;
    EXPECT_EQ(same, reference.size()) << "samples played " << sound.size() << ", first wrong at " << same;
    EXPECT_EQ(sound.size(), reference.size());
    // The stall ran the ring dry: it played silence, not old sound. (How
    // much silence depends on how late a loaded machine lets the driver
    // play, which adds to the lead the ring held when the feed stopped.)
    EXPECT_GT(longestSilence, 0u);
}
