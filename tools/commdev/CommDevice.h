#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/commdev/CommWire.h"

// A simulated device of the COMM_HEAD protocol on 127.0.0.1. For every
// connection it reads the 112-byte open request, unscrambles the texts with
// key B and, when the credentials do not match that way, with key A, and
// answers a command-0 head (the result word) with the 268-byte device
// information record on success. How it answers is scripted per open
// command; after a successful open the connection's packets go to the
// session of its open command (the table in CommDevice.cpp) and are recorded.
// Every byte it reads or writes goes through its own layouts (CommWire.h).
class CommDevice {
public:
    // The port commdev_run listens on unless told otherwise.
    static constexpr uint16_t kDefaultPort = 8200;
    // Live pictures sent at once (further stream connections get their
    // answer and scripted frames only).
    static constexpr int kLiveStreams = 16;
    // The result an open file request gets for a name the device does not have.
    static constexpr uint32_t kNoSuchFile = 2;
    // The most bytes one read request is answered with.
    static constexpr uint32_t kReadMax = 1 << 20;
    // The largest body a packet may announce (the client's packet buffer
    // less a head); a longer one closes the connection.
    static constexpr uint32_t kMaxBody = 1263616 - 28;

    enum class Key { A, B };

    // How the device answers the opens of one open command.
    struct OpenRow {
        // Results of the first opens of the command, in order; after them the
        // credentials decide (0, or 10 when they do not match).
        std::vector<uint32_t> results;
        bool closeAfterRefusal = true;
        bool silent = false;              // reads the request, never answers
        bool closeWithoutAnswer = false;  // reads the request and closes
        // The command word of a successful answer (0; a record connection
        // may be answered with 58, which marks the answer).
        uint32_t answerCommand = 0;
        // The body of a successful answer in place of the device's own
        // record (one too long for the client's reply buffer, say).
        std::optional<std::vector<uint8_t>> answerBody;
        // Bytes written in the same write as the answer: in front of it (a
        // packet the client does not wait for, which leaves the answer to
        // its receive thread), and right behind it when it is a success.
        std::vector<uint8_t> beforeAnswer;
        std::vector<uint8_t> afterAnswer;
    };

    // A packet the device writes: its head (the length word is the body's)
    // and body.
    struct Reply {
        uint32_t command = 0;
        uint32_t result = 0;
        std::vector<uint8_t> body;
        bool silent = false;  // a record file request: read, never answered
    };

    // How a record connection answers its n-th question (31, 32 or 50): the
    // answers, each sent with the question's command, then the end packet
    // (result endResult, no body) unless left out, all in one write.
    struct SearchReply {
        std::vector<std::vector<uint8_t>> answers;
        uint32_t endResult = 0;
        bool end = true;
    };

    // How the device answers the configuration requests of one type
    // (command type + 1000 on a login connection).
    struct ConfigRow {
        enum class Answer { reply, silent, otherCommand, close };
        std::vector<uint8_t> block;  // what a read answers; a write replaces it
        uint32_t result = 0;         // the answer's result word
        uint32_t param = 0;          // the answer's word +16
        Answer answer = Answer::reply;
        // Above 0: a read is answered in command-1042 pieces of at most this
        // many bytes (type 42 answers so by default, in pieces of 1024).
        uint32_t pieceBytes = 0;
    };

    // One frame the device streams on a live-stream connection right after
    // its open answer: cut into pieces of pieceBytes behind 32-byte media
    // heads (frame number, piece index, piece count, type << 24, the piece's
    // length); payload byte = frame number + piece index. Scripted faults:
    // pieces left out (a gap), another magic, pieces or audio too long.
    struct MediaStep {
        static constexpr uint8_t kKey = 14, kP = 11, kAudio = 13;
        uint8_t type = kP;
        uint32_t number = 0;
        uint32_t size = 0;  // payload bytes of the whole frame
        uint32_t pieceBytes = 1024;
        uint32_t magic = commwire::kMagic;
        std::vector<uint32_t> leftOut;  // piece indices not sent
        uint32_t firstIndex = 0;        // added to every piece index

        // A frame of the type, number and size, in pieces of pieceBytes
        // indexed from firstIndex: none left out, the right magic.
        static MediaStep Of(uint8_t type, uint32_t number, uint32_t size, uint32_t pieceBytes = 1024,
                            uint32_t firstIndex = 0)
        {
            MediaStep step;
            step.type = type;
            step.number = number;
            step.size = size;
            step.pieceBytes = pieceBytes;
            step.firstIndex = firstIndex;
            return step;
        }
    };

