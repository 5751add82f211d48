/*
 * Pins the contents of the table that pairs a request id with its answer id, group and kind. The
 * tests either walk CommandAnswerTable itself and count or compare its rows, or ask
 * findCommandAnswer for single ids and check what comes back. The totals are exact, so a row added
 * or dropped needs new numbers here.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "protocol/CommandTable.h"

namespace {

TEST(CommandTable, HoldsEveryRowOnce)
{
    std::set<int32_t> requests;
    std::map<int32_t, int> repeats;
    int generic = 0;
    int nextId = 0;
    int other = 0;
    for (const CommandAnswerRow& row : CommandAnswerTable) {
        // An id seen before counts only as a repeat, so the three tallies cover distinct ids: 196
        // + 262 + 7 = 465, and the 3 repeats bring that to 468 rows.
        if (!requests.insert(row.requestId).second) {
            ++repeats[row.requestId];
            continue;
        }
        if (row.answerId == kGenericAnswerCommand)
            ++generic;
        else if (row.answerId == row.requestId + 1)
            ++nextId;
        else
            ++other;
    }
    EXPECT_EQ(kCommandAnswerRowCount, 468u);
    EXPECT_EQ(requests.size(), 465u);
    EXPECT_EQ(generic, 196);
    EXPECT_EQ(nextId, 262);
    EXPECT_EQ(other, 7);
    EXPECT_EQ(repeats, (std::map<int32_t, int>{{15023, 1}, {15024, 2}}));
}

TEST(CommandTable, RepeatedRowsEqualTheFirst)
{
    for (int32_t id : {15023, 15024}) {
        const CommandAnswerRow* first = findCommandAnswer(id);
        ASSERT_NE(first, nullptr);
        for (const CommandAnswerRow& row : CommandAnswerTable) {
            if (row.requestId != id)
                continue;
            EXPECT_EQ(row.answerId, first->answerId);
            EXPECT_EQ(row.group, first->group);
            EXPECT_EQ(row.kind, first->kind);
        }
    }
}

TEST(CommandTable, RowsThatTheSessionsUse)
{
    struct Case {
        int32_t request;
        int32_t answer;
        int32_t group;
        int32_t kind;
    } cases[] = {
        {11001, 11002, 128, 4}, {11003, 10000, 129, 4}, {11007, 10000, 615, 3},
        {32504, 32505, 444, 2}, {32506, 10000, 444, 1}, {14006, 14006, 143, 4},
    };
    for (const Case& c : cases) {
        const CommandAnswerRow* row = findCommandAnswer(c.request);
        ASSERT_NE(row, nullptr) << c.request;
        EXPECT_EQ(row->answerId, c.answer);
        EXPECT_EQ(row->group, c.group);
        EXPECT_EQ(row->kind, c.kind);
    }
}

TEST(CommandTable, OtherPairs)
{
    // Six of these pairs fit neither common rule; with 14006, which answers itself, they make the
    // seven counted as other. 60129 answers with the next id and 43858 with 10000.
    std::map<int32_t, int32_t> pairs = {{15008, 15030}, {31041, 31026}, {34903, 34902}, {35033, 35035},
                                        {43810, 43812}, {43860, 41025}, {60129, 60130}, {43858, 10000}};
    for (const auto& pair : pairs) {
        const CommandAnswerRow* row = findCommandAnswer(pair.first);
        ASSERT_NE(row, nullptr) << pair.first;
        EXPECT_EQ(row->answerId, pair.second) << pair.first;
    }
}

TEST(CommandTable, UnknownRequestsAreAbsent)
{
    // 10000 and 11002 do occur in the table, but as answers; the lookup goes by request id alone.
    for (int32_t id : {0, -1, 10000, 11002, 12345, 99999})
        EXPECT_EQ(findCommandAnswer(id), nullptr) << id;
}

}  // namespace

namespace {

// Every named request id the libraries send has its answer row.
TEST(CommandIds, EveryNamedRequestIsInTheAnswerTable)
{
    struct Named {
        const char* name;
        int32_t id;
    };
// SDK_REQUEST_COMMANDS applies this macro to its names and ids; #name keeps the name as text for
// the failure message.
#define NAMED_COMMAND(name, id) {#name, id},
    const Named requests[] = {SDK_REQUEST_COMMANDS(NAMED_COMMAND)};
#undef NAMED_COMMAND
    for (const Named& n : requests)
        EXPECT_NE(findCommandAnswer(n.id), nullptr) << n.name;
}

}  // namespace
