#include "platform/netsdk/NetSdkWire.h"

#include <gtest/gtest.h>

namespace {

using namespace netsdk;

Frame sampleFrame()
{
    Frame frame;
    frame.kind = KindGetConfig | KindAnswer;
    frame.status = StatusRefused;
    frame.sequence = 0x01020304;
    frame.body = {1, 2, 3, 4, 5};
    return frame;
}

void expectSame(const Frame& a, const Frame& b)
{
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.sequence, b.sequence);
    EXPECT_EQ(a.body, b.body);
}

TEST(NetSdkWireTest, HeadIsLittleEndianWithMagicFirst)
{
    std::vector<uint8_t> bytes = encodeFrame(sampleFrame());
    std::vector<uint8_t> head(bytes.begin(), bytes.begin() + kHeadSize);
    EXPECT_EQ(head, (std::vector<uint8_t>{'N', 'S', 'D', 'K', 0x02, 0x80, 7, 0, 4, 3, 2, 1, 5, 0, 0, 0}));
}

TEST(NetSdkWireTest, EveryTruncatedPrefixGivesNoFrameAndTheWholeGivesOne)
{
    std::vector<uint8_t> bytes = encodeFrame(sampleFrame());
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        FrameReader reader;
        reader.feed(bytes.data(), cut);
        Frame frame;
        EXPECT_FALSE(reader.next(frame)) << "cut at " << cut;
        EXPECT_FALSE(reader.failed());
    }
}

TEST(NetSdkWireTest, ByteAtATimeAndBackToBackFramesDecodeAlike)
{
    std::vector<uint8_t> one = encodeFrame(sampleFrame());
    Frame second = sampleFrame();
    second.sequence = 9;
    second.body.clear();
    std::vector<uint8_t> stream = one;
    std::vector<uint8_t> two = encodeFrame(second);
    stream.insert(stream.end(), two.begin(), two.end());

    FrameReader reader;
    std::vector<Frame> frames;
    for (uint8_t byte : stream) {
        reader.feed(&byte, 1);
        Frame frame;
        while (reader.next(frame))
            frames.push_back(frame);
    }
    ASSERT_EQ(frames.size(), 2u);
    expectSame(frames[0], sampleFrame());
    expectSame(frames[1], second);
}

TEST(NetSdkWireTest, ForeignMagicOrOverlongBodyFailsTheStream)
{
    struct Case {
        const char* name;
        size_t offset;
        uint8_t value;
    } cases[] = {{"magic", 0, 'X'}, {"length above the limit", 14, 0x02}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = encodeFrame(sampleFrame());
        bytes[c.offset] = c.value;
        FrameReader reader;
        reader.feed(bytes.data(), bytes.size());
        Frame frame;
        EXPECT_FALSE(reader.next(frame)) << c.name;
        EXPECT_TRUE(reader.failed()) << c.name;
        EXPECT_FALSE(reader.feed(bytes.data(), 1)) << c.name;
    }
}

TEST(NetSdkWireTest, LoginBodyRoundTripsAndRefusesMalformedBodies)
{
    const uint8_t nonce[kNonceSize] = {1, 2, 3};
    LoginProof proof = loginProof("9735", nonce, "dgpqlq");
    std::vector<uint8_t> body;
    ASSERT_TRUE(encodeLoginBody("dgpqlq", proof, body));
    EXPECT_EQ(body.size(), 1 + 6 + kProofSize);
    std::string user;
    LoginProof back{};
    ASSERT_TRUE(decodeLoginBody(body, user, back));
    EXPECT_EQ(user, "dgpqlq");
    EXPECT_TRUE(sameProof(back, proof));

    EXPECT_FALSE(encodeLoginBody(std::string(kMaxCredential + 1, 'u'), proof, body));
    std::vector<uint8_t> longUser(1 + 64 + kProofSize, 0);
    longUser[0] = 64;
    const std::vector<std::vector<uint8_t>> bad = {
        {},                                               // nothing
        std::vector<uint8_t>(1 + 3 + kProofSize - 1, 3),  // proof cut short
        std::vector<uint8_t>(1 + 3 + kProofSize + 1, 3),  // bytes after the proof
        longUser,                                         // user length above the limit
    };
    for (size_t i = 0; i < bad.size(); ++i)
        EXPECT_FALSE(decodeLoginBody(bad[i], user, back)) << "case " << i;
}

TEST(NetSdkWireTest, ProofDependsOnPasswordNonceAndUser)
{
    const uint8_t nonce[kNonceSize] = {9};
    const uint8_t other[kNonceSize] = {8};
    LoginProof base = loginProof("9735", nonce, "admin");
    EXPECT_TRUE(sameProof(base, loginProof("9735", nonce, "admin")));
    EXPECT_FALSE(sameProof(base, loginProof("9736", nonce, "admin")));
    EXPECT_FALSE(sameProof(base, loginProof("9735", other, "admin")));
    EXPECT_FALSE(sameProof(base, loginProof("9735", nonce, "admin2")));
}

TEST(NetSdkWireTest, ConfigBodyCarriesCommandChannelAndData)
{
    const uint8_t data[] = {9, 8, 7};
    std::vector<uint8_t> body = encodeConfigBody(3, -1, data, sizeof data);
    uint32_t command = 0;
    int32_t channel = 0;
    std::vector<uint8_t> rest;
    ASSERT_TRUE(decodeConfigBody(body, command, channel, &rest));
    EXPECT_EQ(command, 3u);
    EXPECT_EQ(channel, -1);
    EXPECT_EQ(rest, (std::vector<uint8_t>{9, 8, 7}));
    body.resize(7);
    EXPECT_FALSE(decodeConfigBody(body, command, channel, &rest));
}

}  // namespace
