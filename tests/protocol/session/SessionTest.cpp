/*
 * Sends requests through an SDKSession to a simulated device and checks two things: the code each
 * request returns and the body objects it appends to the caller's list. A test scripts the
 * device's reply to a command, sends the request and compares; a script covers one request, after
 * which the device answers normally again. Session and connection last for the whole test, so a
 * frame that one request leaves unread is met by the next. The tests at the end check the matching
 * rule and the choice of result code without a device.
 */
#include <gtest/gtest.h>

#include "base/ValueClasses.h"
#include "protocol/TransferTcp.h"
#include "protocol/bodies_xml/EtSessionBodies.h"
#include "tests/protocol/session/SessionFixtures.h"

namespace {

using simdevice::ReplyKind;

constexpr int kKeepAlive = 11007;
constexpr int kReadHostNetwork = 32504;
constexpr int kResultType = EtResult::TYPE_ID;
constexpr int kSessionIdType = EtSessionId::TYPE_ID;

using SessionTest = DeviceSessionTest;

TEST_F(SessionTest, AnswerWithResultZeroSucceeds)
{
    CommandBodyList answer;
    ASSERT_EQ(request(kKeepAlive, answer), 0);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0]->getTypeId(), kResultType);
}

TEST_F(SessionTest, RequestHeadCarriesSessionIdSequenceAndCommand)
{
    CommandBodyList answer;
    ASSERT_EQ(request(kKeepAlive, answer), 0);
    // The first request went out with request id 0, the id of a new session; from here on the id
    // set on the session is the one in the head.
    session->setSessionId(4321);
    device.script(kKeepAlive, ReplyKind::Normal);
    ASSERT_EQ(request(kKeepAlive, answer), 0);
    auto requests = device.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].requestId, 0u);
    EXPECT_EQ(requests[1].requestId, 4321u);
    EXPECT_EQ(requests[0].version, 1u);
    EXPECT_EQ(requests[0].commandId, uint32_t(kKeepAlive));
    // The sequence is 16 bits wide, so the sum is cut back to that width: after 65535 the next
    // value is 0, not 65536.
    EXPECT_EQ(uint16_t(requests[0].sequence + 1), requests[1].sequence);
}

TEST_F(SessionTest, DeviceResultCodesComeBackUnchanged)
{
    // Each row gives the scripted reply and code, the code the request must return and the number
    // of objects it must append. A body without an EtResult gives -501, whatever code was
    // scripted.
    struct Case {
        ReplyKind kind;
        int code;
        int expected;
        size_t objects;
    } cases[] = {
        {ReplyKind::ResultCode, -23, -23, 1},
        {ReplyKind::TwoResults, -77, -77, 2},  // the last EtResult wins
        {ReplyKind::TwoResults, 0, 0, 2},
        {ReplyKind::NoResult, 0, -501, 0},
    };
    for (const Case& c : cases) {
        device.script(kKeepAlive, c.kind, c.code);
        // A fresh list for each case, because a request appends and the sizes would otherwise add
        // up.
        CommandBodyList answer;
        EXPECT_EQ(request(kKeepAlive, answer), c.expected) << int(c.kind);
        EXPECT_EQ(answer.size(), c.objects) << int(c.kind);
    }
}

TEST_F(SessionTest, AnswerWithoutResultStillHandsOverItsObjects)
{
    device.script(kReadHostNetwork, ReplyKind::NoResult);
    CommandBodyList answer;
    // The -501 says that no EtResult was in the body, not that the answer was lost: the domain
    // list that did arrive is still appended.
    EXPECT_EQ(request(kReadHostNetwork, answer), -501);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0]->getTypeId(), DOMAIN_LIST_TYPE_ID);
}

TEST_F(SessionTest, AnswerListIsAppendedToNotCleared)
{
    CommandBodyList answer;
    // This object stands for what a caller already holds; it must stay at index 0, with the result
    // of the request behind it.
    EtSessionId first;
    addBodyObject(answer, first);
    ASSERT_EQ(request(kKeepAlive, answer), 0);
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer[0]->getTypeId(), kSessionIdType);
    EXPECT_EQ(answer[1]->getTypeId(), kResultType);
}

TEST_F(SessionTest, WrongAnswerCommandFailsAtOnceAndAppendsNothing)
{
    device.script(kKeepAlive, ReplyKind::WrongCommand);
    CommandBodyList answer;
    // The frame has the right request id and sequence but another command. That ends the request
    // with -501, where a foreign frame would have let it read on.
    EXPECT_EQ(request(kKeepAlive, answer), -501);
    EXPECT_TRUE(answer.empty());
    // The session serves the next request.
    EXPECT_EQ(request(kKeepAlive, answer), 0);
}

