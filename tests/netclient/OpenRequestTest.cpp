/*
 * Checks the byte layout of open requests and device info records by writing one side by hand or
 * through the library and reading the other back. Encoded requests are inspected at fixed offsets
 * as well as decoded, so an error made alike in encoder and decoder still shows.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "netclient/CommHead.h"
#include "netclient/OpenRequest.h"
#include "netclient/Scramble.h"

namespace {

TEST(OpenRequest, LayoutAndScrambledTexts)
{
    unsigned char request[kOpenRequestSize];
    ASSERT_TRUE(EncodeOpenRequest(kOpenStream, 0x01020304, "admin", "secret", "ID-1", Scrambler::B, request));
    EXPECT_EQ(WordAt(request, 0), kCommMagic);
    EXPECT_EQ(WordAt(request, 4), 1u);
    EXPECT_EQ(WordAt(request, 8), 0x01020304u);  // where a COMM_HEAD has its sequence
    // One byte more than the 17 copied, so the scrambled text ends in a zero even if it fills its
    // field.
    char user[18] = {};
    std::memcpy(user, request + 12, 17);
    EXPECT_NE(std::string(user), "admin");
    ScrambleB(user);
    EXPECT_EQ(std::string(user), "admin");
    OpenRequestTexts texts = DecodeOpenRequest(request, Scrambler::B);
    EXPECT_EQ(texts.user, "admin");
    EXPECT_EQ(texts.password, "secret");
    EXPECT_EQ(texts.idText, "ID-1");
    // The wrong scrambler is not reported as an error; it just yields other text.
    EXPECT_NE(DecodeOpenRequest(request, Scrambler::A).password, "secret");
    EXPECT_EQ(request[12 + 5], 0);  // terminating zero kept
    EXPECT_EQ(request[111], 0);     // unwritten bytes zero
}

TEST(OpenRequest, TextsLongerThanTheirFieldsAreRefused)
{
    unsigned char request[kOpenRequestSize];
    std::memset(request, 0xEE, sizeof request);
    const std::string sixteen(16, 'u'), seventeen(17, 'u'), id65(65, 'i'), id66(66, 'i');
    EXPECT_TRUE(EncodeOpenRequest(kOpenLogin, 0, sixteen.c_str(), sixteen.c_str(), id65.c_str(), Scrambler::A,
                                  request));
    EXPECT_EQ(DecodeOpenRequest(request, Scrambler::A).idText, id65);
    // Filled again because the accepted request above overwrote it; otherwise the check after the
    // three refusals would prove nothing.
    std::memset(request, 0xEE, sizeof request);
    EXPECT_FALSE(EncodeOpenRequest(kOpenLogin, 0, seventeen.c_str(), "", "", Scrambler::A, request));
    EXPECT_FALSE(EncodeOpenRequest(kOpenLogin, 0, "", seventeen.c_str(), "", Scrambler::A, request));
    EXPECT_FALSE(EncodeOpenRequest(kOpenLogin, 0, "", "", id66.c_str(), Scrambler::A, request));
    EXPECT_EQ(request[0], 0xEE);  // untouched
    // Null texts are accepted and encoded as empty ones.
    EXPECT_TRUE(EncodeOpenRequest(kOpenLogin, 0, nullptr, nullptr, nullptr, Scrambler::B, request));
    EXPECT_EQ(DecodeOpenRequest(request, Scrambler::B).user, "");
}

TEST(OpenRequest, DeviceInfoRecordWords)
{
    unsigned char record[kDeviceInfoSize] = {};
    // Copies the 8 characters without a terminator; the zeroed record supplies it.
    std::memcpy(record + 4, "Camera 7", 8);
    PutWord(record, 132, 4711);
    PutWord(record, 140, 25);
    PutWord(record, 148, 0x0100A8C0);
    // Only the low 16 bits are the port: 0xABCD1F90 must give 0x1F90.
    PutWord(record, 152, 0xABCD1F90);
    // Stream entries are 28 bytes from offset 156, so the width of entry 3 lies at 156 + 84 + 8 =
    // 248.
    PutWord(record, 156 + 3 * 28 + 8, 1920);
    DeviceInfoView view{};
    ASSERT_TRUE(DecodeDeviceInfo(record, kDeviceInfoSize, view));
    EXPECT_EQ(view.name, "Camera 7");
    EXPECT_EQ(view.deviceId, 4711u);
    EXPECT_EQ(view.deviceType, 25u);
    EXPECT_EQ(view.multicastGroup, 0x0100A8C0u);
    EXPECT_EQ(view.multicastPort, 0x1F90);
    EXPECT_EQ(view.streams[3].width, 1920u);
    EXPECT_FALSE(DecodeDeviceInfo(record, kDeviceInfoSize - 1, view));
    std::memset(record + 4, 'n', 40);  // a name without its zero stays within 32
    ASSERT_TRUE(DecodeDeviceInfo(record, kDeviceInfoSize, view));
    EXPECT_EQ(view.name.size(), 32u);
}

}  // namespace