    // The script: its own open row serves every open command without a row
    // in opens.
    struct Script : OpenRow {
        std::map<uint32_t, OpenRow> opens;
        std::string user = "admin";
        std::string password = "12345";
        std::string keyA = commwire::kDefaultKeyA;
        std::string keyB = commwire::kDefaultKeyB;
        uint32_t deviceId = 4711;
        uint32_t deviceType = 25;
        std::string name = "commdev";
        // Words +8, +12 (the version word) and +16 of every open answer.
        uint32_t replyWord8 = 0;
        uint32_t version = 3;
        uint32_t replyWord16 = 0;
        // Configuration blocks by type; a type without a row answers the
        // block last written to it (empty at first) with result 0.
        std::map<uint32_t, ConfigRow> config;
        // The state sent (command 2, word +16) once an upgrade's end packet
        // arrived: 100 done, -1 failed; 0 sends nothing.
        int32_t upgradeState = 100;
        // Talk and broadcast: the audio selector their open answers carry
        // (+136 of the talk record, whose +132 is deviceType); whether a talk
        // connection sends every block it gets back in the device's framing;
        // bytes sent in the same write right behind a successful talk answer.
        uint32_t audioSelector = 0;
        bool echoTalk = false;
        // Talk and broadcast connections are not read after their open: the
        // client's sends block once the buffers between are full, until the
        // device stops.
        bool leaveTalkUnread = false;
        std::vector<uint8_t> afterTalkAnswer;
        // Live streams: the stream formats of the answers' device record and
        // the frames sent after a successful stream open.
        commwire::StreamFormat streams[4];
        std::vector<MediaStep> media;
        // The live picture (CommLive.h): after the scripted frames, frame
        // after frame at 25 a second with its sound, cut into media pieces of
        // at most 1024 bytes, until the connection ends. Off unless set.
        bool liveStream = false;
        // Picture connections: the pictures sent for every capture request
        // (command 103), as media steps (the step's number is the picture's).
        std::vector<MediaStep> pictures;
        // Record connections (open command 3, answered without a body): the
        // questions' replies in order, the last one again after them (none:
        // just the end packet).
        std::vector<SearchReply> searches;
        // Record file requests by command: the n-th request of a command gets
        // the n-th reply, the last one again after them; a command without a
        // row is answered with its own command, result 0 and no body. A
        // reply's command 0 stands for the request's.
        std::map<uint32_t, std::vector<Reply>> fileReplies;
        // Packets sent behind the answer to a stream-mode open (command 51)
        // in the same write: stream data (55 media, 56 raw).
        std::vector<Reply> streamData;
        // Record files the device serves by name. When the table is not
        // empty, an open file request (23) opens the file whose name the
        // request's 512-byte record starts with (zero-terminated), answering
        // 0 and 20 zero bytes, or kNoSuchFile; then read (25: size, count;
        // answered with at most size x count and kReadMax bytes from the
        // position), seek (27: offset, origin 0 start, 1 position, 2 end),
        // tell (28), end of file (29: 1 at the end) and close file (24) work
        // on it. Other requests, and all of them with an empty table, get
        // their scripted replies.
        std::map<std::string, std::vector<uint8_t>> recordFiles;
    };

    // One open request as the device read it.
    struct Seen {
        commwire::OpenTexts texts;
        Key scrambler;
        std::chrono::steady_clock::time_point at;
        // A decoder open's information block, read right behind the request.
        std::vector<uint8_t> openInfo;
    };

    // One packet a decoder connection carried: its media head and payload.
    struct DecoderPacket {
        commwire::MediaHead head;
        std::vector<uint8_t> payload;
    };

    // One packet read after a successful open: the open command of its
    // connection, its head and its bytes (head and body).
    struct Packet {
        uint32_t openCommand;
        commwire::Head head;
        std::vector<uint8_t> bytes;
    };

    // The firmware upgrade the device received last (command 2 packets).
    struct Upgrade {
        std::string path;
        uint32_t fileLength = 0;          // the start packet's word +16
        std::vector<uint8_t> data;        // the data packets' bodies at their offsets
        std::vector<uint32_t> sequences;  // of the data packets, in arrival order
        std::vector<uint32_t> offsets;    // their words +16
        uint32_t type = 0;                // the end packet's word +16
        uint32_t endCount = 0;            // the end packet's body
        bool ended = false;
        bool broken = false;  // a packet out of order or beyond the file
    };

    explicit CommDevice(Script script);
    ~CommDevice();
    CommDevice(const CommDevice&) = delete;
    CommDevice& operator=(const CommDevice&) = delete;

    // Binds 127.0.0.1 (port 0: an ephemeral one) and listens; false when that fails.
    bool Start(uint16_t port = 0);
    uint16_t Port() const { return port_; }
    // Closes every connection and ends every thread of the device.
    void Stop();

    std::vector<Seen> Requests();
    std::vector<Packet> Packets();
    std::vector<DecoderPacket> DecoderPackets();
    // Waits at most realTimeoutMs until a decoder connection carried at
    // least count packets; whether it did.
    bool WaitForDecoderPackets(size_t count, int realTimeoutMs = 5000);
    // Ends every open connection from the device's side; how many.
    int CloseConnections();
    Upgrade LastUpgrade();
    // The device name its open answers carry now (a type-4 write renames it).
    std::string Name();
    // Connections whose peer closed them (the device saw the end of stream).
    int PeerCloses();
    // Waits at most realTimeoutMs until at least count packets were read and
    // handled (their answers sent, their effects kept), or the peer closed at
    // least count connections; whether they were.
    bool WaitForPackets(size_t count, int realTimeoutMs = 5000);
    bool WaitForPeerCloses(int count, int realTimeoutMs = 5000);