TEST_F(SessionTest, UpToThreeForeignFramesAreSkipped)
{
    // One request makes at most four receives. With 3 foreign frames the fourth receive gets the
    // answer; with 4 all receives are used up and the request ends with -501.
    struct Case {
        int foreign;
        int expected;
    } cases[] = {{1, 0}, {3, 0}, {4, -501}};
    for (const Case& c : cases) {
        device.script(kKeepAlive, ReplyKind::ForeignFirst, 0, c.foreign);
        CommandBodyList answer;
        EXPECT_EQ(request(kKeepAlive, answer), c.expected) << c.foreign;
        if (c.expected != 0) {
            EXPECT_TRUE(answer.empty());
        }
    }
}

TEST_F(SessionTest, FourthForeignFrameEndsWithoutAFifthReceive)
{
    device.script(kKeepAlive, ReplyKind::ForeignFirst, 0, 4);
    CommandBodyList answer;
    EXPECT_EQ(request(kKeepAlive, answer), -501);
    // The real answer is still in the stream and is skipped as foreign by the
    // next request, which then gets its own answer.
    EXPECT_EQ(request(kKeepAlive, answer), 0);
    EXPECT_EQ(answer.size(), 1u);
}

TEST_F(SessionTest, AnswersOfAnotherRequestIdOrSequenceAreNotTaken)
{
    for (ReplyKind kind : {ReplyKind::ForeignRequestId, ReplyKind::WrongSequence}) {
        session->setTimeout(kQuickTimeoutMs);
        device.script(kKeepAlive, kind);
        CommandBodyList answer;
        // Such a frame counts as foreign, so the request goes on waiting for its own answer and
        // ends with the time-out code -213, not with -501.
        EXPECT_EQ(request(kKeepAlive, answer), -213) << int(kind);
        EXPECT_TRUE(answer.empty());
    }
}

TEST_F(SessionTest, SilentDeviceTimesOut)
{
    session->setTimeout(kQuickTimeoutMs);
    device.script(kKeepAlive, ReplyKind::Silent);
    CommandBodyList answer;
    EXPECT_EQ(request(kKeepAlive, answer), -213);
}

// A device that spreads its answer thin cannot hold a request past its
// time-out: the time-out is one deadline for the whole answer, not a limit on
// each read (each byte here comes well within the time-out).
TEST_F(SessionTest, TrickledAnswerEndsAtTheRequestsDeadline)
{
    for (ReplyKind kind : {ReplyKind::TrickleHead, ReplyKind::TricklePayload}) {
        // The case before leaves its answer partly read in the stream, so each kind gets a new
        // connection and head parser.
        ASSERT_EQ(connectTransfer(deviceInfoFor(device), kTcpTransferKind, transfer, 2000), 0);
        transfer->setHeadParser(
            holdNew<ICommandHeadParser>(std::unique_ptr<ICommandHeadParser>(createCommandHeadParser(1))));
        session->setTransfer(transfer);
        session->setTimeout(300);
        device.script(kKeepAlive, kind, 0, 20);
        CommandBodyList answer;
        EXPECT_EQ(request(kKeepAlive, answer), -213) << int(kind);
        EXPECT_TRUE(answer.empty());
        transfer->closeSocket();
    }
}

// A head may announce up to 16 MiB; the transfer holds only what arrived.
TEST_F(SessionTest, AnnouncedPayloadIsNotHeldBeforeItArrives)
{
    session->setTimeout(kQuickTimeoutMs);
    device.script(kKeepAlive, ReplyKind::Announce, 16 * 1024 * 1024, 100);
    CommandBodyList answer;
    EXPECT_EQ(request(kKeepAlive, answer), -213);
    // The time-out struck inside the payload and the transfer keeps the unfinished frame, so its
    // buffer can still be measured here: below 65536 bytes, although 16777216 were announced.
    TCPTransfer* tcp = dynamic_cast<TCPTransfer*>(transfer.get());
    ASSERT_NE(tcp, nullptr);
    EXPECT_TRUE(tcp->isInsideFrame());
    EXPECT_LT(tcp->pendingFrameCapacity(), 64u * 1024u);
}

// The device keeps a bounded window of the requests it received, so a long
// run holds bounded memory; its counts stay exact.
TEST(SimDeviceRequests, KeepsABoundedWindowAndExactCounts)
{
    // This test does without the fixture, because the device needs its own options, so it has to
    // register the domains and connect by itself.
    ASSERT_TRUE(registerAllDomains());
    simdevice::Options options;
    options.keptRequests = 3;
    simdevice::SimDevice device(options);
    ASSERT_TRUE(device.start());
    registerTCPTransferFactory();
    SafePointer<ITransfer> transfer;
    ASSERT_EQ(connectTransfer(deviceInfoFor(device), kTcpTransferKind, transfer, 2000), 0);
    transfer->setHeadParser(
        holdNew<ICommandHeadParser>(std::unique_ptr<ICommandHeadParser>(createCommandHeadParser(1))));
    SDKSession session;
    session.setDeviceInfo(deviceInfoFor(device));
    session.setTransfer(transfer);
    session.setTimeout(2000);
    for (int i = 0; i < 10; ++i) {
        CommandBodyList body, answer;
        ASSERT_EQ(session.request(kKeepAlive, body, answer), 0);
    }
    std::vector<simdevice::ReceivedRequest> kept = device.requests();
    // Ten requests were sent and three are kept, while the count per command below still says 10.
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept.back().sequence, device.requests().back().sequence);
    EXPECT_LT(kept.front().sequence, kept.back().sequence);
    EXPECT_EQ(device.requestCount(kKeepAlive), 10u);
}

