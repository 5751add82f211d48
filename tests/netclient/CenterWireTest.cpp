// The registration of a center-mode device read from bytes, the open-failure
// count, and the device object's slots, without sockets.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "netclient/CenterWire.h"
#include "netclient/Device.h"
#include "tools/commdev/CommWire.h"

namespace {

// A registration as a device writes it (the device's own layouts).
std::vector<uint8_t> Registration(const std::string& id, const std::string& user, const std::string& password,
                                  size_t extra = 0)
{
    // Zero-filled, so whatever the writers below leave alone stays zero. The fixed part is 532
    // bytes: device info from 112, a block of 152 bytes from 380 (380 + 152 = 532), then the extra
    // bytes.
    std::vector<uint8_t> body(532 + extra, 0);
    commwire::OpenTexts texts;
    texts.user = user;
    texts.password = password;
    texts.idText = id;
    commwire::writeOpenRequest(texts, commwire::kDefaultKeyA, body.data());
    // An ID as long as the field is laid over it again at full width, which leaves no room for a
    // closing zero. The copy is plain text, so the field has to be scrambled again with the same
    // key afterwards.
    if (id.size() >= commwire::kIdWidth) {
        std::memcpy(body.data() + commwire::kIdAt, id.data(), commwire::kIdWidth);
        commwire::scramble(body.data() + commwire::kIdAt, commwire::kIdWidth, commwire::kDefaultKeyA);
    }
    commwire::DeviceRecord record;
    record.deviceId = 808;
    record.deviceType = 31;
    commwire::packDeviceInfo(record, body.data() + 112);
    // Falling values make a shifted read visible: the block starts with 200 and ends with 200 -
    // 151 = 49 at offset 531.
    for (size_t i = 0; i < 152; ++i)
        body[380 + i] = uint8_t(200 - i);
    for (size_t i = 0; i < extra; ++i)
        body[532 + i] = uint8_t(0xE0 + i);
    return body;
}

// Only version and param vary between the tests; the parser is expected to hand both on next to
// what it reads from the body.
std::vector<uint8_t> Head(uint32_t version, uint32_t param)
{
    std::vector<uint8_t> head(28, 0);
    commwire::Head h;
    h.command = 14;
    h.version = version;
    h.param = param;
    commwire::packHead(h, head.data());
    return head;
}

TEST(CenterConnectPacket, EveryBodyShorterThanTheFullRegistrationIsRefused)
{
    const std::vector<uint8_t> body = Registration("dev", "admin", "12345");
    const std::vector<uint8_t> head = Head(3, 0);
    // The buffer holds all 532 bytes each time and only the stated length is short, so the refusal
    // has to come from the length. A refused body must also leave the device ID at 0.
    for (uint32_t length = 0; length < 532; ++length) {
        CenterConnect out;
        EXPECT_FALSE(ParseCenterConnect(head.data(), body.data(), length, out)) << length;
        EXPECT_EQ(out.deviceId, 0u) << length;
    }
    // The boundary itself: exactly 532 bytes, with nothing extra behind them, are enough.
    CenterConnect out;
    EXPECT_TRUE(ParseCenterConnect(head.data(), body.data(), 532, out));
}

TEST(CenterConnectPacket, TextsComeOutPlainAndCutToTheirFields)
{
    struct Case {
        const char* what;
        std::string id, user, password;
        std::string idOut, userOut, passwordOut;
    };
    const std::string longId(66, 'Q');  // fills the wire field, no zero
    // The ID comes out in 33 bytes, the last one for the closing zero, so both 65 and 66
    // characters are cut to 32. User and password keep all 16 characters, so their output needs
    // room for a zero after them.
    const Case cases[] = {
        {"short texts", "cam-7", "admin", "12345", "cam-7", "admin", "12345"},
        {"full user and password", "x", std::string(16, 'u'), std::string(16, 'p'), "x", std::string(16, 'u'),
         std::string(16, 'p')},
        {"66-byte ID into 33 bytes", longId, "admin", "pw", std::string(32, 'Q'), "admin", "pw"},
        {"65-character ID", std::string(65, 'z'), "a", "b", std::string(32, 'z'), "a", "b"},
    };
    for (const Case& c : cases) {
        // Five extra bytes make the body 537 long; the parser must report 537 - 532 = 5 of them.
        const std::vector<uint8_t> body = Registration(c.id, c.user, c.password, 5);
        const std::vector<uint8_t> head = Head(7, 0x1234);
        CenterConnect out;
        ASSERT_TRUE(ParseCenterConnect(head.data(), body.data(), uint32_t(body.size()), out)) << c.what;
        EXPECT_EQ(std::string(out.idText), c.idOut) << c.what;
        EXPECT_EQ(std::string(out.user), c.userOut) << c.what;
        EXPECT_EQ(std::string(out.password), c.passwordOut) << c.what;
        EXPECT_EQ(out.deviceId, 808u) << c.what;
        EXPECT_EQ(out.deviceType, 31u) << c.what;
        EXPECT_EQ(out.version, 7u) << c.what;
        EXPECT_EQ(out.param, 0x1234u) << c.what;
        EXPECT_EQ(out.block[0], 200) << c.what;
        EXPECT_EQ(out.block[151], 200 - 151) << c.what;
        // Asserted rather than expected, so that extra[0] is not read when the length is wrong.
        ASSERT_EQ(out.extraLength, 5u) << c.what;
        EXPECT_EQ(out.extra[0], 0xE0) << c.what;
    }
}

TEST(CenterRequestHead, WordsOfTheRequestsOnTheMainConnection)
{
    unsigned char head[28];
    // The channel sits in the low byte and the second stream adds 0x100, so channel 2 with the
    // second stream gives 0x0102.
    EncodeCenterRequest(16, 0, 0, CenterChannelWord(2, true), head);
    const commwire::Head h = commwire::unpackHead(head);
    EXPECT_EQ(h.magic, 0x4567u);
    EXPECT_EQ(h.command, 16u);
    EXPECT_EQ(h.param, 0x0102u);
    EXPECT_EQ(h.length, 0u);

    // The opposite direction: the head's sequence word comes back as the device ID, and param
    // 0x0103 splits into channel 3 and the second stream.
    commwire::Head first;
    first.command = 16;
    first.sequence = 99;
    first.version = 1;
    first.param = 0x0103;
    first.result = 5;
    unsigned char bytes[28];
    commwire::packHead(first, bytes);
    const CenterAnswer answer = ReadCenterAnswer(bytes);
    EXPECT_EQ(answer.deviceId, 99u);
    EXPECT_TRUE(answer.udpConfirmation);
    EXPECT_EQ(answer.Channel(), 3u);
    EXPECT_TRUE(answer.SecondStream());
    EXPECT_EQ(answer.result, 5u);
}

TEST(CenterOpenFailures, TheEleventhFailureDropsTheDeviceAndASuccessStartsAgain)
{
    struct Step {
        char op;  // 'f' fail, 's' succeed
        uint32_t channel;
        bool second;
        bool drop;
        uint32_t count;
    };
    std::vector<Step> steps;
    for (uint32_t i = 1; i <= 10; ++i)
        steps.push_back({'f', 1, false, false, i});
    steps.push_back({'f', 1, true, false, 1});  // the second stream counts apart
    // The main stream's eleventh failure in a row, still counted as 11 although the second stream
    // failed in between.
    steps.push_back({'f', 1, false, true, 11});
    steps.push_back({'s', 1, false, false, 0});
    steps.push_back({'f', 1, false, false, 1});
    steps.push_back({'f', 4, false, false, 0});  // no such channel
    OpenFailureCounter counter;
    // One counter runs through all steps, so their order matters: each expected count builds on
    // the steps before it.
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        // Succeed's result is not looked at, so the drop column has meaning for 'f' steps alone;
        // the count is compared after both kinds.
        if (s.op == 'f')
            EXPECT_EQ(counter.Fail(s.channel, s.second), s.drop) << "step " << i;
        else
            counter.Succeed(s.channel, s.second);
        EXPECT_EQ(counter.Count(s.channel, s.second), s.count) << "step " << i;
    }
}

