// libvidplay.so lists its 90 exports in the dynamic symbol table and nothing
// else: no helper of the library and no C++ standard library symbol.
#include <cstdio>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

// The last four are mangled C++ names, spelled as nm prints them without demangling. The parameter
// types are part of such a name, so changing one in the library changes the entry needed here. A
// new export needs an entry here and a higher count in the test.
const char* const kExports[] = {
    "PLAY_InitLib",
    "PLAY_ReleaseLib",
    "PLAY_SetDecoderQulity",
    "PLAY_SetDecoderParam",
    "PLAY_SetVideoBufferSize",
    "PLAY_WaitForVerticalBlank",
    "PLAY_RegYUVDataCallBack",
    "PLAY_RegDrawImageCallBack",
    "PLAY_SetDisplayGUID",
    "PLAY_SetDisplayGUIDEx",
    "PLAY_SetDisplayWndEx",
    "PLAY_SetAudio",
    "PLAY_SetVolume",
    "PLAY_GetVolume",
    "PLAY_InitPlayer",
    "PLAY_InitPlayer2",
    "PLAY_ReleasePlayer",
    "PLAY_SelectH264",
    "PLAY_SetDisplayhWnd",
    "PLAY_SetPartDisplay",
    "PLAY_UpDateImage",
    "PLAY_UpdateBounds",
    "PLAY_ClearImage",
    "PLAY_CaptureOnePicture",
    "PLAY_OpenStream",
    "PLAY_PutDecStreamData",
    "PLAY_PutDecStreamDataEx",
    "PLAY_StopStream",
    "PLAY_CloseStream",
    "PLAY_ClearAllBuffer",
    "PLAY_ClearVideoBuffer",
    "PLAY_ClearAudioBuffer",
    "PLAY_GetStreamFrameSize",
    "PLAY_GetAudioFrameSize",
    "PLAY_SetStreamPlaySpeed",
    "PLAY_SetStreamPlaySpeed2",
    "PLAY_GetStreamPlaySpeed",
    "PLAY_OpenStreamFileM",
    "PLAY_StartPlay",
    "PLAY_StopPlay",
    "PLAY_PausePlay",
    "PLAY_ResumePlay",
    "PLAY_FastPlayGo",
    "PLAY_FastPlayBack",
    "PLAY_FramePlayGO",
    "PLAY_FramePlayBack",
    "PLAY_SetPlayPosition",
    "PLAY_GetPlayPosition",
    "PLAY_SeekToSecond",
    "PLAY_SetPlayLoop",
    "PLAY_GetStreamFileInfo",
    "PLAY_RegPlayStatusMsg",
    "PLAY_DrawImage",
    "PLAY_DrawText",
    "PLAY_SetDrawPen",
    "PLAY_DrawLine",
    "PLAY_DrawRect",
    "PLAY_ClearDraw",
    "PLAY_RegCBOnDraw",
    "PLAY_AudioDecodeData",
    "PLAY_AudioEncodeData",
    "PLAY_G726ADecodeData",
    "PLAY_G726AEncodeData",
    "PLAY_AudioDecodeDataEx",
    "PLAY_AudioEncodeDataEx",
    "PLAY_InitTalk",
    "PLAY_TKRegCaptureDataCB",
    "PLAY_StartTalk",
    "PLAY_StopTalk",
    "PLAY_ReleaseTalk",
    "PLAY_TKSendToPCData",
    "PLAY_TKSetVolume",
    "PLAY_TKGetVolume",
    "MainDecoder",
    "FaacDecOpen",
    "FaacDecInit",
    "FaacDecDecode",
    "FaacDecPostSeekReset",
    "FaacDecClose",
    "VK_VOICE_GetVersion",
    "VK_VOICE_EncReset",
    "VK_VOICE_DecReset",
    "VK_VOICE_EncodeFrame",
    "VK_VOICE_DecodeFrame",
    "VK_VOICE_TransCodeReset",
    "VK_VOICE_TransCodeFrame",
    "_Z18VK_InitDeinterlacePPv20hiDEINTERLACE_PARA_S",
    "_Z14VK_DeinterlacePv21hiDEINTERLACE_FRAME_SPhS1_S1_12hiPIC_TYPE_E",
    "_Z21VK_ReleaseDeinterlacePv",
    "_Z13VK_GetVersionPPKc",
};

// Runs nm on the library and keeps what follows the last space of a line: "0000000000001139 T
// PLAY_InitLib" gives "PLAY_InitLib". If the pipe cannot be opened or nm prints no symbols, the
// set is empty, and the test then reports the expected names as not exported.
std::set<std::string> definedDynamicSymbols(const std::string& library)
{
    std::set<std::string> names;
    // -D reads the dynamic symbol table, which is there even in a stripped library. --defined-only
    // leaves out the symbols the library itself imports, which would otherwise be reported as
    // exported by mistake.
    std::string command = "nm -D --defined-only " + library;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        // fgets keeps the line end; left on, it would become part of the name and no entry would
        // match.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        size_t space = text.rfind(' ');
        names.insert(space == std::string::npos ? text : text.substr(space + 1));
    }
    pclose(pipe);
    return names;
}

TEST(VidplayExports, DynamicSymbolTableHoldsExactlyTheNinetyExports)
{
    std::set<std::string> expected(std::begin(kExports), std::end(kExports));
    // The set drops repeats, so a name listed twice or left out makes the size fall short of 90
    // and ends the test before nm is run.
    ASSERT_EQ(expected.size(), 90u);
    std::set<std::string> actual = definedDynamicSymbols(VIDPLAY_LIBRARY);
    // The first loop finds exports that are gone, the second finds symbols that slipped out.
    // Neither stops at a failure, so one run names them all.
    for (const std::string& name : expected)
        EXPECT_EQ(actual.count(name), 1u) << "not exported: " << name;
    for (const std::string& name : actual)
        EXPECT_EQ(expected.count(name), 1u) << "exported by mistake: " << name;
}

}  // namespace
