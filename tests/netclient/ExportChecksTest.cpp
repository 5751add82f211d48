/*
 * Calls the exported functions of the device library with bad handles, null pointers, over-long
 * texts and requests in the wrong state, and compares the return codes with fixed expectations.
 * The calls are wrapped in lambdas and gathered in lists, which RunCases works through in order
 * after the fixture has loaded and initialised the library. For the open calls, 100 or 1 means
 * that a check refused the arguments, while 998 means that the checks were passed and only the
 * connection failed. Tests that switch on the broadcast service or center mode switch it off again
 * before they end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "netclient/DevlinkApi.h"
#include "tests/netclient/DevlinkLibrary.h"
#include "tools/commdev/CommDevice.h"

namespace {

// A call that is stored rather than made: nothing runs until RunCases invokes it, so a list can be
// built first and even run twice. The lambdas capture locals by reference, so a list must not
// outlive the variables it uses.
struct Case {
    const char* what;
    std::function<int()> call;
    int expected;
};

// Runs strictly in list order, which matters where one case changes the state that the next one
// depends on. EXPECT_EQ keeps going after a mismatch, so one wrong answer does not hide the later
// ones, and the label tells which case failed.
void RunCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.what;
}

// The length leaves out the terminator: Text(16) occupies 17 bytes once passed as a C string. The
// limit cases below count characters in the same way.
std::string Text(size_t length, char fill = 'x')
{
    return std::string(length, fill);
}

// GoogleTest builds a new fixture object for each test, so each one gets its own DevlinkLibrary
// and its own initialisation.
class DevlinkExportChecks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test looks up a
        // function in a library that did not load.
        ASSERT_TRUE(lib.Loaded()) << dlerror();
        auto init = DEVLINK_FN(lib, NET_InitLib);
        // The fifth argument is the center-mode switch, off here. CenterModeAnswersOnlyWhenEnabled
        // calls the same function again with 1.
        ASSERT_EQ(init(nullptr, 0x400, 0, 0, 0, nullptr), 0);
    }
    DevlinkLibrary lib;
};

// Every call that takes a handle refuses null, foreign memory and an object
// of another kind with its own bad-handle answer, and never reads behind them.
TEST_F(DevlinkExportChecks, HandleCallsRefuseForeignHandles)
{
    CommDevice device{CommDevice::Script()};
    ASSERT_TRUE(device.Start());
    // A real session is needed because a live handle of the wrong kind tests more than a null or
    // foreign pointer: the object behind it exists, and only its kind is wrong.
    void* login = nullptr;
    ASSERT_EQ(
        DEVLINK_FN(lib, NET_Login)("127.0.0.1", device.Port(), "ID", "admin", "12345", 1, &login, nullptr),
        0);
    int garbage[64] = {};
    void* const handles[] = {nullptr, garbage, login};

    // Valid, zeroed records for the calls below. With these in place the handle is the only
    // argument meant to be wrong, so the answer can be put down to the handle check.
    _PREVIEW_CHN_INFO_S preview{};
    _PICTURE_INFO_S picture{};
    _TALK_INFO_S talk{};
    _DECODER_INFO_S decoder{};
    _BROADCAST_DEV_INFO_S broadcast{};
    _REC_FIND_NVS_S nvs{};
    _REC_FIND_FILE_S file{};
    _REC_FIND_FILE_EX_S fileEx{};
    uint32_t word = 7;
    unsigned int length = 0;
    long value = 0;
    unsigned char frame[16] = {};
    // This function takes references and is exported under its C++ name, so it is looked up by the
    // mangled string. The cast must repeat the parameter types exactly, as nothing compares it
    // with the library; that is also why length and value are declared as unsigned int and long.
    auto headFrame =
        lib.Get<_ERR_MSG_E (*)(void*, void*, unsigned int&, long&)>("_Z16NET_GetHeadFramePvS_RjRl");
    ASSERT_NE(headFrame, nullptr);
    // Started so that the two broadcast calls in the list meet a running service. Without one, the
    // broadcast calls tested in VoiceBroadcastWithoutDevices answer 1, which would say nothing
    // about handles.
    ASSERT_EQ(DEVLINK_FN(lib, NET_StartAudioBroadcast)(nullptr), 0);

    for (void* h : handles) {
        // The 29 calls run once for each of the three handles, 87 calls in all. The expected
        // answers are not uniform and must stay so: SendDecoderData reports -2, and StopDecoder
        // returns 0 like the closes, whereas StopTalk returns 100. A failure message names the
        // call but not the handle that was in use.
        RunCases({
            {"ReadPreviewChnInfo", [&] { return DEVLINK_FN(lib, NET_ReadPreviewChnInfo)(h, &preview); }, 100},
            {"CapturePicFile", [&] { return DEVLINK_FN(lib, NET_CapturePicFile)(h); }, 100},
            {"GetPicInfo", [&] { return DEVLINK_FN(lib, NET_GetPicInfo)(h, &picture); }, 100},
            {"StopTalk", [&] { return DEVLINK_FN(lib, NET_StopTalk)(h); }, 100},
            {"QueryTalkInfo", [&] { return DEVLINK_FN(lib, NET_QueryTalkInfo)(h, &talk); }, 100},
            {"SendTalkData", [&] { return DEVLINK_FN(lib, NET_SendTalkData)(h, frame, 4); }, 100},
            {"ReadDecoderInfo", [&] { return DEVLINK_FN(lib, NET_ReadDecoderInfo)(h, &decoder); }, 100},
            {"SendDecoderData", [&] { return DEVLINK_FN(lib, NET_SendDecoderData)(h, frame, 16, 0); }, -2},
            {"SetDecoderScreenMode", [&] { return DEVLINK_FN(lib, NET_SetDecoderScreenMode)(h, 1, 0); }, 100},
            {"StopDecoder", [&] { return DEVLINK_FN(lib, NET_StopDecoder)(h); }, 0},
            {"DelAudioBroadcastDev", [&] { return DEVLINK_FN(lib, NET_DelAudioBroadcastDev)(h); }, 100},
            {"GetAudioBroadcastDevInfo",
             [&] { return DEVLINK_FN(lib, NET_GetAudioBroadcastDevInfo)(h, &broadcast); }, 100},
            {"FindRecNVS", [&] { return DEVLINK_FN(lib, NET_FindRecNVS)(h, &nvs); }, 100},
            {"FindRecFile", [&] { return DEVLINK_FN(lib, NET_FindRecFile)(h, &file); }, 100},
            {"FindRecFileEx", [&] { return DEVLINK_FN(lib, NET_FindRecFileEx)(h, &fileEx); }, 100},
            {"ReadRecFile", [&] { return DEVLINK_FN(lib, NET_ReadRecFile)(h, 1, 1, frame, &word); }, 100},
            {"WriteRecFile", [&] { return DEVLINK_FN(lib, NET_WriteRecFile)(h, frame, 1, 1, &word); }, 100},
            {"SeekRecFileEx", [&] { return DEVLINK_FN(lib, NET_SeekRecFileEx)(h, 1, 1); }, 100},
            {"SeekRecFile", [&] { return DEVLINK_FN(lib, NET_SeekRecFile)(h, 1, 1); }, 100},
            {"SetSpeedRecFile", [&] { return DEVLINK_FN(lib, NET_SetSpeedRecFile)(h, 1, 1, 1); }, 100},
            {"SetStepRecFile", [&] { return DEVLINK_FN(lib, NET_SetStepRecFile)(h, 1, 1); }, 100},
            {"TellRecFile", [&] { return DEVLINK_FN(lib, NET_TellRecFile)(h, &word); }, 100},
            {"EofRecFile", [&] { return DEVLINK_FN(lib, NET_EofRecFile)(h, &word); }, 100},
            {"GetNextFrame", [&] { return DEVLINK_FN(lib, NET_GetNextFrame)(h, frame, &length, &value); },
             100},
            {"GetHeadFrame", [&] { return int(headFrame(h, frame, length, value)); }, 100},
            // Closes ignore what fails the check.
            {"ClosePreviewChn", [&] { return DEVLINK_FN(lib, NET_ClosePreviewChn)(h); }, 0},
            {"ClosePicChn", [&] { return DEVLINK_FN(lib, NET_ClosePicChn)(h); }, 0},
            {"StopFindRecFIleService", [&] { return DEVLINK_FN(lib, NET_StopFindRecFIleService)(h); }, 0},
            {"CloseRecFile", [&] { return DEVLINK_FN(lib, NET_CloseRecFile)(h); }, 0},
        });
    }
    // The login handle survived all of that: no close of another kind touched it.
    _SERVER_INFO_S info{};
    EXPECT_EQ(DEVLINK_FN(lib, NET_QueryServerInfo)(login, &info), 0);

    // Calls of a login session check the handle, then their arguments.
    char block[64] = {};
    // Passed by address, because the read call takes the buffer size through this pointer and
    // reports the reply's length in it.
    uint32_t size = sizeof block;
    // Refused with 105 for type 7 but let through for type 42 further down. Both reads pass this
    // same variable, so the second one relies on the refused read leaving the value alone.
    uint32_t tooLarge = 12271;
    // Each case spoils one thing. The garbage handle comes with good arguments, and the real login
    // comes with one bad argument. A bad handle and a null pointer both answer 100, so only the
    // size cases, with 105, can be told apart by their code.
    RunCases({
        {"UpgradeFile garbage", [&] { return DEVLINK_FN(lib, NET_UpgradeFile)(garbage, 0, "fw.bin"); }, 100},
        {"UpgradeFile null path", [&] { return DEVLINK_FN(lib, NET_UpgradeFile)(login, 0, nullptr); }, 100},
        {"GetSerCfgMsg garbage",
         [&] { return DEVLINK_FN(lib, NET_GetSerCfgMsg)(garbage, 7, block, &size, nullptr); }, 100},
        {"GetSerCfgMsg null buffer",
         [&] { return DEVLINK_FN(lib, NET_GetSerCfgMsg)(login, 7, nullptr, &size, nullptr); }, 100},
        {"GetSerCfgMsg null size",
         [&] { return DEVLINK_FN(lib, NET_GetSerCfgMsg)(login, 7, block, nullptr, nullptr); }, 100},
        {"GetSerCfgMsg 12271 bytes",
         [&] { return DEVLINK_FN(lib, NET_GetSerCfgMsg)(login, 7, block, &tooLarge, nullptr); }, 105},
        {"SetSerCfgMsg garbage", [&] { return DEVLINK_FN(lib, NET_SetSerCfgMsg)(garbage, 7, block, 4, 0); },
         100},
        {"SetSerCfgMsg null data", [&] { return DEVLINK_FN(lib, NET_SetSerCfgMsg)(login, 7, nullptr, 4, 0); },
         100},
        {"SetSerCfgMsg 12271 bytes",
         [&] { return DEVLINK_FN(lib, NET_SetSerCfgMsg)(login, 7, block, 12271, 0); }, 105},
    });
    // A type-42 read may be larger: it passes the size check.
    EXPECT_NE(DEVLINK_FN(lib, NET_GetSerCfgMsg)(login, 42, block, &tooLarge, nullptr), 105);
    // The service does not belong to the login, so Logout is not relied on to end it.
    // VoiceBroadcastWithoutDevices begins by expecting that no service is running.
    EXPECT_EQ(DEVLINK_FN(lib, NET_CloseAudioBroadcast)(), 0);
    EXPECT_EQ(DEVLINK_FN(lib, NET_Logout)(login), 0);
}

// The texts of the opens: the limits sit exactly at the fields, and a
// refused open leaves the caller's handle as it was.
TEST_F(DevlinkExportChecks, OpensCheckTheirTextsAtTheFieldLimits)
{
    // A recognisable non-null value that is never dereferenced. An open that cleared the handle on
    // failure would go unnoticed if the variable started out null.
    void* const untouched = reinterpret_cast<void*>(0x5a5a);
    void* handle = untouched;
    // The zeroed records are the acceptable ones. Each variant differs from them in a single
    // field, so a refusal can only come from that field: channel 0 passes and channel 4 is
    // refused.
    _OPEN_PREVIEW_INFO_S preview{};
    _OPEN_PREVIEW_INFO_S multicast3{};
    multicast3.transport = 3;
    _OPEN_PREVIEW_INFO_S channel4{};
    channel4.channel = 4;
    _OPEN_PICTURE_INFO_S picture{};
    _OPEN_PICTURE_INFO_S picture4{};
    picture4.channel = 4;
    _OPEN_DECODER_INFO_S decoder{};
    _REC_FILE_OPEN_S file{};
    _REC_STREAM_OPEN_S stream{};
    // Lengths on both sides of each limit, and the limits differ between calls. Login, preview and
    // talk refuse a user or password of 16, while picture, decoder and search accept 16 and refuse
    // 17. An id may have 63 characters for preview, decoder, talk and record files, but 65 for
    // pictures.
    const std::string u15 = Text(15), u16 = Text(16), u17 = Text(17), id63 = Text(63), id64 = Text(64),
                      id65 = Text(65), id66 = Text(66), addr131 = Text(131, '1'), addr132 = Text(132, '1');
    // Fixes the port at 1, where nothing is expected to listen, and leaves the checked arguments
    // open. A call that passes its checks therefore ends with 998 at the connection. If something
    // did listen on that port, the cases marked as fitting would fail.
    auto preview8 = [&](const char* a, const char* id, const char* u, const char* p,
                        _OPEN_PREVIEW_INFO_S* r) {
        return DEVLINK_FN(lib, NET_OpenPreviewChn)(a, 1, id, u, p, r, &handle, nullptr);
    };
    // Has the same shape as the preview helper but not the same answers: a null address or a null
    // record gives 1 here, while a null id gives 100.
    auto pic = [&](const char* a, const char* id, const char* u, const char* p, _OPEN_PICTURE_INFO_S* r) {
        return DEVLINK_FN(lib, NET_OpenPicChn)(a, 1, id, u, p, r, &handle, nullptr);
    };
    // Also exported under its C++ name. It takes the handle as a reference and the texts as
    // non-const char pointers, which shapes the helper below.
    auto startDecoder =
        lib.Get<_ERR_MSG_E (*)(char*, unsigned short, char*, char*, char*, _OPEN_DECODER_INFO_S*, void*&,
                               void*)>("_Z16NET_StartDecoderPctS_S_S_P20_OPEN_DECODER_INFO_SRPvS2_");
    ASSERT_NE(startDecoder, nullptr);
    // The strings are taken by value so that data() yields writable characters for the non-const
    // parameters. For the same reason this helper cannot pass a null text, since building a
    // std::string from a null pointer is undefined; only the record can be null.
    auto dec = [&](std::string a, std::string id, std::string u, std::string p, _OPEN_DECODER_INFO_S* r) {
        return int(startDecoder(a.data(), 1, id.data(), u.data(), p.data(), r, handle, nullptr));
    };
    auto talk = [&](const char* a, const char* id, const char* u, const char* p) {
        return DEVLINK_FN(lib, NET_StartTalk)(a, 1, id, u, p, nullptr, 0, &handle, nullptr);
    };
    // Record files take no window argument, and the record is always the valid one here. The
    // null-record cases therefore call the library directly.
    auto rec = [&](const char* a, const char* id, const char* u, const char* p) {
        return DEVLINK_FN(lib, NET_OpenRecFile)(a, 1, id, u, p, &file, &handle);
    };
    // The search has no id parameter, so only the address, user and password are varied.
    auto find = [&](const char* a, const char* u, const char* p) {
        return DEVLINK_FN(lib, NET_StartFindRecFIleService)(a, 1, u, p, &handle);
    };
    const char* ip = "127.0.0.1";

    // Read the cases in pairs around a limit: a preview id of 63 characters reaches the connection
    // and gives 998, one of 64 is stopped with 100. Null is not treated alike everywhere. The
    // picture open accepts a null password and still gets to 998, but the search refuses one with
    // 100. When a field size changes, both sides of its pair have to move.
    RunCases({
        {"login user 16",
         [&] { return DEVLINK_FN(lib, NET_Login)(ip, 1, "ID", u16.c_str(), "p", 0, &handle, nullptr); }, 100},
        {"login id 64",
         [&] { return DEVLINK_FN(lib, NET_Login)(ip, 1, id64.c_str(), "u", "p", 0, &handle, nullptr); }, 100},
        {"login address 132",
         [&] { return DEVLINK_FN(lib, NET_Login)(addr132.c_str(), 1, "ID", "u", "p", 0, &handle, nullptr); },
         100},
        {"login null out",
         [&] { return DEVLINK_FN(lib, NET_Login)(ip, 1, "ID", "u", "p", 0, nullptr, nullptr); }, 100},

        {"preview null record", [&] { return preview8(ip, "ID", "u", "p", nullptr); }, 100},
        {"preview null user", [&] { return preview8(ip, "ID", nullptr, "p", &preview); }, 100},
        {"preview password 16", [&] { return preview8(ip, "ID", "u", u16.c_str(), &preview); }, 100},
        {"preview id 64", [&] { return preview8(ip, id64.c_str(), "u", "p", &preview); }, 100},
        {"preview transport 3", [&] { return preview8(ip, "ID", "u", "p", &multicast3); }, 100},
        {"preview fits (nothing listens)",
         [&] { return preview8(ip, id63.c_str(), u15.c_str(), u15.c_str(), &preview); }, 998},
        {"preview channel 4", [&] { return preview8(ip, "ID", "u", "p", &channel4); }, 100},

        {"picture null address", [&] { return pic(nullptr, "ID", "u", "p", &picture); }, 1},
        {"picture null record", [&] { return pic(ip, "ID", "u", "p", nullptr); }, 1},
        {"picture null id", [&] { return pic(ip, nullptr, "u", "p", &picture); }, 100},
        {"picture user 17", [&] { return pic(ip, "ID", u17.c_str(), "p", &picture); }, 100},
        {"picture id 66", [&] { return pic(ip, id66.c_str(), "u", "p", &picture); }, 100},
        {"picture fits (nothing listens)",
         [&] { return pic(ip, id65.c_str(), u16.c_str(), nullptr, &picture); }, 998},
        {"picture channel 4", [&] { return pic(ip, "ID", "u", "p", &picture4); }, 100},

        {"decoder null info", [&] { return dec(ip, "ID", "u", "p", nullptr); }, 1},
        {"decoder user 17", [&] { return dec(ip, "ID", u17, "p", &decoder); }, 100},
        {"decoder id 64", [&] { return dec(ip, id64, "u", "p", &decoder); }, 100},
        {"decoder fits", [&] { return dec(ip, id63, u16, u16, &decoder); }, 998},

        {"talk null id", [&] { return talk(ip, nullptr, "u", "p"); }, 100},
        {"talk user 16", [&] { return talk(ip, "ID", u16.c_str(), "p"); }, 100},
        {"talk fits (nothing listens)", [&] { return talk(ip, id63.c_str(), u15.c_str(), u15.c_str()); },
         998},

        {"record file null record",
         [&] { return DEVLINK_FN(lib, NET_OpenRecFile)(ip, 1, "ID", "u", "p", nullptr, &handle); }, 100},
        {"record stream null record",
         [&] { return DEVLINK_FN(lib, NET_OpenRecFileEx)(ip, 1, "ID", "u", "p", nullptr, &handle); }, 100},
        {"record file id 64", [&] { return rec(ip, id64.c_str(), "u", "p"); }, 100},
        {"record file fits", [&] { return rec(ip, id63.c_str(), u15.c_str(), u15.c_str()); }, 998},
        {"record stream fits",
         [&] { return DEVLINK_FN(lib, NET_OpenRecFileEx)(ip, 1, "ID", "u", "p", &stream, &handle); }, 998},

        {"search null address", [&] { return find(nullptr, "u", "p"); }, 1},
        {"search null password", [&] { return find(ip, "u", nullptr); }, 100},
        {"search user 17", [&] { return find(ip, u17.c_str(), "p"); }, 100},
        {"search fits (nothing listens)", [&] { return find(ip, u16.c_str(), u16.c_str()); }, 998},
    });
    // One comparison covers the whole list, because no case resets the handle. It includes the
    // opens that passed their checks and failed only at the connection.
    EXPECT_EQ(handle, untouched);

    // Starts non-zero so that the clearing is visible even though the call itself fails.
    int flag = 5;
    EXPECT_EQ(DEVLINK_FN(lib, NET_StartFindRecFileServiceEx)(ip, 1, "u", "p", &handle, &flag), 998);
    EXPECT_EQ(flag, 0);  // cleared before the open
}

// Walks the broadcast service through its states: not started, running, closed. The cases depend
// on their order, and moving one across the start or the close changes its expected answer.
TEST_F(DevlinkExportChecks, VoiceBroadcastWithoutDevices)
{
    void* handle = nullptr;
    const std::string u17 = Text(17);
    // An arbitrary start value that differs from the expected result, so the final comparison
    // proves that the library wrote the size.
    uint32_t size = 999;
    _BROADCAST_DEV_INFO_S records[2]{};
    // One byte more than the largest block that is accepted: 1025 bytes give 105 and 1024 give 0.
    unsigned char block[1025] = {};
    auto add = [&](const char* address, const char* user) {
        return DEVLINK_FN(lib, NET_AddAudioBroadcastDev)(address, 1, "ID", user, "p", &handle);
    };
    // Before the start, a user of 17 characters gives 100 but a valid add gives 1, so the texts
    // are checked ahead of the service state. After the start the same valid add gives 0, because
    // the connection is made later on another thread and its failure cannot show in this return
    // value.
    RunCases({
        {"close before start", [&] { return DEVLINK_FN(lib, NET_CloseAudioBroadcast)(); }, 1},
        {"send before start", [&] { return DEVLINK_FN(lib, NET_SendAudioBroadcastData)(block, 4, 0xFFFF); },
         1},
        {"add user 17 before start", [&] { return add("127.0.0.1", u17.c_str()); }, 100},
        {"add before start", [&] { return add("127.0.0.1", "u"); }, 1},
        {"start", [&] { return DEVLINK_FN(lib, NET_StartAudioBroadcast)(nullptr); }, 0},
        {"add null address", [&] { return add(nullptr, "u"); }, 100},
        {"add (opened on its thread; nothing listens)", [&] { return add("127.0.0.1", "u"); }, 0},
        {"send 1025 bytes", [&] { return DEVLINK_FN(lib, NET_SendAudioBroadcastData)(block, 1025, 0xFFFF); },
         105},
        {"send 1024 bytes", [&] { return DEVLINK_FN(lib, NET_SendAudioBroadcastData)(block, 1024, 0xFFFF); },
         0},
        {"all, null size", [&] { return DEVLINK_FN(lib, NET_GetAllAudioBroadcastDevInfo)(records, nullptr); },
         100},
        {"all, sizes only", [&] { return DEVLINK_FN(lib, NET_GetAllAudioBroadcastDevInfo)(nullptr, &size); },
         0},
        {"close", [&] { return DEVLINK_FN(lib, NET_CloseAudioBroadcast)(); }, 0},
        {"close again", [&] { return DEVLINK_FN(lib, NET_CloseAudioBroadcast)(); }, 1},
    });
    EXPECT_EQ(size, sizeof(_BROADCAST_DEV_INFO_S));  // the failed device stays listed until the close
    // The accepted add handed out a handle at once, without waiting for the connection.
    EXPECT_NE(handle, nullptr);
}

// Runs the same requests with center mode off and then on. NET_PM_OpenService is not called here,
// so the mode is enabled without a service having been opened.
TEST_F(DevlinkExportChecks, CenterModeAnswersOnlyWhenEnabled)
{
    auto init = DEVLINK_FN(lib, NET_InitLib);
    void* handle = nullptr;
    _OPEN_PREVIEW_INFO_S channel4{};
    channel4.channel = 4;
    _OPEN_PREVIEW_INFO_S channel3{};
    channel3.channel = 3;
    _REC_FILE_OPEN_S file{};
    // The expected values apply to the enabled mode only; the first loop ignores them and compares
    // with 1. AddAudioBroadcastDev answers 1 both times, as no broadcast service has been started,
    // so this entry does not tell the two modes apart.
    const std::vector<Case> requests = {
        {"Login", [&] { return DEVLINK_FN(lib, NET_PM_Login)(9, 0, &handle); }, 104},
        {"OpenPreviewChn", [&] { return DEVLINK_FN(lib, NET_PM_OpenPreviewChn)(9, &channel3, &handle); },
         104},
        {"StartTalk", [&] { return DEVLINK_FN(lib, NET_PM_StartTalk)(9, nullptr, 0, &handle); }, 104},
        {"OpenSearchRecFileInfo", [&] { return DEVLINK_FN(lib, NET_PM_OpenSearchRecFileInfo)(9, &handle); },
         104},
        {"OpenFile", [&] { return DEVLINK_FN(lib, NET_PM_OpenFile)(9, &file, &handle); }, 104},
        {"AddAudioBroadcastDev", [&] { return DEVLINK_FN(lib, NET_PM_AddAudioBroadcastDev)(9, &handle); }, 1},
    };
    // Off: every center-mode call answers 1 at once.
    for (const Case& c : requests)
        EXPECT_EQ(c.call(), 1) << c.what;
    EXPECT_EQ(DEVLINK_FN(lib, NET_PM_CloseService)(), 1);
    // With the mode off, even a bad channel answers 1, so the mode is checked before the
    // arguments. The same call answers 100 once the mode is on.
    EXPECT_EQ(DEVLINK_FN(lib, NET_PM_OpenPreviewChn)(9, &channel4, &handle), 1);

    // Initialising again on a library already in use is how the mode is switched; no release is
    // needed in between.
    ASSERT_EQ(init(nullptr, 0x400, 0, 0, 1, nullptr), 0);
    RunCases(requests);
    // Bad arguments give 100 rather than the 104 of the valid requests, so with the mode on they
    // are checked before anything that leads to 104.
    RunCases({
        {"preview channel 4", [&] { return DEVLINK_FN(lib, NET_PM_OpenPreviewChn)(9, &channel4, &handle); },
         100},
        {"preview null record", [&] { return DEVLINK_FN(lib, NET_PM_OpenPreviewChn)(9, nullptr, &handle); },
         100},
        {"file null record", [&] { return DEVLINK_FN(lib, NET_PM_OpenFile)(9, nullptr, &handle); }, 100},
    });
    EXPECT_EQ(handle, nullptr);
    // Switches the mode off again so that it does not carry over into whatever uses the library
    // next.
    ASSERT_EQ(init(nullptr, 0x400, 0, 0, 0, nullptr), 0);
}

TEST_F(DevlinkExportChecks, ServicesOfLaterBuildsAnswerFailure)
{
    // Usable output variables for the name lookup, so that the null name is its only bad argument.
    char address[NET_DDNS_ADDRESS_SIZE] = {};
    uint16_t port = 0, port2 = 0;
    unsigned char mac[6] = {};
    // Each refused request has one flaw. The first search lacks a callback but has a time-out, the
    // second has a callback but a time-out of 0; its generic lambda converts to whatever callback
    // signature is required. In the address case 300 exceeds the 255 an IPv4 part can hold, and
    // the 17-character user comes with a valid address. The last case differs from the rest in
    // expecting 0.
    RunCases({
        // The device search runs and refuses these before anything is sent.
        {"FindDevOnLine", [&] { return DEVLINK_FN(lib, NET_FindDevOnLine)(2000, nullptr); }, 100},
        {"FindDevOnLine zero time-out", [&] { return DEVLINK_FN(lib, NET_FindDevOnLine)(0, [](auto...) {}); },
         100},
        {"ConfigDev",
         [&] {
             return DEVLINK_FN(lib, NET_ConfigDev)(mac, "u", "p", "300.0.0.2", "ID", "1.1.1.1", "1.1.1.1",
                                                   "1.1.1.1", "1.1.1.1", 0, 0, 0);
         },
         100},
        {"ConfigDev user of 17",
         [&] {
             return DEVLINK_FN(lib, NET_ConfigDev)(mac, "u234567890123456x", "p", "10.0.0.2", "ID", "", "",
                                                   "", "", 0, 0, 0);
         },
         100},
        {"ConfigDev raw data beyond its block",
         [&] {
             return DEVLINK_FN(lib, NET_ConfigDev)(mac, "u", "p", "", "", "", "", "", "", 1381, 0, 0xEFEF);
         },
         100},
        {"ParseByDDNS null name",
         [&] { return DEVLINK_FN(lib, NET_ParseByDDNS)("127.0.0.1", 80, nullptr, address, &port, &port2); },
         1},
        {"GetRecStatusOfDay", [&] { return DEVLINK_FN(lib, NET_GetRecStatusOfDay)(-1, 99); }, 0},
    });
}

}  // namespace
