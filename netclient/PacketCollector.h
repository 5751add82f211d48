#pragma once

#include <cstdint>

#include "netclient/CommHead.h"

// Cuts the received byte stream of a channel back into packets: a head of
// 28 bytes (or the 32-byte media head) and the body whose length the head
// gives, whatever blocks the transport delivers. A pure state machine: bytes
// in, whole packets out through the dispatch callback, no sockets.
class PacketCollector {
public:
    enum Result : int { kGoOn = 0, kBroken = -1, kNoBuffer = -2, kHeld = 1 };

    // What the channel decides about its packets.
    class Sink {
    public:
        virtual ~Sink() = default;
        // The size of the next head (28, or 32 for a media head).
        virtual uint32_t HeadSize() = 0;
        // The body length of a complete head and the kind named in log lines.
        virtual void BodyOf(const unsigned char* head, uint32_t& bodyLength, int& kind) = 0;
        // A whole packet (head + body) in the collector's buffer: false
        // breaks the stream.
        virtual bool Dispatch(const unsigned char* packet, uint32_t length) = 0;
        // A head announced more than the buffer holds behind it.
        virtual void TooLong(int kind, uint32_t length, uint32_t headSize) = 0;
        // Whether the packet of this complete head must wait: the feed stops
        // in front of it, and a later feed starts with it.
        virtual bool Holds(const unsigned char*) { return false; }
        // Whether this feed reads in another reader's place (a caller that
        // borrowed the stream): such a feed finishes no packet that a feed
        // of the other reader began, and stops in front of it instead.
        virtual bool Borrowed() { return false; }
    };

    explicit PacketCollector(uint32_t capacity = kPacketBufferSize);
    ~PacketCollector();
    PacketCollector(const PacketCollector&) = delete;
    PacketCollector& operator=(const PacketCollector&) = delete;

    // Feeds one block: kGoOn, kBroken (a dispatch said false, or a packet too
    // long), kNoBuffer, or kHeld when the sink holds a packet: the feed took
    // the bytes in front of it (and of its head what it had), and taken says
    // how many of the block; the rest is for a later feed. A borrowed feed
    // that finds a packet begun by another feed (part of its head or body
    // collected) is held at once, taking nothing. The sink is asked for
    // every head's size afresh.
    int Feed(const unsigned char* data, uint32_t length, Sink& sink, uint32_t* taken = nullptr);
    // Back to expecting a head (a reused channel).
    void Reset();

    bool HasBuffer() const { return buffer_ != nullptr; }

private:
    enum class InPlace { none, dispatched, broken, held };
    // After a head is complete in the buffer: its body length checked.
    bool StartBody(Sink& sink);
    InPlace DispatchInPlace(const unsigned char*& data, uint32_t& length, Sink& sink);

    unsigned char* buffer_;
    uint32_t capacity_;
    bool expectingHead_ = true;
    uint32_t headSize_ = kCommHeadSize;
    uint32_t bodyLength_ = 0;
    uint32_t headBytes_ = 0;
    uint32_t bodyBytes_ = 0;
    bool headHeld_ = false;  // the head in the buffer is complete and was held
    // The packet under way was begun by a borrowed feed and fed by no other.
    bool packetBorrowed_ = false;
};