    // Sends one packet (magic 0x4567, the given words, the body) on every
    // connection whose open succeeded and that is still open, cut into
    // pieces of at most pieceBytes bytes (0: in one piece). The number of
    // connections it went to.
    int Push(uint32_t command, const std::vector<unsigned char>& body, uint32_t sequence = 0,
             uint32_t version = 0, uint32_t param = 0, size_t pieceBytes = 0);
    // Sends bytes as they are (no head added) on every open connection; the
    // number of connections.
    int PushBytes(const std::vector<unsigned char>& bytes);
    // Sends one block of talk audio on every open talk connection in the
    // device's framing: a command-3 packet, or for a device that sends bare
    // blocks the block cut or zero-filled to 120 bytes. The number of
    // connections.
    int PushTalk(const std::vector<unsigned char>& block);
    // Sends frames as the script's media steps are sent, on every open
    // live-stream connection, in one write; the number of connections.
    int PushMedia(const std::vector<MediaStep>& steps);

private:
    struct Connection {
        int fd = -1;
        uint32_t openCommand = 0;
        uint32_t selector = 0;
        bool opened = false;
        std::mutex sendMutex;  // one packet at a time, whoever sends
        // The live picture's sender and what stops it.
        std::thread live;
        std::mutex liveMutex;
        std::condition_variable liveWake;
        bool liveStop = false;
        // The record file a file connection has open (an entry of the
        // script's table) and the position in it; only its serving thread
        // touches them.
        const std::vector<uint8_t>* file = nullptr;
        size_t position = 0;
        bool Send(const void* data, size_t length);
        bool Send(const std::vector<uint8_t>& bytes) { return Send(bytes.data(), bytes.size()); }
    };
    // What the device does on a connection of one open command after its
    // open was answered: once at the start, and for every packet read
    // (false closes the connection). Rows are listed in CommDevice.cpp.
    struct SessionRow {
        uint32_t openCommand;
        void (CommDevice::*opened)(Connection&);
        bool (CommDevice::*packet)(Connection&, const commwire::Head&, const std::vector<uint8_t>&);
    };
    void AcceptLoop();
    void Serve(const std::shared_ptr<Connection>& connection);
    bool AnswerOpen(Connection& connection, const Seen& seen, bool& keepOpen);
    bool RunSession(Connection& connection);
    const OpenRow& RowOf(uint32_t openCommand) const;
    uint32_t ResultFor(const Seen& seen, size_t index);
    void NoteChange();

    // The login session: configuration exchange and firmware upgrade.
    bool OnLoginPacket(Connection& connection, const commwire::Head& head, const std::vector<uint8_t>& body);
    bool OnConfig(Connection& connection, const commwire::Head& head, const std::vector<uint8_t>& body);
    bool OnUpgradePacket(Connection& connection, const commwire::Head& head,
                         const std::vector<uint8_t>& body);
    // Live streams: the scripted frames, once the open is answered.
    void OnStreamOpened(Connection& connection);
    static std::vector<uint8_t> MediaBytes(const MediaStep& step);
    // The live picture of one connection, until it ends or liveStop.
    void RunLive(Connection& connection);
    void StopLive(Connection& connection);
    // Talk and broadcast: the talk data echoed when scripted, the rest recorded.
    bool OnTalkPacket(Connection& connection, const commwire::Head& head, const std::vector<uint8_t>& body);
    std::vector<uint8_t> TalkFrame(const std::vector<uint8_t>& block) const;
    // Picture, record and decoder connections.
    bool OnPicturePacket(Connection& connection, const commwire::Head& head,
                         const std::vector<uint8_t>& body);
    bool OnRecordPacket(Connection& connection, const commwire::Head& head, const std::vector<uint8_t>& body);
    bool AnswerSearch(Connection& connection, const commwire::Head& head);
    bool AnswerFileRequest(Connection& connection, const commwire::Head& head);
    // A request on a served record file: whether it was one (answered).
    bool ServeFile(Connection& connection, const commwire::Head& head, const std::vector<uint8_t>& body,
                   bool& sent);
    bool RunDecoderSession(Connection& connection);
    static const SessionRow kSessions[];

    Script script_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Serving threads run detached, so that a finished one leaves at once
    // and its stack serves the next; Stop waits for the count to reach 0.
    int liveWorkers_ = 0;
    std::condition_variable workersDone_;
    std::vector<Seen> seen_;
    std::map<uint32_t, size_t> opensByCommand_;
    std::vector<Packet> packets_;  // recorded as they are read
    std::vector<DecoderPacket> decoderPackets_;
    size_t searchesAnswered_ = 0;
    std::map<uint32_t, size_t> fileRequests_;  // by command
    size_t handled_ = 0;
    int liveStreams_ = 0;
    std::vector<std::shared_ptr<Connection>> connections_;
    Upgrade upgrade_;
    int peerCloses_ = 0;
};
