/*
 * Checks the two command records and the body list that one of them carries. A SDKCommandParam
 * holds a head and a list of shared objects; a BinCommandParam holds an id and a data block whose
 * capacity and used length are kept apart. The list tests look objects up by type id, and by
 * element type as well for lists, and check that a lookup without a match leaves the caller's
 * target alone.
 */
#include "protocol/CommandParam.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/QKRuntimeError.h"
#include "base/ValueClasses.h"

namespace {

TEST(SDKCommandParam, StartsWithKindOneZeroHeadAndEmptyBody)
{
    SDKCommandParam record;
    EXPECT_EQ(record.getKind(), kSDKCommandKind);
    EXPECT_EQ(record.getHead().getCommandId(), 0u);
    EXPECT_TRUE(record.getBody().empty());
}

TEST(SDKCommandParam, SetHeadCopiesKindAndFields)
{
    SDKCommandHeadInfo head;
    head.setKind(1);
    head.setCommandId(11001);
    head.setFlag2(true);
    SDKCommandParam record;
    record.setHead(head);
    EXPECT_EQ(record.getHead().getKind(), 1);
    EXPECT_EQ(record.getHead().getCommandId(), 11001u);
    EXPECT_TRUE(record.getHead().getFlag2());
}

// Copying the list copies the owning pointers, not the objects. The count is 2 because the local
// list and the record each hold the same object, so a change made through one is seen through the
// other.
TEST(SDKCommandParam, SetBodySharesTheObjects)
{
    CommandBodyList body;
    addBodyObject(body, QKInterger(5));
    SDKCommandParam record;
    record.setBody(body);
    ASSERT_EQ(record.getBody().size(), 1u);
    EXPECT_EQ(record.getBody()[0].get(), body[0].get());
    EXPECT_EQ(body[0].record()->count(), 2);
}

// The block exists from the start, so getData() is not null although the used length is 0.
TEST(BinCommandParam, StartsWithIdMinusOneAnd1024ZeroBytes)
{
    BinCommandParam record;
    EXPECT_EQ(record.getKind(), kBinCommandKind);
    EXPECT_EQ(record.getId(), -1);
    EXPECT_EQ(record.getDataLength(), 0);
    ASSERT_NE(record.getData(), nullptr);
    EXPECT_EQ(record.getDataCapacity(), 1024);
    EXPECT_EQ(std::vector<char>(record.getData(), record.getData() + 1024), std::vector<char>(1024, 0));
}

// 2000 bytes do not fit the initial 1024, so the block grows to exactly 2000. Writing 10 bytes
// then lowers the length but keeps the same block, so the capacity does not tell how much data is
// valid.
TEST(BinCommandParam, SetDataGrowsTheBlockAndKeepsItForSmallerData)
{
    BinCommandParam record;
    const std::vector<char> big(2000, 'b');
    record.setData(big.data(), 2000);
    EXPECT_EQ(record.getDataCapacity(), 2000);
    EXPECT_EQ(record.getDataLength(), 2000);
    const char* block = record.getData();
    record.setData("0123456789", 10);
    EXPECT_EQ(record.getData(), block);
    EXPECT_EQ(record.getDataCapacity(), 2000);
    EXPECT_EQ(record.getDataLength(), 10);
    EXPECT_EQ(std::string(record.getData(), 10), "0123456789");
}

// The needed size is compared with the capacity, not with the current length: 1500 fits into 2000
// and keeps the block, 3000 does not and grows it.
TEST(BinCommandParam, ABlockLargeEnoughIsReusedAndOnlyMoreDataGrowsIt)
{
    BinCommandParam record;
    const std::vector<char> big(3000, 'b');
    record.setData(big.data(), 2000);
    const char* block = record.getData();
    record.setData(big.data(), 1500);
    EXPECT_EQ(record.getData(), block);
    EXPECT_EQ(record.getDataCapacity(), 2000);
    EXPECT_EQ(record.getDataLength(), 1500);
    record.setData(big.data(), 3000);
    EXPECT_EQ(record.getDataCapacity(), 3000);
    EXPECT_EQ(record.getDataLength(), 3000);
    EXPECT_EQ(std::vector<char>(record.getData(), record.getData() + 3000), big);
}

// Both bad calls are ignored as a whole: neither the length nor the bytes of "abc" change, and
// nothing is thrown.
TEST(BinCommandParam, NegativeOrNullDataChangesNothing)
{
    BinCommandParam record;
    record.setData("abc", 3);
    record.setData("xyz", -1);
    record.setData(nullptr, 5);
    EXPECT_EQ(record.getDataLength(), 3);
    EXPECT_EQ(std::string(record.getData(), 3), "abc");
}

// The length is clamped to 0 up to the capacity, so 5000 becomes 1024 and -3 becomes 0. Code that
// reads getDataLength() bytes therefore stays inside the block.
TEST(BinCommandParam, DataLengthCannotPromiseMoreThanTheBlock)
{
    BinCommandParam record;
    record.setDataLength(5000);
    EXPECT_EQ(record.getDataLength(), 1024);
    record.setDataLength(-3);
    EXPECT_EQ(record.getDataLength(), 0);
}

// The string in front is skipped, and of the two integers the earlier wins. findBodyObject shares
// the entry itself, while getBodyObject copies its value into the caller's object.
TEST(BodyList, FindTakesTheFirstObjectOfTheType)
{
    CommandBodyList body;
    addBodyObject(body, QKString());
    addBodyObject(body, QKInterger(1));
    addBodyObject(body, QKInterger(2));
    SafePointer<BaseDomain> found;
    ASSERT_TRUE(findBodyObject(+QKInterger::TYPE_ID, 0, body, found));
    EXPECT_EQ(found.get(), body[1].get());
    QKInterger value;
    ASSERT_TRUE(getBodyObject(body, value));
    EXPECT_EQ(value.getValue(), 1);
}

// Both entries have the same list type id, so just the element type tells them apart. Without it
// the search would stop at the list of strings. For objects that are not lists the element type is
// passed as 0.
TEST(BodyList, ListObjectsMatchOnTheirElementTypeToo)
{
    CommandBodyList body;
    body.push_back(SafePointer<BaseDomain>(new DomainVectorContainer<QKString>()));
    body.push_back(SafePointer<BaseDomain>(new DomainVectorContainer<QKInterger>()));
    SafePointer<BaseDomain> found;
    ASSERT_TRUE(findBodyObject(DOMAIN_LIST_TYPE_ID, +QKInterger::TYPE_ID, body, found));
    EXPECT_EQ(found.get(), body[1].get());
    EXPECT_FALSE(findBodyObject(DOMAIN_LIST_TYPE_ID, +QKBool::TYPE_ID, body, found));
    EXPECT_EQ(found.get(), body[1].get());  // kept what it held
}

TEST(BodyList, MissingObjectLeavesTheTargetUnchanged)
{
    CommandBodyList body;
    addBodyObject(body, QKString());
    QKInterger value(77);
    EXPECT_FALSE(getBodyObject(body, value));
    EXPECT_EQ(value.getValue(), 77);
}

// The list has one entry that holds no object. The search looks into each entry it passes, so the
// null pointer prints a report and throws instead of being skipped.
TEST(BodyList, AnEmptyEntryIsAnOwningPointerMisuse)
{
    CommandBodyList body(1);
    SafePointer<BaseDomain> found;
    testing::internal::CaptureStdout();
    EXPECT_THROW(findBodyObject(+QKInterger::TYPE_ID, 0, body, found), QKRuntimeError);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SafePointer Report:class BaseDomain Use NULL pointer ->\n");
}

}  // namespace
