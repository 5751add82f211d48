// The sound exports: the audio port, the volume, the codec services, talk,
// the AAC front end and the voice kit. Until the sound output, the codec
// banks and talk join the library, they answer as without their objects.
#include "player/Library.h"
#include "player/Vidplay.h"

using vidplay::library;

namespace {

constexpr int kNoBank = -4;
constexpr int kNoObject = -1;

int bankService(int bank) {
    if (!library().codecBanks[bank])
        return kNoBank;
    return kNoObject;
}

}  // namespace

int PLAY_SetAudio(int port, int on) {
    int index = vidplay::portIndex(port);
    if (index < 0)
        return vidplay::kBadPort;
    vidplay::Library& lib = library();
    uint8_t flag = static_cast<uint8_t>(on);
    if (flag != lib.audioOn.load() || (on != 0 && index != lib.audioPort.load())) {
        if (lib.soundOutput)
            vidplay::audio::stopSound(*lib.soundOutput);
        lib.audioOn = flag;
        lib.audioPort = static_cast<uint16_t>(index);
    }
    return 0;
}

int PLAY_SetVolume(int port, int volume) {
    if (vidplay::portIndex(port) < 0)
        return vidplay::kBadPort;
    vidplay::Library& lib = library();
    if (!lib.soundOutput)
        return -1;
    return vidplay::audio::setSoundVolume(*lib.soundOutput, volume);
}

int PLAY_GetVolume(int port, int* volume) {
    if (vidplay::portIndex(port) < 0 || volume == nullptr)
        return vidplay::kBadPort;
    vidplay::Library& lib = library();
    if (!lib.soundOutput)
        return -1;
    return vidplay::audio::getSoundVolume(*lib.soundOutput, volume);
}

int PLAY_AudioDecodeData(const unsigned char*, int, unsigned char*) {
    return bankService(0);
}
int PLAY_AudioEncodeData(const unsigned char*, int, unsigned char*) {
    return bankService(0);
}
int PLAY_G726ADecodeData(const unsigned char*, int, unsigned char*) {
    return bankService(1);
}
int PLAY_G726AEncodeData(const unsigned char*, int, unsigned char*) {
    return bankService(1);
}
int PLAY_AudioDecodeDataEx(const unsigned char*, int, unsigned char*, int, int) {
    return bankService(2);
}
int PLAY_AudioEncodeDataEx(const unsigned char*, int, unsigned char*, int, int) {
    return bankService(2);
}

int PLAY_InitTalk(PLAY_HWND, PLAY_TALK* handle) {
    if (handle != nullptr)
        *handle = nullptr;
    return kNoObject;
}
int PLAY_TKRegCaptureDataCB(PLAY_TALK, PLAY_TalkCaptureCallBack, uint32_t, uint32_t) {
    return kNoObject;
}
int PLAY_StartTalk(PLAY_TALK, const uint16_t*, const void*) {
    return kNoObject;
}
int PLAY_StopTalk(PLAY_TALK) {
    return kNoObject;
}
int PLAY_ReleaseTalk(PLAY_TALK) {
    return kNoObject;
}
int PLAY_TKSendToPCData(PLAY_TALK, const unsigned char*, int) {
    return kNoObject;
}
int PLAY_TKSetVolume(PLAY_TALK, int) {
    return kNoObject;
}
int PLAY_TKGetVolume(PLAY_TALK, int*) {
    return kNoObject;
}

int MainDecoder(const uint8_t*, uint8_t*, int, int* leftInWindow) {
    if (leftInWindow != nullptr)
        *leftInWindow = 0;
    return 0;  // no output written
}
void* FaacDecOpen(void) {
    return nullptr;
}
long FaacDecInit(void*, uint8_t*, uint32_t, uint32_t*, uint8_t*) {
    return -1;
}
void* FaacDecDecode(void*, FaacFrameInfo*, uint8_t*, uint32_t) {
    return nullptr;
}
void FaacDecPostSeekReset(void*, long) {}
void FaacDecClose(void*) {}

int VK_VOICE_GetVersion(char*) {
    return -1;
}
int VK_VOICE_EncReset(void*, int) {
    return -1;
}
int VK_VOICE_DecReset(void*, int) {
    return -1;
}
int VK_VOICE_EncodeFrame(void*, const int16_t*, int16_t*, int) {
    return -1;
}
int VK_VOICE_DecodeFrame(void*, const int16_t*, int16_t*, int16_t*) {
    return -1;
}
int VK_VOICE_TransCodeReset(void*, int) {
    return -1;
}
int VK_VOICE_TransCodeFrame(void*, int16_t*) {
    return -1;
}
