/*
 * Runs the DirectSound-style interface against a virtual backend, so no sound hardware or real
 * time is involved. For playback, a test writes bytes into a ring buffer through Lock and Unlock,
 * starts it, and pulls output from the backend by hand, which is what moves the play cursor. For
 * capture it pushes bytes in and watches the cursor and the events. The backend has to be in place
 * before the sound or capture object is created, and objects are released before it goes away.
 * Most expected values follow from ring arithmetic on small buffers.
 */
#include "platform/directsound/DirectSound.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/directsound/VirtualBackend.h"

using namespace ds;

namespace {

// One 16-bit channel makes a block of 2 bytes, so the byte rate is twice the sample rate.
// RefusedFormats shows that formats whose fields don't agree are turned down.
WaveFormat mono16(uint32_t rate = 8000)
{
    return {WAVE_FORMAT_PCM, 1, rate, 2 * rate, 2, 16, 0};
}

struct Fixture {
    VirtualBackend backend;
    // Declared after backend and set up before the constructor body, so DirectSoundCreate already
    // finds the virtual backend. It is destroyed only after the destructor body has released both
    // objects.
    ScopedBackend scoped{backend};
    DirectSound* sound = nullptr;
    SoundBuffer* buffer = nullptr;
    WaveFormat format = mono16();

    explicit Fixture(uint32_t bytes = 64, uint32_t flags = DSBCAPS_CTRLVOLUME)
    {
        EXPECT_EQ(DirectSoundCreate(nullptr, &sound), DS_OK);
        BufferDesc desc{sizeof(BufferDesc), flags, bytes, 0, &format};
        EXPECT_EQ(sound->CreateSoundBuffer(&desc, &buffer), DS_OK);
    }
    ~Fixture()
    {
        // The buffer goes before the sound object that created it. The null checks cover a
        // constructor in which a create call failed, since EXPECT does not stop it.
        if (buffer != nullptr)
            buffer->Release();
        if (sound != nullptr)
            sound->Release();
    }
    // Writes bytes at an offset, going round the end of the ring when needed. A failed ASSERT only
    // leaves this helper, and the calling test goes on.
    void fill(uint32_t offset, const std::vector<uint8_t>& bytes)
    {
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        ASSERT_EQ(buffer->Lock(offset, static_cast<uint32_t>(bytes.size()), &p1, &n1, &p2, &n2, 0), DS_OK);
        std::memcpy(p1, bytes.data(), n1);
        // The second part exists only when the region wraps, and it continues n1 bytes into the
        // source.
        if (p2 != nullptr)
            std::memcpy(p2, bytes.data() + n1, n2);
        ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
    }
};

// Counts up from 1 by default, so no byte of a short ramp is zero and sound can be told from
// silence.
std::vector<uint8_t> ramp(size_t n, uint8_t from = 1)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(from + i);
    return v;
}

}  // namespace

