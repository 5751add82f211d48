/*
 * Checks the device library from the outside, first its symbol table and then a login session
 * driven through looked-up function pointers. The first test reads the exported functions with nm
 * and compares them with a fixed list, so an added export fails it just as a lost one does. The
 * second follows a session against a simulated device, from initialisation through refused and
 * accepted logins to queries made after logout.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "netclient/DevlinkApi.h"
#include "tests/netclient/DevlinkLibrary.h"
#include "tools/commdev/CommDevice.h"

namespace {

using Library = DevlinkLibrary;

// Keeps the lines that have three fields and the kind T, which nm uses for global functions in the
// code section; data and weak symbols are left out. The nm tool must be available to the shell. If
// it cannot be run the set stays empty, and the comparison fails rather than passing unnoticed.
std::set<std::string> ExportedFunctions()
{
    std::set<std::string> names;
    FILE* pipe = popen("nm -D --defined-only " DEVLINK_LIBRARY, "r");
    if (pipe == nullptr)
        return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        // Each width in the sscanf format is one less than its array, which leaves room for the
        // terminator: 63 for 64, 7 for 8 and 399 for 400.
        char address[64], kind[8], name[400];
        if (std::sscanf(line, "%63s %7s %399s", address, kind, name) == 3 && std::string(kind) == "T")
            names.insert(name);
    }
    pclose(pipe);
    return names;
}

TEST(DevlinkExports, OnlyTheInterfaceIsExported)
{
    // Has to be changed together with the interface. A function exported with C++ linkage appears
    // under its mangled name, so a change to its parameter types changes its entry too.
    const std::set<std::string> expected = {
        "NET_InitLib",
        "NET_ReleaseLib",
        "NET_LibMsgCallback",
        "NET_SetWorkMode",
        "NET_GetRecStatusOfDay",
        "NET_Login",
        "NET_Logout",
        "NET_QueryServerInfo",
        "NET_UpgradeFile",
        "NET_GetSerCfgMsg",
        "NET_SetSerCfgMsg",
        "NET_OpenPreviewChn",
        "NET_ClosePreviewChn",
        "NET_ReadPreviewChnInfo",
        "NET_OpenPicChn",
        "NET_ClosePicChn",
        "NET_CapturePicFile",
        "NET_GetPicInfo",
        "NET_StartTalk",
        "NET_StopTalk",
        "NET_QueryTalkInfo",
        "NET_SendTalkData",
        "NET_FindDevOnLine",
        "NET_ConfigDev",
        "NET_StopDecoder",
        "NET_ReadDecoderInfo",
        "NET_SendDecoderData",
        "NET_SetDecoderScreenMode",
        "NET_StartAudioBroadcast",
        "NET_AddAudioBroadcastDev",
        "NET_DelAudioBroadcastDev",
        "NET_GetAudioBroadcastDevInfo",
        "NET_GetAllAudioBroadcastDevInfo",
        "NET_CloseAudioBroadcast",
        "NET_SendAudioBroadcastData",
        "NET_ParseByDDNS",
        "NET_PM_OpenService",
        "NET_PM_CloseService",
        "NET_PM_Login",
        "NET_PM_OpenPreviewChn",
        "NET_PM_StartTalk",
        "NET_PM_OpenSearchRecFileInfo",
        "NET_PM_OpenFile",
        "NET_PM_AddAudioBroadcastDev",
        "NET_StartFindRecFIleService",
        "NET_StartFindRecFileServiceEx",
        "NET_StopFindRecFIleService",
        "NET_FindRecNVS",
        "NET_FindRecFile",
        "NET_FindRecFileEx",
        "NET_OpenRecFile",
        "NET_OpenRecFileEx",
        "NET_CloseRecFile",
        "NET_ReadRecFile",
        "NET_WriteRecFile",
        "NET_SeekRecFileEx",
        "NET_SeekRecFile",
        "NET_SetSpeedRecFile",
        "NET_SetStepRecFile",
        "NET_TellRecFile",
        "NET_EofRecFile",
        "NET_GetNextFrame",
        // Named with their argument types.
        "_Z13NET_DebugOpeni",
        "_Z16NET_GetHeadFramePvS_RjRl",
        "_Z16NET_StartDecoderPctS_S_S_P20_OPEN_DECODER_INFO_SRPvS2_",
    };
    // A set silently drops duplicates, so a name entered twice would go unseen without this count:
    // 62 plain names and 3 mangled ones.
    EXPECT_EQ(expected.size(), 65u);
    EXPECT_EQ(ExportedFunctions(), expected);
}

TEST(DevlinkExports, LoginQueryAndLogoutThroughTheLibrary)
{
    Library library;
    ASSERT_TRUE(library.Loaded()) << dlerror();
    // The signatures are written out by hand and nothing checks them against the library, so they
    // must follow any change to the interface.
    auto init = library.Get<int (*)(NET_WINDOW, uint32_t, int, int, int, const char*)>("NET_InitLib");
    auto workMode = library.Get<int (*)(int, int, int)>("NET_SetWorkMode");
    auto login = library.Get<int (*)(const char*, uint16_t, const char*, const char*, const char*, uintptr_t,
                                     void**, NET_WINDOW)>("NET_Login");
    auto query = library.Get<int (*)(void*, _SERVER_INFO_S*)>("NET_QueryServerInfo");
    auto logout = library.Get<int (*)(void*)>("NET_Logout");
    ASSERT_TRUE(init && workMode && login && query && logout);

    // The refused call comes first on purpose: the valid one after it shows that a failed
    // initialisation does not block a later one.
    EXPECT_EQ(init(nullptr, 0x400, 0, 0, 0, "12345678901234567890"), 1);  // 20 characters
    ASSERT_EQ(init(nullptr, 0x400, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(workMode(0, 3000, -1), 0);

    CommDevice device{CommDevice::Script()};
    ASSERT_TRUE(device.Start());
    // A marker that is never dereferenced; it shows whether a failed login writes to the handle.
    void* handle = reinterpret_cast<void*>(0x1234);
    // The temporary string lives until the end of the full expression, so its pointer stays valid
    // during the call. Sixteen characters are refused with 100 by the argument check, whereas the
    // wrong password below gets as far as an answer of 10.
    EXPECT_EQ(
        login("127.0.0.1", device.Port(), "ID", std::string(16, 'u').c_str(), "12345", 1, &handle, nullptr),
        100);
    EXPECT_EQ(login("127.0.0.1", device.Port(), "ID", "admin", "wrong", 1, &handle, nullptr), 10);
    EXPECT_EQ(handle, reinterpret_cast<void*>(0x1234));  // untouched on failure
    // Uses a host name instead of a numeric address. The 7 is the caller's own value, which comes
    // back as userValue in the server information.
    ASSERT_EQ(login("localhost", device.Port(), "ID", "admin", "12345", 7, &handle, nullptr), 0);
    _SERVER_INFO_S info{};
    EXPECT_EQ(query(handle, nullptr), 100);
    ASSERT_EQ(query(handle, &info), 0);
    EXPECT_EQ(info.deviceId, 4711u);
    EXPECT_EQ(info.userValue, 7u);
    int garbage = 0;
    EXPECT_EQ(query(&garbage, &info), 100);
    EXPECT_EQ(logout(handle), 0);
    EXPECT_EQ(logout(handle), 0);  // closed: ignored
    EXPECT_EQ(logout(&garbage), 0);
    // The closed handle is still recognised as invalid: a query reports 100, while a repeated
    // logout passes quietly with 0.
    EXPECT_EQ(query(handle, &info), 100);
}

}  // namespace
