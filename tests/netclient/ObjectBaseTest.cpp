#include <gtest/gtest.h>

#include <vector>

#include "netclient/ClientTCP.h"
#include "netclient/ObjectBase.h"

namespace {

// Owners of two kinds; the counter tells which were deleted.
int g_deleted = 0;

class LoginOwner : public CObjectBase {
public:
    ~LoginOwner() override { ++g_deleted; }
    bool IsKindOf(ObjectKind kind) const override { return kind == ObjectKind::login; }
};

class PreviewOwner : public CObjectBase {
public:
    ~PreviewOwner() override { ++g_deleted; }
    bool IsKindOf(ObjectKind kind) const override { return kind == ObjectKind::preview; }
};

TEST(ObjectBase, HandleCheckLooksAtKindAndAliveFlag)
{
    auto* login = new LoginOwner;
    // Without a channel nothing holds the object alive: refused.
    EXPECT_EQ(CheckHandle(ObjectKind::login, login).get(), nullptr);
    auto* channel = new ClientTCP;
    channel->Bind(login);
    channel->AddRef();  // the connection's own reference
    {
        HandleRef held = CheckHandle(ObjectKind::login, login);
        EXPECT_EQ(held.get(), login);
        EXPECT_EQ(held.channel(), channel);
    }
    EXPECT_EQ(CheckHandle(ObjectKind::talk, login).get(), nullptr);  // another kind
    EXPECT_EQ(CheckHandle(ObjectKind::login, nullptr).get(), nullptr);
    int notAnObject = 0;
    EXPECT_EQ(CheckHandle(ObjectKind::login, &notAnObject).get(), nullptr);  // never read
    EXPECT_EQ(login->GetDeviceId(), 0xFFFFFFFFu);
    EXPECT_FALSE(login->IsOpen());
    EXPECT_TRUE(login->IsParkable());
    channel->Release();  // the last reference: the owner is parked, the channel deleted
    EXPECT_EQ(CheckHandle(ObjectKind::login, login).get(), nullptr);
    EXPECT_FALSE(login->IsAlive());
}

TEST(ObjectBase, EleventhClosedObjectPushesTheOldestOut)
{
    // Fill the list with objects of this test first.
    std::vector<CObjectBase*> parked;
    for (int i = 0; i < 10; ++i) {
        parked.push_back(new PreviewOwner);
        ParkClosedObject(parked.back());
    }
    EXPECT_EQ(ParkedObjectCount(), 10);
    const int deletedBefore = g_deleted;
    auto* eleventh = new PreviewOwner;
    ParkClosedObject(eleventh);
    EXPECT_EQ(ParkedObjectCount(), 10);
    EXPECT_EQ(g_deleted, deletedBefore + 1);
    // The pushed-out handle is no object any more: the check refuses it
    // without touching its memory.
    EXPECT_EQ(CheckHandle(ObjectKind::preview, parked[0]).get(), nullptr);
    EXPECT_EQ(CheckHandle(ObjectKind::preview, eleventh).get(), nullptr);
}

}  // namespace
