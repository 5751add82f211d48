// External interfaces, COM configuration items and virtual UARTs, and the
// byte blocks of the binary bodies: what setData accepts, when it reuses its
// block, and how the two classes differ in assignment.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/device/ExternInterfaces.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// Just the first eight bytes are given and the language sets the other 92 to zero. The rising
// values reveal where a copy started: a block set from kBytes + 4 begins with 5.
const unsigned char kBytes[100] = {1, 2, 3, 4, 5, 6, 7, 8};

// Runs the same refusals on either block class. A refused call must return false and change
// nothing, so both the pointer and the length of the earlier four bytes are compared afterwards.
template <class Block>
void expectRefusals()
{
    Block block;
    ASSERT_TRUE(block.setData(kBytes, 4));
    const unsigned char* before = block.getData();
    EXPECT_FALSE(block.setData(nullptr, 4));
    EXPECT_FALSE(block.setData(kBytes, 0));
    EXPECT_FALSE(block.setData(kBytes, -1));
    EXPECT_EQ(before, block.getData());
    EXPECT_EQ(4, block.getDataLength());
}

TEST(ByteBlocks, NullDataAndLengthsBelowOneAreRefused)
{
    expectRefusals<DataBuffer>();
    expectRefusals<ComData>();
    DataBuffer empty;
    EXPECT_EQ(nullptr, empty.getData());
    EXPECT_EQ(0, empty.getDataLength());
    EXPECT_EQ(416, empty.getTypeId());
    EXPECT_EQ(80, ComData().getTypeId());
}

TEST(ByteBlocks, ShorterSetReusesTheBlockAndLengthFollowsTheLastSet)
{
    DataBuffer block;
    ASSERT_TRUE(block.setData(kBytes, 100));
    const unsigned char* first = block.getData();
    // Ten bytes fit in the block made for 100, so the pointer stays the same while the reported
    // length drops to 10. The length therefore tells how much was last set, not how much room
    // there is.
    ASSERT_TRUE(block.setData(kBytes + 4, 10));
    EXPECT_EQ(first, block.getData());
    EXPECT_EQ(10, block.getDataLength());
    EXPECT_EQ(5, block.getData()[0]);
    ASSERT_TRUE(block.setData(kBytes, 50));
    EXPECT_EQ(50, block.getDataLength());
    EXPECT_EQ(0, std::memcmp(kBytes, block.getData(), 50));
    // Setting the block's own bytes is safe, also when they move to a new block.
    ASSERT_TRUE(block.setData(block.getData() + 1, 8));
    // The source began one byte into the block, so its first byte is the former second one, 2.
    EXPECT_EQ(2, block.getData()[0]);
}

TEST(ByteBlocks, EmptySourceLeavesADataBufferButEmptiesAComData)
{
    DataBuffer buffer;
    ASSERT_TRUE(buffer.setData(kBytes, 8));
    // Assigning an empty DataBuffer has no effect and the eight bytes remain. The same step on a
    // ComData below drops its bytes and leaves a null pointer with length 0, so code cannot treat
    // the two classes alike.
    buffer = DataBuffer();
    EXPECT_EQ(8, buffer.getDataLength());

    ComData com;
    ASSERT_TRUE(com.setData(kBytes, 8));
    com = ComData();
    EXPECT_EQ(0, com.getDataLength());
    EXPECT_EQ(nullptr, com.getData());

    ComData source;
    ASSERT_TRUE(source.setData(kBytes, 3));
    ComData copy(source);
    ASSERT_EQ(3, copy.getDataLength());
    // Equal bytes at different addresses show that the copy has a block of its own and does not
    // share the source's.
    EXPECT_NE(source.getData(), copy.getData());
    EXPECT_EQ(0, std::memcmp(kBytes, copy.getData(), 3));
    EXPECT_EQ(0, ComData(ComData()).getDataLength());
    // Self-assignment through a reference: a plain `x = x` is a compiler warning.
    const ComData& sameCom = com;
    com = sameCom;
    DataBuffer self;
    ASSERT_TRUE(self.setData(kBytes, 2));
    const DataBuffer& sameSelf = self;
    // Self-assignment must not release the block before copying from it; the length of 2 has to
    // survive.
    self = sameSelf;
    EXPECT_EQ(2, self.getDataLength());
}

}  // namespace

namespace {

TEST(ExternInterfaceXml, PortChildKeptWhenMissingAndReplacedWholeWhenPresent)
{
    RS485Device port;
    port.setComId(2);
    port.setComName("COM2");
    ExternInterface iface;
    iface.setInterfaceType(3);
    iface.setRS485Device(port);
    const std::string text = modeltest::write<ExternInterfaceXml>(iface, "ExternInterface");
    EXPECT_EQ(
        "<ExternInterface InterfaceType=\"3\">\n"
        "\t<RS485Device ComId=\"2\" ComName=\"COM2\" BaudRate=\"0\" DataBits=\"0\" StopBits=\"0\" "
        "Parity=\"0\" "
        "FlowControl=\"0\" />\n"
        "</ExternInterface>\n",
        text);
    // The attribute and the child follow different rules: a missing InterfaceType reads as 0, a
    // missing RS485Device keeps the old port.
    modeltest::read<ExternInterfaceXml>("<ExternInterface />", iface);
    EXPECT_EQ(0, iface.getInterfaceType());
    EXPECT_EQ("COM2", iface.getRS485Device().getComName());
    // A child that is present replaces the whole port, so naming just BaudRate clears ComName too.
    // The outer name E does not matter to the read.
    modeltest::read<ExternInterfaceXml>("<E><RS485Device BaudRate=\"9600\" /></E>", iface);
    EXPECT_EQ("", iface.getRS485Device().getComName());
    EXPECT_EQ(9600, iface.getRS485Device().getBaudRate());
}

TEST(COMConfigItemXml, FlagsReadTrueOnlyForTrueInAnyCase)
{
    COMConfigItem item;
    // HalfDuplexFlag is absent and reads false, the same result as the unrecognised "yes".
    modeltest::read<COMConfigItemXml>("<C InternalFlag=\"TRUE\" VirtualFlag=\"yes\" />", item);
    EXPECT_TRUE(item.getInternalFlag());
    EXPECT_FALSE(item.getVirtualFlag());
    EXPECT_FALSE(item.getHalfDuplexFlag());

    VirtualUARTItem uart;
    uart.setID(5);
    // An attribute spelled Id does not supply this ID: the result is 0, neither the 4 given here
    // nor the 5 set before.
    modeltest::read<VirtualUARTItemXml>("<V Id=\"4\" />", uart);
    EXPECT_EQ(0, uart.getID());

    std::vector<COMConfigItem> items(3);
    // Only the last item gets a path, so finding it at index 2 after the round trip shows that the
    // order was kept.
    items[2].setPath("/dev/ttyS2");
    modeltest::Node node = modeltest::make("RS232List");
    ASSERT_TRUE(COMConfigItemXml().createDomainXmlNodeList(items, node));
    std::vector<COMConfigItem> back;
    ASSERT_TRUE(COMConfigItemXml().parseDomainXmlNodeList(node, back));
    ASSERT_EQ(3u, back.size());
    EXPECT_EQ("/dev/ttyS2", back[2].getPath());
}

}  // namespace
