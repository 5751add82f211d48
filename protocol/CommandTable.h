#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/CommandIds.h"

// One row of the command answer table: a request command id, the command id
// of the answer a device sends back for it, and two numbers that travel with
// the row unread: a group number (a query and its matching change usually
// share one) and a kind number 1 to 4; both 0 where not recorded.
struct CommandAnswerRow {
    int32_t requestId;
    int32_t answerId;
    int32_t group;
    int32_t kind;
};

constexpr size_t kCommandAnswerRowCount = 468;

// Every request command a device session may send, with its answer command.
// Lookup is by request id, first match; a few rows repeat an earlier one.
extern const CommandAnswerRow CommandAnswerTable[kCommandAnswerRowCount];

// The first row whose request id is requestId, or null when the request is
// not in the table. The row is constant data that lives for the whole
// program.
const CommandAnswerRow* findCommandAnswer(int32_t requestId);