TEST(DirectSoundBuffer, LockAtTheWrapGivesTwoParts)
{
    Fixture f;
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // In a ring of 64 bytes, 10 bytes from offset 60 split into 4 up to the end and 6 from the
    // start.
    ASSERT_EQ(f.buffer->Lock(60, 10, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 4u);
    EXPECT_EQ(n2, 6u);
    EXPECT_NE(p2, nullptr);
    f.buffer->Unlock(p1, n1, p2, n2);
    // A second lock before the unlock is refused; bad regions too.
    ASSERT_EQ(f.buffer->Lock(0, 8, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(f.buffer->Lock(0, 8, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDCALL);
    f.buffer->Unlock(p1, n1, p2, n2);
    // Offset 64 is already one past the last byte, and 65 bytes are more than the ring holds.
    EXPECT_EQ(f.buffer->Lock(64, 1, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(f.buffer->Lock(0, 65, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    // With this flag the size of 0 is ignored and the whole ring comes back as one part.
    EXPECT_EQ(f.buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(n1, 64u);
    EXPECT_EQ(n2, 0u);
    f.buffer->Unlock(p1, n1, p2, n2);
}

TEST(DirectSoundBuffer, PlaysLoopingFromThePlayCursor)
{
    Fixture f;
    f.fill(56, ramp(16));  // wraps: 8 bytes at the end, 8 at the start
    EXPECT_EQ(f.backend.OpenOutputs(), 0);
    ASSERT_EQ(f.buffer->SetCurrentPosition(56), DS_OK);
    ASSERT_EQ(f.buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(f.backend.OpenOutputs(), 1);
    EXPECT_EQ(f.backend.Pull(16), ramp(16));
    uint32_t play = 99;
    f.buffer->GetCurrentPosition(&play, nullptr);
    // 56 + 16 is 72, which is 8 in a ring of 64.
    EXPECT_EQ(play, 8u);
    // Round the ring once more: zeros, then the same bytes again.
    std::vector<uint8_t> again = f.backend.Pull(64);
    // The pull starts at offset 8, so 48 bytes pass before offset 56, where the ramp begins again.
    EXPECT_EQ(std::vector<uint8_t>(again.begin() + 48, again.end()), ramp(16));
    // PlayedBytes is a running total, 16 + 64, and does not wrap as the cursor does.
    EXPECT_EQ(f.buffer->PlayedBytes(), 80u);
    f.buffer->Stop();
    // Stopped: the device stays open, paused, and pulls nothing.
    EXPECT_EQ(f.backend.RunningOutputs(), 0);
    EXPECT_EQ(f.backend.OpenOutputs(), 1);
    f.backend.Pull(16);
    EXPECT_EQ(f.buffer->PlayedBytes(), 80u);
}

TEST(DirectSoundBuffer, StopAndPlayAgainKeepOneDevice)
{
    Fixture f;
    f.fill(0, ramp(16));
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(f.buffer->SetCurrentPosition(0), DS_OK);
        ASSERT_EQ(f.buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        EXPECT_EQ(f.backend.RunningOutputs(), 1) << round;
        EXPECT_EQ(f.backend.Pull(16), ramp(16)) << round;
        f.buffer->Stop();
        EXPECT_EQ(f.backend.RunningOutputs(), 0) << round;
    }
    // This counts every output opened so far, so three rounds of Play and Stop must have reused
    // the same one.
    EXPECT_EQ(f.backend.OutputsOpened(), 1);
}

TEST(DirectSoundBuffer, WrittenOnlyBufferPlaysSilencePastTheWrittenEnd)
{
    Fixture f(64, DSBCAPS_CTRLVOLUME | DSBCAPS_PLAYWRITTENONLY);
    f.fill(0, ramp(64));  // the whole ring holds sound, 16 bytes written ahead
    // Lock and Unlock alone don't make bytes playable in this mode; AddWritten says how many
    // count. Here 16 of the 64 do.
    ASSERT_EQ(f.buffer->AddWritten(16), DS_OK);
    ASSERT_EQ(f.buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    std::vector<uint8_t> expected = ramp(16);
    expected.resize(24, 0);
    EXPECT_EQ(f.backend.Pull(24), expected);
    uint32_t play = 99;
    f.buffer->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 16u);  // the cursor waits at the written end
    // The 8 bytes of silence in the pull of 24 are not counted as played.
    EXPECT_EQ(f.buffer->PlayedBytes(), 16u);
    // Added bytes play on from there, round the ring.
    ASSERT_EQ(f.buffer->AddWritten(64), DS_OK);
    // The ring is already fully written ahead, so even one more byte is refused, and the count
    // stays at 64.
    EXPECT_EQ(f.buffer->AddWritten(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(f.buffer->WrittenAhead(), 64u);
    std::vector<uint8_t> round = f.backend.Pull(72);
    // From offset 16 come the values 17 to 64, then 1 to 16 after the wrap. That makes 64 bytes,
    // and the last 8 of the 72 are silence.
    std::vector<uint8_t> wrapped = ramp(48, 17);
    std::vector<uint8_t> start = ramp(16);
    wrapped.insert(wrapped.end(), start.begin(), start.end());
    wrapped.resize(72, 0);
    EXPECT_EQ(round, wrapped);
    // Moving the cursor leaves nothing written ahead.
    ASSERT_EQ(f.buffer->AddWritten(8), DS_OK);
    ASSERT_EQ(f.buffer->SetCurrentPosition(0), DS_OK);
    EXPECT_EQ(f.buffer->WrittenAhead(), 0u);
    EXPECT_EQ(f.backend.Pull(8), std::vector<uint8_t>(8, 0));
    Fixture plain;
    // Without the written-only flag, AddWritten is refused whatever the size.
    EXPECT_EQ(plain.buffer->AddWritten(8), DSERR_INVALIDCALL);
}

TEST(DirectSoundBuffer, PlayedOnceStopsAtTheEnd)
{
    Fixture f(8);
    f.fill(0, ramp(8));
    // Without the looping flag the 8 bytes play once, and the rest of the pull is silence.
    f.buffer->Play(0, 0, 0);
    std::vector<uint8_t> out = f.backend.Pull(12);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0}));
}

TEST(DirectSoundBuffer, VolumeInHundredthsOfADecibel)
{
    Fixture f(8);
    std::vector<uint8_t> pcm = {0x10, 0x27, 0xF0, 0xD8, 0, 0, 0, 0};  // 10000, -10000
    f.fill(0, pcm);
    // The factor is 10 to the power of volume / 2000: -2000 is -20 dB and turns 10000 into 1000,
    // -600 gives about 0.5012 and so 5012. The lowest volume, -10000, is full silence, and values
    // outside -10000 to 0 are refused.
    struct Case {
        long volume;
        int result;
        int16_t first;
    } cases[] = {{0, DS_OK, 10000},  {-2000, DS_OK, 1000},       {-600, DS_OK, 5012},
                 {-10000, DS_OK, 0}, {1, DSERR_INVALIDPARAM, 0}, {-10001, DSERR_INVALIDPARAM, 0}};
    f.buffer->Play(0, 0, DSBPLAY_LOOPING);
    for (const Case& c : cases) {
        EXPECT_EQ(f.buffer->SetVolume(c.volume), c.result) << c.volume;
        if (c.result != DS_OK)
            continue;
        long back = 1;
        EXPECT_EQ(f.buffer->GetVolume(&back), DS_OK);
        EXPECT_EQ(back, c.volume);
        // Each pull is exactly one turn of the 8-byte ring, so every case starts at the first
        // sample again.
        std::vector<uint8_t> out = f.backend.Pull(8);
        EXPECT_EQ(static_cast<int16_t>(out[0] | out[1] << 8), c.first) << c.volume;
        EXPECT_EQ(static_cast<int16_t>(out[2] | out[3] << 8), -c.first) << c.volume;
    }
    Fixture noVolume(8, 0);
    EXPECT_EQ(noVolume.buffer->SetVolume(0), DSERR_INVALIDCALL);
}

TEST(DirectSoundBuffer, RefusedFormats)
{
    VirtualBackend backend;
    ScopedBackend scoped(backend);
    DirectSound* sound = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &sound), DS_OK);
    EXPECT_EQ(sound->SetCooperativeLevel(0, DSSCL_NORMAL), DSERR_INVALIDPARAM);
    EXPECT_EQ(sound->SetCooperativeLevel(1, DSSCL_NORMAL), DS_OK);
    // In order: no channels, 12 bits per sample, two channels with a block size that fits only
    // one, a tag other than PCM, and a sample rate of 0.
    WaveFormat formats[] = {
        {WAVE_FORMAT_PCM, 0, 8000, 0, 0, 16, 0},     {WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 12, 0},
        {WAVE_FORMAT_PCM, 2, 8000, 16000, 2, 16, 0}, {3, 1, 8000, 16000, 2, 16, 0},
        {WAVE_FORMAT_PCM, 1, 0, 0, 2, 16, 0},
    };
    for (const WaveFormat& w : formats) {
        BufferDesc desc{sizeof(BufferDesc), 0, 64, 0, &w};
        SoundBuffer* buffer = nullptr;
        EXPECT_EQ(sound->CreateSoundBuffer(&desc, &buffer), DSERR_INVALIDPARAM);
        EXPECT_EQ(buffer, nullptr);
    }
    sound->Release();
}

TEST(DirectSoundBuffer, NoDeviceNoSound)
{
    VirtualBackend backend;
    backend.SetAvailable(false);
    ScopedBackend scoped(backend);
    // Starts as a non-null value that is never followed, so the check below proves that a failed
    // create writes null.
    DirectSound* sound = reinterpret_cast<DirectSound*>(1);
    EXPECT_EQ(DirectSoundCreate(nullptr, &sound), DSERR_NODRIVER);
    EXPECT_EQ(sound, nullptr);
    DirectSoundCapture* capture = nullptr;
    EXPECT_EQ(DirectSoundCaptureCreate(nullptr, &capture), DSERR_NODRIVER);
}

TEST(DirectSoundEvents, AutoAndManualReset)
{
    Event autoReset(false), manual(true);
    Event* both[2] = {&autoReset, &manual};
    EXPECT_EQ(WaitForEvents(both, 2, 0), -1);
    autoReset.Set();
    // The result is the index of the event that ended the wait, or -1 on timeout. A wait that
    // succeeds also clears an auto-reset event, so the next one finds nothing, while the manual
    // one stays set until Reset.
    EXPECT_EQ(WaitForEvents(both, 2, 0), 0);
    EXPECT_EQ(WaitForEvents(both, 2, 0), -1);
    manual.Set();
    EXPECT_EQ(WaitForEvents(both, 2, 0), 1);
    EXPECT_EQ(WaitForEvents(both, 2, 0), 1);
    manual.Reset();
    std::thread setter([&] { autoReset.Set(); });
    // Works whichever thread is first, because a set event stays set until a wait takes it.
    EXPECT_EQ(WaitForEvents(both, 2, kInfinite), 0);
    setter.join();
}

TEST(DirectSoundCaptureBuffer, NotifiesAtEachFrameEnd)
{
    VirtualBackend backend;
    ScopedBackend scoped(backend);
    DirectSoundCapture* capture = nullptr;
    ASSERT_EQ(DirectSoundCaptureCreate(nullptr, &capture), DS_OK);
    WaveFormat w = mono16();
    CaptureBufferDesc desc{sizeof(CaptureBufferDesc), 0, 40, 0, &w};
    CaptureBuffer* buffer = nullptr;
    ASSERT_EQ(capture->CreateCaptureBuffer(&desc, &buffer), DS_OK);
    Event e0(false), e1(false);
    // The positions are the last bytes of the two 20-byte halves of the ring.
    NotifyPosition positions[2] = {{19, &e0}, {39, &e1}};
    ASSERT_EQ(buffer->SetNotificationPositions(2, positions), DS_OK);
    ASSERT_EQ(buffer->Start(DSCBSTART_LOOPING), DS_OK);
    // The positions can't be changed while the capture is running.
    EXPECT_EQ(buffer->SetNotificationPositions(2, positions), DSERR_INVALIDCALL);
    Event* events[2] = {&e0, &e1};
    // Fills offsets 0 to 18, so the cursor stands at 19 but that byte is not written yet and no
    // event may fire.
    backend.Capture(ramp(19).data(), 19);
    EXPECT_EQ(WaitForEvents(events, 2, 0), -1);
    backend.Capture(ramp(30, 20).data(), 30);  // passes 19 and 39, wraps to 9
    EXPECT_TRUE(e0.IsSet());
    EXPECT_TRUE(e1.IsSet());
    uint32_t pos = 0;
    buffer->GetCurrentPosition(&pos, nullptr);
    EXPECT_EQ(pos, 9u);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    ASSERT_EQ(buffer->Lock(35, 10, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 5u);
    // The byte at offset n holds n + 1 up to the end of the ring, so offset 35 holds 36. Offset 0
    // was overwritten after the wrap and holds 41, the value after 40 at offset 39.
    EXPECT_EQ(static_cast<uint8_t*>(p1)[0], 36);
    EXPECT_EQ(static_cast<uint8_t*>(p2)[0], 41);
    buffer->Unlock(p1, n1, p2, n2);
    buffer->Stop();
    // Stopping a capture closes its device, unlike playback, where the output stays open and
    // paused.
    EXPECT_EQ(backend.OpenCaptures(), 0);
    buffer->Release();
    capture->Release();
}
