/*
 * Builds what the transfer tests work on: framed commands as raw bytes, and a TCP connection over
 * loopback with both ends in one process. A test makes a frame with frameBytes, writes it whole or
 * in pieces through the accepted end, and reads it on the client through the head parser. SetUp
 * has to finish first, because it makes the connection and gives the client its parser.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ByteBuffer.h"
#include "base/HoldNew.h"
#include "base/InetAddr.h"
#include "base/NetSocket.h"
#include "protocol/CommandHead.h"
#include "protocol/CommandHeadParser.h"
#include "protocol/TransferTcp.h"

inline InetAddr loopback(uint16_t port, int version = 1)
{
    InetAddr addr;
    addr.setIP(version == 2 ? "::1" : "127.0.0.1");
    addr.setPORT(port);
    addr.setIPProtoVer(version);
    return addr;
}

inline SafePointer<ICommandHeadParser> sdkHeadParser()
{
    return holdNew<ICommandHeadParser>(std::unique_ptr<ICommandHeadParser>(createCommandHeadParser(1)));
}

// The bytes of one frame: a head with the given command id and payload.
inline std::string frameBytes(uint32_t commandId, const std::string& payload, uint16_t sequence = 1)
{
    SDKCommandHeadInfo head;
    head.setVersion(1);
    head.setSequence(sequence);
    head.setCommandId(commandId);
    head.setPayloadLength(static_cast<uint32_t>(payload.size()));
    uint8_t bytes[kCommandHeadLength];
    packCommandHead(head, bytes);
    return std::string(reinterpret_cast<char*>(bytes), kCommandHeadLength) + payload;
}

inline std::string unread(const ByteBuffer& buffer)
{
    // Built from pointer and length, so zero bytes inside a head do not end the string early.
    return std::string(reinterpret_cast<const char*>(buffer.getReadPosition()), buffer.getLength());
}

// A connected pair over loopback: `client` is the TCP transfer under test
// (with the SDK head parser), `peer` the accepted end that a test writes raw
// bytes through.
class TcpPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(listener.createSocket(), 0);
        ASSERT_EQ(listener.bind("127.0.0.1"), 0);
        ASSERT_EQ(listener.listen(4), 0);
        InetAddr local;
        // The bind names no port, so the client has to ask for the one the listener was given.
        ASSERT_TRUE(listener.getLocalAddr(local));
        ASSERT_EQ(client.createSocket(), 0);
        // The connection completes before accept is called, because the listen backlog holds it;
        // one thread can therefore play both sides.
        ASSERT_EQ(client.connect(loopback(local.getPORT()), 2000), 0);
        ASSERT_EQ(listener.accept(&peer, 2000), 0);
        ASSERT_TRUE(client.setHeadParser(sdkHeadParser()));
    }

    void peerSends(const std::string& bytes)
    {
        ASSERT_EQ(peer.getSocket()->send(reinterpret_cast<const uint8_t*>(bytes.data()),
                                         static_cast<int>(bytes.size()), 2000),
                  SocketResult::bytes(static_cast<int>(bytes.size())));
    }

    int receive(ByteBuffer& buffer, int timeoutMs = 2000)
    {
        InetAddr sender;
        return client.recvCommand(buffer, timeoutMs, sender);
    }

    TCPTransfer listener{1};
    TCPTransfer client{1};
    TCPTransfer peer{1};
};
