/*
 * Pins down the bytes a user name is turned into and checks that the simulated device computes the
 * same ones. Names of up to eight characters get the shift added to each of the first eight bytes,
 * padding included; longer ones get it on the first byte only. Results are compared over the whole
 * output, so the zero fill counts too.
 */
#include "channeltool/UserNameTransform.h"

#include <gtest/gtest.h>

#include "tools/netsdk-device/NetSdkDevice.h"

namespace {

std::vector<unsigned char> bytesOf(const unsigned char (&out)[kUserNameOutputSize])
{
    return std::vector<unsigned char>(out, out + kUserNameOutputSize);
}

// Fills up with zeros, so the cases list only the leading bytes.
std::vector<unsigned char> expected(std::vector<unsigned char> head)
{
    head.resize(kUserNameOutputSize, 0);
    return head;
}

TEST(UserNameTransformTest, ShortNamesShiftEightBytesLongerOnlyTheFirst)
{
    const unsigned char k = kUserNameShift;
    struct Case {
        std::string name;
        std::vector<unsigned char> out;
    } cases[] = {
        {"", expected({k, k, k, k, k, k, k, k})},
        {"admin", expected({'a' + k, 'd' + k, 'm' + k, 'i' + k, 'n' + k, k, k, k})},
        {"abcdefgh", expected({'a' + k, 'b' + k, 'c' + k, 'd' + k, 'e' + k, 'f' + k, 'g' + k, 'h' + k})},
        {"abcdefghi", expected({'a' + k, 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'})},
        {"operator1234", expected({'o' + k, 'p', 'e', 'r', 'a', 't', 'o', 'r', '1', '2', '3', '4'})},
        {"\xff", expected({static_cast<unsigned char>(0xff + k), k, k, k, k, k, k, k})},  // modulo 256
    };
    for (const Case& c : cases) {
        unsigned char out[kUserNameOutputSize];
        ASSERT_TRUE(TransformUserName(c.name, out)) << c.name;
        EXPECT_EQ(bytesOf(out), c.out) << c.name;
    }
}

TEST(UserNameTransformTest, NamesUpTo31CharactersFitAndLongerAreRefused)
{
    unsigned char out[kUserNameOutputSize];
    ASSERT_TRUE(TransformUserName(std::string(31, 'u'), out));
    EXPECT_EQ(out[31], 0) << "the terminator fits";
    // The buffer still holds the 31-character result here, so the comparison that follows shows
    // that a refusal clears it.
    EXPECT_FALSE(TransformUserName(std::string(32, 'u'), out));
    EXPECT_EQ(bytesOf(out), expected({}));
}

TEST(UserNameTransformTest, SimulatedDeviceExpectsWhatTheToolSends)
{
    for (const std::string& name : std::vector<std::string>{"", "admin", "abcdefgh", "abcdefghi",
                                                            "operator1234", std::string(31, 'z')}) {
        unsigned char out[kUserNameOutputSize];
        ASSERT_TRUE(TransformUserName(name, out));
        // Reading the output as a C string needs a zero byte in it; the longest name here, 31
        // characters, leaves one at index 31.
        EXPECT_EQ(NetSdkDevice::expectedUser(name), std::string(reinterpret_cast<const char*>(out))) << name;
    }
    EXPECT_EQ(NetSdkDevice::expectedUser(std::string(32, 'z')), "");
}

}  // namespace
