// The sound exports: the audio port, the volume, the codec services and
// talk. The AAC front end and the voice kit are exported from their own
// files (player/audio/AacFrontEnd.cpp, platform/voicekit/VoiceKit.cpp).
#include <memory>
#include <new>

#include "player/Library.h"
#include "player/Vidplay.h"
#include "player/audio/AudioCodecBank.h"
#include "player/audio/Talk.h"

using vidplay::library;

namespace {

// The talk object's way to the banks: 1, 2 and 3 as the exports name them.
vidplay::SharedCodecBank talkBank(int index)
{
    // codecBank counts from 0, so 1 here is the bank PLAY_AudioDecodeData uses. Any other number
    // gives a null bank.
    return index >= 1 && index <= 3 ? vidplay::codecBank(index - 1) : nullptr;
}

// Runs code(bank, &produced) on bank `index`, inside a LibraryCall: the
// produced length; 0 when the bank refused or failed. The output must hold
// what the input codes to. The call holds the bank to its end, so a last
// PLAY_ReleaseLib beside it lets the bank go only after it; a call that
// comes after that release finds none.
template <class Code>
int withBank(int index, Code code)
{
    // Declared before the bank pointer and so destroyed after it: the bank reference is dropped
    // while the library call is still open.
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    const vidplay::SharedCodecBank b = vidplay::codecBank(index);
    if (!b)
        return vidplay::kNoCodecBank;
    int produced = 0;
    try {
        // A nonzero result discards whatever length was reported. Callers cannot tell a refusal or
        // an exception from a success that made nothing, since all of them give 0.
        if (code(*b, &produced) != 0)
            return 0;
    } catch (...) {
        return 0;
    }
    return produced;
}

// The record is taken by value so that the codec calls can be given a pointer to a private copy.
// The bound is worked out inside the lambda, thus only once the library and the bank are known to
// be there.
int decodeWith(int index, const unsigned char* input, int length, unsigned char* output,
               vidplay::AudioTypeRecord record)
{
    return withBank(index, [&](vidplay::AudioCodecBank& b, int* produced) {
        // The limit follows from the input and its type, because the exports take no output size.
        // The caller's buffer must hold that much.
        int cap = vidplay::AudioCodecBank::DecodedBound(input, length, &record);
        return b.Decode(input, length, output, produced, &record, cap);
    });
}

int encodeWith(int index, const unsigned char* input, int length, unsigned char* output,
               vidplay::AudioTypeRecord record)
{
    return withBank(index, [&](vidplay::AudioCodecBank& b, int* produced) {
        // Unlike the decode bound, this one depends on the input length alone, not on the type.
        int cap = vidplay::AudioCodecBank::EncodeBound(length);
        return b.Encode(input, length, output, produced, record, cap);
    });
}

// The handle is a key for the lookup and is not dereferenced. The returned reference keeps the
// object alive until the calling export ends, even if PLAY_ReleaseTalk runs beside it.
std::shared_ptr<vidplay::Talk> talkOf(PLAY_TALK handle)
{
    return vidplay::FindTalk(reinterpret_cast<uintptr_t>(handle));
}

}  // namespace

int PLAY_SetAudio(int port, int on)
{
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    int index = vidplay::portIndex(port);
    if (index < 0)
        return vidplay::kBadPort;
    vidplay::Library& lib = library();
    uint8_t flag = static_cast<uint8_t>(on);
    // Acts only on a real change: repeating "on" for the port already playing does not interrupt
    // its sound. "On" for another port stops the output and moves to that port. "Off" while sound
    // is on stops it whichever valid port is named, as the flag alone differs.
    if (flag != lib.audioOn.load() || (on != 0 && index != lib.audioPort.load())) {
        if (const vidplay::SharedSoundOutput output = vidplay::sharedSoundOutput())
            vidplay::audio::stopSound(*output);
        // Stored even when there is no sound output, so the choice of port is kept and the call
        // still answers 0.
        lib.audioOn = flag;
        lib.audioPort = static_cast<uint16_t>(index);
    }
    return 0;
}

int PLAY_SetVolume(int port, int volume)
{
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    // The port is only checked for validity. The volume belongs to the one output shared by the
    // library, so setting it through one port changes it for the others too.
    if (vidplay::portIndex(port) < 0)
        return vidplay::kBadPort;
    // The output taken here stays whole to the call's end, also beside the
    // last release.
    const vidplay::SharedSoundOutput output = vidplay::sharedSoundOutput();
    if (!output)
        return vidplay::kNoSoundOutput;
    return vidplay::audio::setSoundVolume(*output, volume);
}

int PLAY_GetVolume(int port, int* volume)
{
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    // A null volume pointer gets the same answer as a bad port.
    if (vidplay::portIndex(port) < 0 || volume == nullptr)
        return vidplay::kBadPort;
    const vidplay::SharedSoundOutput output = vidplay::sharedSoundOutput();
    if (!output)
        return vidplay::kNoSoundOutput;
    return vidplay::audio::getSoundVolume(*output, volume);
}