TEST(CenterDeviceSlots, StreamSlotsOutsideTheChannelsAndClearingOneStream)
{
    CDevice device(nullptr, nullptr);
    // Channels 4 and 4294967295 (-1 as unsigned) lie outside the slots: setting them must store
    // nothing, and reading them gives null.
    CObjectBase stream;
    device.SetPreview(4, false, &stream);
    device.SetPreview(uint32_t(-1), false, &stream);
    EXPECT_EQ(device.GetPreview(4, false), nullptr);
    EXPECT_EQ(device.GetPreview(uint32_t(-1), false), nullptr);

    // The same object sits in two slots, so clearing has to match the stream kind as well as the
    // pointer: channel 2's second stream goes, channel 0's main stream stays.
    device.SetPreview(2, true, &stream);
    device.SetPreview(0, false, &stream);
    device.ClearPreview(&stream, true);
    EXPECT_EQ(device.GetPreview(2, true), nullptr);
    EXPECT_EQ(device.GetPreview(0, false), &stream);
}

TEST(CenterDeviceSlots, AcquireOfAnObjectWithoutChannelGivesNothing)
{
    CDevice device(nullptr, nullptr);
    CObjectBase login;
    device.Set(CDevice::kLoginSlot, &login);
    // Starts non-empty so that the test can tell a cleared peer text from one left untouched when
    // Acquire fails.
    std::string peer = "stale";
    EXPECT_EQ(device.Acquire(CDevice::kLoginSlot, peer), nullptr);
    EXPECT_TRUE(peer.empty());
    // A pointer other than the stored one clears nothing; the next call succeeds only because the
    // login is still in its slot.
    EXPECT_FALSE(device.ClearIf(CDevice::kLoginSlot, nullptr));
    EXPECT_TRUE(device.ClearIf(CDevice::kLoginSlot, &login));
    EXPECT_EQ(device.Get(CDevice::kLoginSlot), nullptr);
}

}  // namespace