TEST_F(SessionTest, LateAnswerIsDroppedByTheNextRequest)
{
    session->setTimeout(kQuickTimeoutMs);
    device.script(kKeepAlive, ReplyKind::Late);
    CommandBodyList answer;
    EXPECT_EQ(request(kKeepAlive, answer), -213);
    // The late answer may still reach the stream. It carries the old sequence, so the next request
    // skips it as foreign; the single object at the end shows that nothing of it was appended.
    session->setTimeout(2000);
    device.script(kKeepAlive, ReplyKind::ResultCode, -9);
    EXPECT_EQ(request(kKeepAlive, answer), -9);
    EXPECT_EQ(answer.size(), 1u);
}

TEST_F(SessionTest, HeadSplitAcrossReadsIsReassembled)
{
    device.script(kKeepAlive, ReplyKind::SplitHead);
    CommandBodyList answer;
    EXPECT_EQ(request(kKeepAlive, answer), 0);
}

TEST_F(SessionTest, UnparsableFrameEndsTheRequest)
{
    device.script(kKeepAlive, ReplyKind::BadBody);
    CommandBodyList answer;
    EXPECT_EQ(request(kKeepAlive, answer), -233);
}

TEST_F(SessionTest, ConnectionClosedMidPayloadFailsTheReceive)
{
    device.script(kReadHostNetwork, ReplyKind::CloseMidPayload);
    CommandBodyList answer;
    // A closed connection has its own code, -212, and is not reported as a time-out (-213); the
    // part of the payload that came is not handed over.
    EXPECT_EQ(request(kReadHostNetwork, answer), -212);
    EXPECT_TRUE(answer.empty());
}

TEST_F(SessionTest, CommandMissingFromTheTableIsSentThenRefused)
{
    CommandBodyList answer;
    EXPECT_EQ(request(12345, answer), -506);
    // The command is looked up after the answer has arrived: the device did receive the request,
    // and when it stays silent the result is -213 instead of -506.
    EXPECT_EQ(device.requestCount(12345), 1u);
    session->setTimeout(kQuickTimeoutMs);
    device.script(12345, ReplyKind::Silent);
    EXPECT_EQ(request(12345, answer), -213);
}

TEST_F(SessionTest, ClosedSessionFailsWithTheTransfersCode)
{
    session->close();
    CommandBodyList answer;
    // The same -4 as for a session that was given no transfer, and nothing reaches the device.
    EXPECT_EQ(request(kKeepAlive, answer), -4);
    EXPECT_EQ(device.requestCount(kKeepAlive), 0u);
}

TEST(SessionAlone, WithoutTransferRequestFails)
{
    SDKSession session;
    CommandBodyList body;
    CommandBodyList answer;
    EXPECT_EQ(session.request(kKeepAlive, body, answer), -4);
    EXPECT_EQ(session.getTimeout(), 5000);
    EXPECT_EQ(session.getSessionId(), 0);
}

TEST(SessionAlone, EmptyTransferIsAnOwningPointerMisuse)
{
    SDKSession session;
    EXPECT_THROW(session.setTransfer(SafePointer<ITransfer>()), QKRuntimeError);
}

// ---- The matching rule alone ---------------------------------------------------

TEST(AnswerMatching, RequestIdSequenceAndCommandDecide)
{
    // The request waits for id 77, sequence 5 and command 10000. Id and sequence are compared
    // first: if either differs the frame is foreign, even when the command differs too; the
    // command counts once both agree.
    struct Case {
        uint32_t requestId;
        uint16_t sequence;
        uint32_t commandId;
        AnswerMatch expected;
    } cases[] = {
        {77, 5, 10000, AnswerMatch::Match},        {78, 5, 10000, AnswerMatch::Foreign},
        {77, 6, 10000, AnswerMatch::Foreign},      {78, 6, 11002, AnswerMatch::Foreign},
        {77, 5, 11002, AnswerMatch::WrongCommand},
    };
    for (const Case& c : cases) {
        SDKCommandHeadInfo head;
        head.setRequestId(c.requestId);
        head.setSequence(c.sequence);
        head.setCommandId(c.commandId);
        EXPECT_EQ(matchAnswer(head, 77, 5, 10000), c.expected) << c.requestId << " " << c.sequence;
    }
}

TEST(AnswerMatching, LastResultCodeWins)
{
    CommandBodyList body;
    EXPECT_EQ(answerResultCode(body), -501);
    EtResult failed;
    failed.setCode(-3);
    // A new EtResult has code 0, so appending it turns the -3 before it into success.
    EtResult fine;
    addBodyObject(body, failed);
    EXPECT_EQ(answerResultCode(body), -3);
    addBodyObject(body, fine);
    EXPECT_EQ(answerResultCode(body), 0);
}

}  // namespace