int PLAY_AudioDecodeData(const unsigned char* input, int length, unsigned char* output)
{
    // Each encode and decode pair keeps to its own bank: 0 here, 1 for the G726A pair, 2 for the
    // Ex pair. Talk reaches the same three banks through talkBank.
    return decodeWith(0, input, length, output, {2, 0});
}
int PLAY_AudioEncodeData(const unsigned char* input, int length, unsigned char* output)
{
    return encodeWith(0, input, length, output, {2, 16000});
}
int PLAY_G726ADecodeData(const unsigned char* input, int length, unsigned char* output)
{
    return decodeWith(1, input, length, output, {1280, 0});
}
int PLAY_G726AEncodeData(const unsigned char* input, int length, unsigned char* output)
{
    return encodeWith(1, input, length, output, {1280, 16000});
}
// The unnamed last parameter is ignored; it keeps the argument list parallel to the encoder's.
int PLAY_AudioDecodeDataEx(const unsigned char* input, int length, unsigned char* output, int type, int)
{
    return decodeWith(2, input, length, output, {type, 0});
}
int PLAY_AudioEncodeDataEx(const unsigned char* input, int length, unsigned char* output, int type, int param)
{
    // Only the low 16 bits of the type count when encoding, so 0x10002 means 2, whereas decoding
    // passes the type whole. param takes the place of the 16000 that the fixed-type encoders pass.
    return encodeWith(2, input, length, output, {type & 0xFFFF, param});
}

int PLAY_InitTalk(PLAY_HWND window, PLAY_TALK* handle)
{
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    // Tested before the handle is cleared. From then on a failure leaves the caller with a null
    // handle, but after a kLibraryEnded answer the handle is as the caller left it.
    if (handle == nullptr)
        return vidplay::kNoObject;
    *handle = nullptr;
    // Talk gets the lookup function instead of the banks themselves. The object is registered only
    // after Open has returned, so no other call can find it by handle before then.
    std::shared_ptr<vidplay::Talk> talk(new (std::nothrow) vidplay::Talk(talkBank));
    if (!talk)
        return vidplay::kNoObject;
    // Without a capture device the object stays, empty: start answers -1.
    talk->Open(window);
    *handle = reinterpret_cast<PLAY_TALK>(vidplay::RegisterTalk(std::move(talk)));
    return 0;
}
int PLAY_TKRegCaptureDataCB(PLAY_TALK handle, PLAY_TalkCaptureCallBack callback, uint32_t value1,
                            uint32_t value2)
{
    // The talk exports below share this course, PLAY_ReleaseTalk apart: enter the library, look
    // the handle up, then pass on the object's own answer. A handle that finds nothing gives
    // kNoObject.
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    std::shared_ptr<vidplay::Talk> talk = talkOf(handle);
    return talk ? talk->SetCallback(callback, value1, value2) : vidplay::kNoObject;
}
int PLAY_StartTalk(PLAY_TALK handle, const uint16_t* decodeType, const void* captureFormat)
{
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    std::shared_ptr<vidplay::Talk> talk = talkOf(handle);
    // captureFormat arrives untyped and is cast unchecked, so a caller that passes one must point
    // it at the layout of TalkCaptureFormat.
    return talk ? talk->Start(decodeType, static_cast<const vidplay::TalkCaptureFormat*>(captureFormat))
                : vidplay::kNoObject;
}
int PLAY_StopTalk(PLAY_TALK handle)
{
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    std::shared_ptr<vidplay::Talk> talk = talkOf(handle);
    return talk ? talk->Stop() : vidplay::kNoObject;
}
int PLAY_ReleaseTalk(PLAY_TALK handle)
{
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    // Works on the registration and takes no reference of its own. A call on another thread that
    // has already looked the handle up still holds the object and can finish with it.
    return vidplay::UnregisterTalk(reinterpret_cast<uintptr_t>(handle)) ? 0 : vidplay::kNoObject;
}
int PLAY_TKSendToPCData(PLAY_TALK handle, const unsigned char* data, int length)
{
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    std::shared_ptr<vidplay::Talk> talk = talkOf(handle);
    return talk ? talk->Play(data, length) : vidplay::kNoObject;
}
int PLAY_TKSetVolume(PLAY_TALK handle, int volume)
{
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    std::shared_ptr<vidplay::Talk> talk = talkOf(handle);
    // Goes to this talk object, not to the library's shared output that PLAY_SetVolume adjusts.
    return talk ? talk->SetVolume(volume) : vidplay::kNoObject;
}
int PLAY_TKGetVolume(PLAY_TALK handle, int* volume)
{
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    std::shared_ptr<vidplay::Talk> talk = talkOf(handle);
    return talk ? talk->GetVolume(volume) : vidplay::kNoObject;
}
