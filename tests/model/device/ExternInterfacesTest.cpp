// Byte blocks of the binary bodies: what setData accepts, when it reuses its
// block, and how the two classes differ in assignment.

#include <gtest/gtest.h>

#include <cstring>

#include "model/device/ExternInterfaces.h"

namespace {

const unsigned char kBytes[100] = {1, 2, 3, 4, 5, 6, 7, 8};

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
    ASSERT_TRUE(block.setData(kBytes + 4, 10));
    EXPECT_EQ(first, block.getData());
    EXPECT_EQ(10, block.getDataLength());
    EXPECT_EQ(5, block.getData()[0]);
    ASSERT_TRUE(block.setData(kBytes, 50));
    EXPECT_EQ(50, block.getDataLength());
    EXPECT_EQ(0, std::memcmp(kBytes, block.getData(), 50));
    // Setting the block's own bytes is safe, also when they move to a new block.
    ASSERT_TRUE(block.setData(block.getData() + 1, 8));
    EXPECT_EQ(2, block.getData()[0]);
}

TEST(ByteBlocks, EmptySourceLeavesADataBufferButEmptiesAComData)
{
    DataBuffer buffer;
    ASSERT_TRUE(buffer.setData(kBytes, 8));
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
    EXPECT_NE(source.getData(), copy.getData());
    EXPECT_EQ(0, std::memcmp(kBytes, copy.getData(), 3));
    EXPECT_EQ(0, ComData(ComData()).getDataLength());
    com = com;
    DataBuffer self;
    ASSERT_TRUE(self.setData(kBytes, 2));
    self = self;
    EXPECT_EQ(2, self.getDataLength());
}

}  // namespace
