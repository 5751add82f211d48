// The exported address tool's assignment copies the listed addresses.

#include "base/IPTool.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>

#include "base/NetworkCards.h"

namespace {

// Stands in for the machine's real cards, so the addresses and their order are the same wherever
// the test runs.
class TwoCards : public NetworkCardSource {
public:
    bool listCards(std::vector<NetworkCard>& cards) const override
    {
        cards.clear();
        for (const char* ip : {"192.168.7.3", "10.9.8.7"}) {
            NetworkCard card;
            // The size before the push numbers the cards: eth0, then eth1. This relies on the
            // clear() above.
            card.name = std::string("eth") + std::to_string(cards.size());
            card.up = true;
            card.hardwareType = 1;
            sockaddr_storage stored{};
            sockaddr_in* v4 = reinterpret_cast<sockaddr_in*>(&stored);
            v4->sin_family = AF_INET;
            inet_pton(AF_INET, ip, &v4->sin_addr);
            card.addresses.push_back(stored);
            cards.push_back(card);
        }
        return true;
    }
};

}  // namespace

// The second tool never calls enumIPList() itself, so the two addresses it returns have to come
// through the assignment. They are also checked by index, which must follow the order of the
// source.
TEST(IPToolAssignmentTest, AssignmentCopiesTheListedAddresses)
{
    TwoCards cards;
    IPTool listed(cards);
    ASSERT_TRUE(listed.enumIPList(1));
    ASSERT_EQ(listed.getEnumIPNum(), 2);
    IPTool copy(cards);
    copy = listed;
    ASSERT_EQ(copy.getEnumIPNum(), 2);
    char first[IPTool::kAddressSize] = {};
    char second[IPTool::kAddressSize] = {};
    ASSERT_TRUE(copy.getEnumIP(0, first));
    ASSERT_TRUE(copy.getEnumIP(1, second));
    EXPECT_STREQ(first, "192.168.7.3");
    EXPECT_STREQ(second, "10.9.8.7");
}
