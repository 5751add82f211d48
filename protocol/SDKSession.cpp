/*
 * Carries out one request at a time over a transfer: it frames a command, sends it and reads
 * frames until one answers it. The request id and sequence number that went out are also what
 * incoming frames are compared with. The session's lock is held from the sequence draw to the
 * answer, so requests from several threads cannot mix their frames. Objects of the matching frame
 * go to the caller, and the result code is taken from them.
 */
#include "protocol/SDKSession.h"

#include <memory>

#include "base/ByteBuffer.h"
#include "base/Clock.h"
#include "base/ErrorCodes.h"
#include "base/HoldNew.h"
#include "protocol/CommandProtocolParser.h"
#include "protocol/CommandSequence.h"
#include "protocol/CommandTable.h"
#include "protocol/bodies_xml/EtSessionBodies.h"

namespace {

constexpr int kSdkParserKind = 1;

SafePointer<ICommandProtocolParser> makeParser()
{
    return holdNew<ICommandProtocolParser>(
        std::unique_ptr<ICommandProtocolParser>(createCommandProtocolParser(kSdkParserKind)));
}

}  // namespace

AnswerMatch matchAnswer(const SDKCommandHeadInfo& head, int sessionId, uint16_t sequence, int expectedAnswer)
{
    // Ownership is tested before the command, so a stray frame with a different command counts as
    // foreign and does not end the request. The id is compared as unsigned: a session id of -1
    // matches 0xFFFFFFFF.
    if (head.getRequestId() != static_cast<uint32_t>(sessionId) || head.getSequence() != sequence)
        return AnswerMatch::Foreign;
    if (head.getCommandId() != static_cast<uint32_t>(expectedAnswer))
        return AnswerMatch::WrongCommand;
    return AnswerMatch::Match;
}

int answerResultCode(const CommandBodyList& body)
{
    int result = kSdkUnexpectedAnswer;
    // The loop does not stop at the first result: codes 5 and then 0 give 0.
    for (const SafePointer<BaseDomain>& object : body) {
        if (object->getTypeId() == EtResult::TYPE_ID)
            result = static_cast<const EtResult&>(*object).getCode();
    }
    return result;
}

SDKSession::SDKSession() : parser(makeParser()) {}

SDKSession::~SDKSession() = default;

void SDKSession::setDeviceInfo(const DeviceInfoEx& info)
{
    // No lock is taken here although request reads the address under it, so the description must
    // be set before other threads use the session, as loginDevice does.
    deviceInfo = info;
    // Resolved once: the address is the same for every request of the session.
    connectAddr = deviceInfo.getConnectAddr();
}

void SDKSession::setTransfer(const SafePointer<ITransfer>& newTransfer)
{
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    transfer = newTransfer;
}

void SDKSession::close()
{
    // A running request holds this lock, so close waits for it to finish and cannot cut short a
    // receive.
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    if (!transfer.isNull())
        transfer->closeSocket();
}

int SDKSession::request(int commandId, const CommandBodyList& body, CommandBodyList& answer)
{
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    if (transfer.isNull())
        return kSdkNullPointer;
    uint16_t sequence = nextSequence();
    // Read once, so that sending and matching use the same id even if another thread sets a new
    // one meanwhile.
    int requestId = sessionId.load();
    int result = sendRequest(commandId, requestId, sequence, body);
    if (result != 0)
        return result;
    return receiveAnswer(commandId, requestId, sequence, answer);
}

int SDKSession::sendRequest(int commandId, int requestId, uint16_t sequence, const CommandBodyList& body)
{
    SDKCommandHeadInfo head;
    head.setVersion(1);
    head.setSequence(sequence);
    head.setCommandId(static_cast<uint32_t>(commandId));
    head.setRequestId(static_cast<uint32_t>(requestId));
    std::unique_ptr<SDKCommandParam> command = std::make_unique<SDKCommandParam>();
    command->setHead(head);
    command->setBody(body);
    SafePointer<CommandParam> held = holdNew<CommandParam>(std::move(command));
    ByteBuffer frame;
    if (!parser->createCommand(held, frame))
        return kSdkPacketNotMade;
    return transfer->sendCommand(frame, connectAddr, kSendTimeoutMs);
}

int SDKSession::receiveAnswer(int commandId, int requestId, uint16_t sequence, CommandBodyList& answer)
{
    // The answer row never changes during a request, so it is looked up once;
    // a command missing from the table is still reported only once a frame
    // arrived, after any send or receive failure.
    const CommandAnswerRow* row = findCommandAnswer(commandId);
    // One deadline for the whole answer: frames of other requests and a
    // peer that spreads its bytes thin all spend the same time-out.
    const int limitMs = timeoutMs;
    // The clock starts after the send has returned, so time spent sending does not shorten the
    // wait for the answer.
    const uint64_t start = clockNowMs();
    int unmatched = 0;
    for (;;) {
        int waitMs = limitMs;
        // With a limit of 5000 and 1200 ms spent, the next receive gets 3800; from 5000 ms on it
        // gets 0, never a negative number. A negative limit is passed on unchanged for every
        // receive.
        if (limitMs >= 0) {
            uint64_t spent = clockNowMs() - start;
            waitMs = spent >= static_cast<uint64_t>(limitMs) ? 0 : limitMs - static_cast<int>(spent);
        }
        ByteBuffer frame;
        InetAddr sender;
        int result = transfer->recvCommand(frame, waitMs, sender);
        if (result != 0)
            return result;
        SafePointer<CommandParam> received;
        // The kind check must precede the cast to SDKCommandParam below, which is valid only for
        // that kind.
        if (!parser->parseCommand(frame, received) || received->getKind() != kSDKCommandKind)
            return kSdkPacketPayloadBad;
        if (row == nullptr)
            return kSdkDeviceNotSupported;
        const SDKCommandParam& command = static_cast<const SDKCommandParam&>(*received);
        AnswerMatch match = matchAnswer(command.getHead(), requestId, sequence, row->answerId);
        if (match == AnswerMatch::WrongCommand)
            return kSdkUnexpectedAnswer;
        if (match == AnswerMatch::Match) {
            // Appended before the code is known, so the caller also gets the objects of an answer
            // that reports an error.
            answer.insert(answer.end(), command.getBody().begin(), command.getBody().end());
            return answerResultCode(command.getBody());
        }
        // A late answer to an earlier, timed-out request carries that request's sequence and lands
        // here. Three such frames are passed over; the fourth ends the request.
        if (++unmatched > kMaxUnmatchedAnswers)
            return kSdkUnexpectedAnswer;
    }
}
