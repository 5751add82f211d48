/*
 * Tests the session layer above UDP with a scripted peer that sends chosen datagrams and looks at
 * what the server answers. Most tests run the server without a thread: Pump makes it receive, At
 * moves a fake clock and lets timers fire, and RecordingServer writes down the hooks in order. The
 * tests at the end use threaded servers on the real clock and wait on latches. Two questions
 * recur: which datagrams make, prove or end a session, and which session gives way when the table
 * is full.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "WaitHelpers.h"
#include "netclient/base/NetClock.h"
#include "netclient/base/UdpSessionServer.h"
#include "tools/sessionpeer/SessionPeer.h"

namespace {

using Datagram = SessionPeer::Datagram;

// A server that writes down its hooks (driven on the test's thread).
class RecordingServer : public CUdpSessionServer {
public:
    // Keeps the payload's length and not its bytes: "datagram 2" is a fragment of two bytes, and a
    // farewell, which carries none, shows as "datagram 0".
    void OnDatagram(const CNetEndpoint&, uint32_t length, uint32_t) override
    {
        hooks.push_back("datagram " + std::to_string(length));
    }
    void OnSessionCreated(const CNetEndpoint&) override { hooks.push_back("created"); }
    bool OnSessionClosed(const CNetEndpoint&) override
    {
        hooks.push_back("closed");
        return closedAnswer;
    }
    bool OnSessionFailed(const CNetEndpoint&) override
    {
        hooks.push_back("failed");
        return true;
    }
    bool OnSessionTimeout(const CNetEndpoint&) override
    {
        hooks.push_back("timeout");
        return true;
    }
    // The messages completed so far, joined, "|" after each.
    std::string TakeMessages()
    {
        std::string text;
        // The walk keeps its position in the server: FindNextSession moves it and CurrentSession
        // reads it, so the lock spans the whole walk.
        LockSessions();
        for (bool found = FindFirstSession(2); found; found = FindNextSession(2)) {
            // Fragments come out singly and in message order: "abcd", "efgh" and "ij" are joined,
            // and the last one adds the bar, giving "abcdefghij|". The payload is copied before
            // ReleasePacket hands the packet back.
            while (CUdpPacket* r = CurrentSession()->PopCompleted()) {
                text.append(reinterpret_cast<const char*>(r->Payload()), r->payloadLength);
                if (r->head.lastFragment)
                    text += '|';
                ReleasePacket(r);
            }
        }
        UnlockSessions();
        return text;
    }

    std::vector<std::string> hooks;
    bool closedAnswer = true;
};

class UdpSessionServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.Open());
        // Without a thread the server works when a test calls it, so the hooks vector needs no
        // lock.
        options.threaded = false;
        // Four bytes per fragment make short texts split: "hello" goes out as "hell" and "o".
        options.fragmentSize = 4;
        CUdpSocketConfig socket("127.0.0.1", 0);
        ASSERT_EQ(server.Open(options, &socket), 0);
        peer.Aim(server.GetLocalPort());
        me = CNetEndpoint(0x7F000001, peer.Port());
    }
    // Lets the server take what the peer sent: bounded passes.
    void Pump(int passes = 3)
    {
        for (int i = 0; i < passes; ++i) {
            server.Wait();
            server.Poll();
        }
    }
    // Moves the fake clock to `at` and runs the server's timers.
    int At(uint32_t at)
    {
        // Advance takes a distance, so the target tick is turned into one: from 499 to 500 it is
        // 1. The subtraction is unsigned, so the target must not lie before the present tick, or
        // the clock would jump ahead by almost 2^32.
        clock.Advance(at - uint32_t(clock.NowMs()));
        return server.Poll();
    }

    // The clock and its installation are declared before the server, so they are destroyed after
    // it and the server has the fake clock to its end.
    CFakeNetClock clock{0};
    CScopedNetClock installed{&clock};
    CUdpConnectionConfig options;
    RecordingServer server;
    SessionPeer peer;
    CNetEndpoint me;
};

// An acknowledgement (0x04), a keep-alive (0x22) and a farewell (0x08) have a meaning for an
// existing session. From an unknown address they leave no session, no hook call and no answer.
TEST_F(UdpSessionServerTest, ControlDatagramsFromAStrangerCreateNothing)
{
    peer.SendControl(0x04, 1, 5, 0);
    peer.SendControl(0x22, 1);
    peer.SendControl(0x08, 1);
    Pump();
    EXPECT_EQ(server.GetSessionCount(), 0);
    EXPECT_TRUE(server.hooks.empty());
    EXPECT_TRUE(peer.Drain().empty());
}

TEST_F(UdpSessionServerTest, BadDatagramsAreDroppedBeforeAnySession)
{
    Datagram other;
    other.magic = 0x4845;
    peer.Send(other);
    peer.SendBytes(std::vector<uint8_t>(27, 0x44));
    Pump();
    EXPECT_EQ(server.GetSessionCount(), 0);
    EXPECT_TRUE(server.hooks.empty());
}

// The first "ij" creates the session, but its data is ignored because no start (0x12) has come
// yet. The start then gives "abcd", the second "ij" waits behind the gap, and "efgh" closes it.
TEST_F(UdpSessionServerTest, OutOfOrderDuplicatedFragmentsMakeOneMessage)
{
    peer.SendFragment(0x02, 77, 2, true, 10, "ij");
    peer.SendFragment(0x12, 77, 0, false, 10, "abcd");
    peer.SendFragment(0x02, 77, 2, true, 10, "ij");
    peer.SendFragment(0x02, 77, 0, false, 10, "abcd");
    peer.SendFragment(0x02, 77, 1, false, 10, "efgh");
    Pump();
    EXPECT_EQ(server.TakeMessages(), "abcdefghij|");
    std::vector<std::pair<uint32_t, uint16_t>> acks;
    for (const Datagram& d : peer.Drain())
        acks.emplace_back(d.ackMsgId, d.ackFragIndex);
    // The fragment before the start is ignored; the duplicate of 0 is
    // acknowledged again; fragment 1 completes the message.
    const std::vector<std::pair<uint32_t, uint16_t>> expected = {{77, 0}, {77, 0}, {77, 2}};
    // An acknowledgement names the last fragment held without a gap: 0 for the start, 0 again for
    // its repeat, and 2 once fragment 1 joins the waiting fragment 2. While it waited, fragment 2
    // got no acknowledgement.
    EXPECT_EQ(acks, expected);
    ASSERT_GE(server.hooks.size(), 2u);
    EXPECT_EQ(server.hooks[0], "created");
    EXPECT_EQ(server.hooks[1], "datagram 2");
}

TEST_F(UdpSessionServerTest, AFarewellEndsTheSessionAndItsAnswerCanStopTheServer)
{
    peer.SendFragment(0x12, 5, 0, true, 10, "x");
    Pump();
    server.hooks.clear();
    server.closedAnswer = false;
    peer.SendControl(0x08, 11);
    // Wait and Poll are called directly because Pump would discard the -1.
    server.Wait();
    EXPECT_EQ(server.Poll(), -1);
    EXPECT_EQ(server.hooks, (std::vector<std::string>{"datagram 0", "closed"}));
    // The session is gone although the hook answered false: the answer stops the server and does
    // not keep the session.
    EXPECT_EQ(server.GetSessionCount(), 0);
}

TEST_F(UdpSessionServerTest, ReliableSendToANewPeerMakesASessionWithoutTheHook)
{
    ASSERT_EQ(server.SendReliable(me, "hello", 5), 0);
    // OnSessionCreated reports sessions that a peer starts; one made by the server's own send is
    // counted without it.
    EXPECT_EQ(server.GetSessionCount(), 1);
    EXPECT_TRUE(server.hooks.empty());
    Datagram d;
    ASSERT_TRUE(peer.Receive(d, 2000));
    EXPECT_EQ(d.type, 0x12);
    EXPECT_EQ(d.payload, "hell");
    // The peer's answer lands on the same session.
    peer.SendFragment(0x12, 900, 0, true, 50, "ok");
    Pump();
    EXPECT_EQ(server.GetSessionCount(), 1);
    EXPECT_EQ(server.TakeMessages(), "ok|");
}

TEST_F(UdpSessionServerTest, ResendsOfASilentPeerEndInFailure)
{
    ASSERT_EQ(server.SendReliable(me, "abc", 3), 0);
    ASSERT_EQ(peer.Drain().size(), 1u);
    // Sent at 0, the fragment goes out again at 500, 1000, 1500, 2000 and 2500; when the next
    // resend would be due, at 3000, the server gives up instead. The rows one millisecond earlier
    // show that nothing fires too soon.
    struct Tick {
        uint32_t at;
        size_t resent;
        bool failed;
    } ticks[] = {{499, 0, false},  {500, 1, false},  {999, 0, false},  {1000, 1, false}, {1500, 1, false},
                 {2000, 1, false}, {2500, 1, false}, {2999, 0, false}, {3000, 0, true}};
    for (const Tick& t : ticks) {
        At(t.at);
        EXPECT_EQ(peer.Drain().size(), t.resent) << t.at;
        const bool failed = !server.hooks.empty() && server.hooks.back() == "failed";
        EXPECT_EQ(failed, t.failed) << t.at;
    }
    EXPECT_EQ(server.GetSessionCount(), 0);
}

TEST_F(UdpSessionServerTest, ActiveSessionsGetKeepAlivesAndTimeOutAfterSilence)
{
    peer.SendFragment(0x12, 5, 0, true, 10, "x");
    Pump();
    peer.Drain();
    // The reliable message made the session active, so a keep-alive goes out after each 30 s. At
    // 90 s the silence limit is reached: the session ends and no third keep-alive is sent.
    struct Tick {
        uint32_t at;
        size_t keepAlives;
        int sessions;
    } ticks[] = {{29999, 0, 1}, {30000, 1, 1}, {59999, 0, 1}, {60000, 1, 1}, {89999, 0, 1}, {90000, 0, 0}};
    for (const Tick& t : ticks) {
        At(t.at);
        size_t keepAlives = 0;
        for (const Datagram& d : peer.Drain())
            keepAlives += d.type == 0x22 && d.last == 1;
        EXPECT_EQ(keepAlives, t.keepAlives) << t.at;
        EXPECT_EQ(server.GetSessionCount(), t.sessions) << t.at;
    }
    EXPECT_EQ(server.hooks.back(), "timeout");
}

// A session that never became active ends after the silence limit as an
// active one does, without keep-alives.
TEST_F(UdpSessionServerTest, InactiveSessionsTimeOutWithoutKeepAlives)
{
    peer.SendFragment(0x01, 5, 0, true, 10, "u");  // unreliable: the session stays inactive
    peer.SendFragment(0x01, 6, 0, true, 11, "v");
    Pump();
    ASSERT_EQ(server.GetSessionCount(), 1);
    EXPECT_EQ(server.GetActiveSessionCount(), 0);
    server.hooks.clear();
    struct Tick {
        uint32_t at;
        int sessions;
    } ticks[] = {{30000, 1}, {60000, 1}, {89999, 1}, {90000, 0}};
    for (const Tick& t : ticks) {
        At(t.at);
        EXPECT_EQ(server.GetSessionCount(), t.sessions) << t.at;
    }
    EXPECT_EQ(server.hooks, (std::vector<std::string>{"timeout"}));
    // Nothing at all was sent to this peer: no acknowledgement of unreliable data, no keep-alive,
    // and no farewell at the timeout. A session pushed out of a full table does get a farewell.
    EXPECT_TRUE(peer.Drain().empty());
}

TEST_F(UdpSessionServerTest, DroppedDatagramsAreMadeGoodByResends)
{
    // The peer loses every second datagram the server sends it.
    peer.DropSchedule({false, true});
    ASSERT_EQ(server.SendReliable(me, "abcdefghij", 10), 0);  // fragments 0, 1, 2
    std::string got;
    uint32_t msgId = 0;
    uint16_t contiguous = 0;
    bool done = false;
    // Runs until the last fragment is in, but for 40 rounds at most (20000 / 500), so a message
    // that stays incomplete cannot loop for ever.
    for (uint32_t at = 500; at <= 20000 && !done; at += 500) {
        for (const Datagram& d : peer.Drain()) {
            msgId = d.msgId;
            // Takes just the next fragment in order. A repeat has a lower index and a fragment
            // past a gap a higher one; neither is acknowledged here. With 0 taken and 1 lost,
            // fragment 2 is skipped until 1 has come.
            if (d.fragIndex != contiguous)
                continue;  // beyond a gap
            got += d.payload;
            ++contiguous;
            peer.SendControl(0x04, at, msgId, uint16_t(contiguous - 1));
            done = d.last == 1;
        }
        // Takes in the acknowledgements before the clock moves, or the timers could resend what
        // has already arrived. It also runs in the round that sets done, so the last
        // acknowledgement is handled and the send queue ends empty.
        Pump(1);
        At(at);
    }
    EXPECT_EQ(got, "abcdefghij");
    EXPECT_GT(peer.Dropped(), 0);
    EXPECT_EQ(std::count(server.hooks.begin(), server.hooks.end(), "failed"), 0);
    server.LockSessions();
    ASSERT_NE(server.FindSession(me), nullptr);
    EXPECT_EQ(server.FindSession(me)->QueuedToSend(), 0u);
    server.UnlockSessions();
}

TEST_F(UdpSessionServerTest, SessionsPerServerAreCapped)
{
    // The server from SetUp must be closed first, since an open one refuses Open. The port can
    // change, so peers are aimed after the new Open.
    server.Close();
    options.maxSessions = 2;
    CUdpSocketConfig socket("127.0.0.1", 0);
    ASSERT_EQ(server.Open(options, &socket), 0);
    SessionPeer others[3];
    for (SessionPeer& p : others) {
        ASSERT_TRUE(p.Open());
        p.Aim(server.GetLocalPort());
        p.SendFragment(0x12, 1, 0, true, 1, "x");
    }
    Pump();
    EXPECT_EQ(server.GetSessionCount(), 2);
}

// A burst of peers that each send one start datagram fills the table (1024
// sessions); the oldest of them makes room for a new peer, while a session
// that has heard more than its first datagram stays.
TEST_F(UdpSessionServerTest, OneDatagramPeersMakeRoomForANewPeerWhenTheTableIsFull)
{
    ASSERT_EQ(options.maxSessions, 1024u);
    SessionPeer working, firstFiller;
    for (SessionPeer* p : {&working, &firstFiller}) {
        ASSERT_TRUE(p->Open());
        p->Aim(server.GetLocalPort());
    }
    // The working peer comes first, so its session is the oldest in the table. What saves it is
    // its second reliable datagram, not its age.
    working.SendFragment(0x12, 40, 0, true, 1, "a");
    working.SendFragment(0x02, 41, 0, true, 1, "b");
    Pump(2);
    firstFiller.SendFragment(0x12, 1, 0, true, 1, "x");
    Pump(1);
    // One datagram each, from ports of their own (kept open, so that no
    // port comes twice).
    std::vector<std::unique_ptr<SessionPeer>> fillers;
    // Adds one filler at a time and polls until its session shows, so datagrams do not pile up in
    // the socket and the sessions are made in a known order.
    while (server.GetSessionCount() < 1024) {
        fillers.push_back(std::make_unique<SessionPeer>());
        SessionPeer& filler = *fillers.back();
        ASSERT_TRUE(filler.Open());
        filler.Aim(server.GetLocalPort());
        filler.SendFragment(0x12, 1, 0, true, 1, "x");
        const int before = server.GetSessionCount();
        for (int pass = 0; pass < 100 && server.GetSessionCount() == before; ++pass)
            Pump(1);
        ASSERT_EQ(server.GetSessionCount(), before + 1);
    }
    server.hooks.clear();
    firstFiller.Drain();

    peer.SendFragment(0x12, 7, 0, true, 1, "hello");
    Pump(1);
    EXPECT_EQ(server.GetSessionCount(), 1024);
    server.LockSessions();
    EXPECT_NE(server.FindSession(me), nullptr);
    EXPECT_NE(server.FindSession(CNetEndpoint(0x7F000001, working.Port())), nullptr);
    EXPECT_EQ(server.FindSession(CNetEndpoint(0x7F000001, firstFiller.Port())), nullptr);
    server.UnlockSessions();
    // The eviction is reported through the timeout hook, and before the newcomer's creation, since
    // the place has to be free first. Nothing in this test moves the fake clock, so the silence
    // limit plays no part.
    EXPECT_EQ(server.hooks, (std::vector<std::string>{"timeout", "created", "datagram 5"}));
    // The new peer's message is taken and acknowledged; the peer that had to
    // go was told so.
    EXPECT_NE(server.TakeMessages().find("hello|"), std::string::npos);
    std::vector<Datagram> got = peer.Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 0x04);
    EXPECT_EQ(got[0].ackMsgId, 7u);
    got = firstFiller.Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 0x08);
}

// Two unreliable datagrams do not prove a peer: a full table makes room for a
// new peer at once, taking the unproven session heard from least recently.
TEST_F(UdpSessionServerTest, PeersOfUnreliableDatagramsMakeRoomForANewPeer)
{
    server.Close();
    options.maxSessions = 2;
    CUdpSocketConfig socket("127.0.0.1", 0);
    ASSERT_EQ(server.Open(options, &socket), 0);
    peer.Aim(server.GetLocalPort());
    SessionPeer first, second;
    for (SessionPeer* p : {&first, &second}) {
        ASSERT_TRUE(p->Open());
        p->Aim(server.GetLocalPort());
    }
    // The first peer's session is made first but heard last.
    const std::pair<SessionPeer*, uint32_t> sends[] = {{&first, 1}, {&second, 1}, {&second, 2}, {&first, 2}};
    for (const auto& send : sends) {
        ASSERT_TRUE(send.first->SendFragment(0x01, send.second, 0, true, send.second, "u"));
        Pump(1);
    }
    ASSERT_EQ(server.GetSessionCount(), 2);
    EXPECT_EQ(server.GetActiveSessionCount(), 0);
    server.hooks.clear();

    peer.SendFragment(0x01, 9, 0, true, 1, "new");
    Pump(1);
    EXPECT_EQ(server.hooks, (std::vector<std::string>{"timeout", "created", "datagram 3"}));
    server.LockSessions();
    EXPECT_NE(server.FindSession(me), nullptr);
    EXPECT_NE(server.FindSession(CNetEndpoint(0x7F000001, first.Port())), nullptr);
    // The second peer was last heard from before the first peer's second datagram, so it has to
    // go. By order of creation the first would have gone; the sends are arranged so that the two
    // rules give different answers.
    EXPECT_EQ(server.FindSession(CNetEndpoint(0x7F000001, second.Port())), nullptr);
    server.UnlockSessions();
    std::vector<Datagram> got = second.Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 0x08);
    EXPECT_TRUE(first.Drain().empty());
}

// A table full of sessions that work keeps them: a new peer is dropped.
TEST_F(UdpSessionServerTest, ATableOfWorkingSessionsDropsANewPeer)
{
    server.Close();
    options.maxSessions = 2;
    CUdpSocketConfig socket("127.0.0.1", 0);
    ASSERT_EQ(server.Open(options, &socket), 0);
    peer.Aim(server.GetLocalPort());
    SessionPeer working[2];
    for (SessionPeer& p : working) {
        ASSERT_TRUE(p.Open());
        p.Aim(server.GetLocalPort());
        p.SendFragment(0x12, 1, 0, true, 1, "x");
        // This second reliable datagram is what proves the session; with the start alone it could
        // be displaced, as in the test of one-datagram peers.
        p.SendFragment(0x02, 2, 0, true, 1, "y");
    }
    Pump(4);
    ASSERT_EQ(server.GetSessionCount(), 2);
    server.hooks.clear();
    peer.SendFragment(0x12, 7, 0, true, 1, "hello");
    Pump(1);
    EXPECT_EQ(server.GetSessionCount(), 2);
    EXPECT_TRUE(server.hooks.empty());
    EXPECT_TRUE(peer.Drain().empty());
}

TEST_F(UdpSessionServerTest, CallsOutsideTheirModeAreRefused)
{
    EXPECT_EQ(server.Open(options, nullptr), -101);
    server.Close();
    EXPECT_EQ(server.Wait(), -100);
    EXPECT_EQ(server.SendReliable(me, "x", 1), -100);
    options.threaded = true;
    CUdpSocketConfig socket("127.0.0.1", 0);
    ASSERT_EQ(server.Open(options, &socket), 0);
    // In threaded mode the server's own thread receives and runs the timers, so Wait and Poll from
    // outside give -102.
    EXPECT_EQ(server.Wait(), -102);
    EXPECT_EQ(server.Poll(), -102);
    server.Close();
}

// Two threaded servers on loopback, real time, bounded waits.
class Collector : public CUdpSessionServer {
public:
    // Runs on the server's thread and takes the session lock first, then the mutex. Text takes the
    // mutex alone, so a test that polls it cannot deadlock with this.
    bool OnIdle() override
    {
        LockSessions();
        for (bool found = FindFirstSession(2); found; found = FindNextSession(2)) {
            while (CUdpPacket* r = CurrentSession()->PopCompleted()) {
                std::lock_guard<std::mutex> guard(mutex);
                text.append(reinterpret_cast<const char*>(r->Payload()), r->payloadLength);
                ReleasePacket(r);
            }
        }
        UnlockSessions();
        return true;
    }
    bool OnSessionClosed(const CNetEndpoint&) override
    {
        closed.Open();
        return true;
    }
    std::string Text()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return text;
    }

    std::mutex mutex;
    std::string text;
    Latch closed;
};

TEST(UdpSessionServers, TwoThreadedServersExchangeMessages)
{
    CUdpConnectionConfig options;
    options.stopTimeoutMs = 2000;
    Collector a, b;
    CUdpSocketConfig socket("127.0.0.1", 0);
    ASSERT_EQ(a.Open(options, &socket), 0);
    ASSERT_EQ(b.Open(options, &socket), 0);
    const CNetEndpoint toB(0x7F000001, b.GetLocalPort()), toA(0x7F000001, a.GetLocalPort());
    std::string big(5000, 'q');
    // A running alphabet instead of one letter, so that fragments put together in the wrong order
    // can show in the comparison.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char('a' + i % 26);
    ASSERT_EQ(a.SendReliable(toB, big.data(), uint32_t(big.size())), 0);
    ASSERT_EQ(a.SendReliable(toB, "tail", 4), 0);
    EXPECT_TRUE(Eventually([&] { return b.Text() == big + "tail"; }));
    ASSERT_EQ(b.SendReliable(toA, "back", 4), 0);
    EXPECT_TRUE(Eventually([&] { return a.Text() == "back"; }));
    // Closing a sends b a farewell, and b's hook opens the latch. The hook does not yet show that
    // the session has been removed, so the count is awaited separately.
    a.Close();
    EXPECT_TRUE(b.closed.WaitFor());
    EXPECT_TRUE(Eventually([&] { return b.GetSessionCount() == 0; }));
    b.Close();
}

// The same on the real clock: a threaded server whose table of two is held by
// peers that sent two unreliable datagrams each and fell silent takes a new
// peer well within 100 s.
class SessionWatcher : public CUdpSessionServer {
public:
    void OnDatagram(const CNetEndpoint&, uint32_t, uint32_t) override { ++datagrams; }
    void OnSessionCreated(const CNetEndpoint& peer) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        // The port is compared under the mutex because the test's thread writes it, which it does
        // before the newcomer sends.
        if (peer.port() == newcomerPort)
            newcomer.Open();
    }
    std::atomic<int> datagrams{0};
    std::mutex mutex;
    uint16_t newcomerPort = 0;
    Latch newcomer;
};

TEST(UdpSessionServers, ATableHeldBySilentUnreliablePeersTakesANewPeer)
{
    CUdpConnectionConfig options;
    options.stopTimeoutMs = 2000;
    options.maxSessions = 2;
    SessionWatcher server;
    CUdpSocketConfig socket("127.0.0.1", 0);
    ASSERT_EQ(server.Open(options, &socket), 0);
    SessionPeer fillers[2], newcomer;
    for (SessionPeer& p : fillers) {
        ASSERT_TRUE(p.Open());
        p.Aim(server.GetLocalPort());
        ASSERT_TRUE(p.SendFragment(0x01, 1, 0, true, 1, "a"));
        ASSERT_TRUE(p.SendFragment(0x01, 2, 0, true, 2, "b"));
    }
    // Two peers with two datagrams each make 4, so both sessions exist and the table is full
    // before the newcomer is tried.
    ASSERT_TRUE(Eventually([&] { return server.datagrams == 4; }));
    server.LockSessions();
    const int held = server.GetSessionCount();
    server.UnlockSessions();
    ASSERT_EQ(held, 2);
    ASSERT_TRUE(newcomer.Open());
    newcomer.Aim(server.GetLocalPort());
    {
        std::lock_guard<std::mutex> guard(server.mutex);
        server.newcomerPort = newcomer.Port();
    }
    ASSERT_TRUE(newcomer.SendFragment(0x01, 1, 0, true, 1, "c"));
    EXPECT_TRUE(server.newcomer.WaitFor(100000));
    server.Close();
}

// A threaded server blocks until its next timer: with only an inactive
// session that is the keep-alive sweep 30 s away, so a reliable send must
// wake it, or its fragment would not be re-sent for that long.
class FailureWatcher : public CUdpSessionServer {
public:
    bool OnIdle() override
    {
        if (GetSessionCount() > 0)
            settled.Open();  // the pass that made the session has ended
        return true;
    }
    bool OnSessionFailed(const CNetEndpoint&) override
    {
        failed.Open();
        return true;
    }
    Latch settled;
    Latch failed;
};

TEST(UdpSessionServers, AnIdleThreadedServerWokenByASendResendsUntilItGivesUp)
{
    SessionPeer peer;
    ASSERT_TRUE(peer.Open());
    CUdpConnectionConfig options;
    options.stopTimeoutMs = 2000;
    options.resendIntervalMs = 20;
    options.resendLimit = 2;
    FailureWatcher server;
    CUdpSocketConfig socket("127.0.0.1", 0);
    ASSERT_EQ(server.Open(options, &socket), 0);
    peer.Aim(server.GetLocalPort());
    ASSERT_TRUE(peer.SendFragment(0x01, 5, 0, true, 10, "u"));  // unreliable: an inactive session
    // The send must come after the pass that made the session, when the thread is about to block
    // until its next timer. Sent earlier, it might be picked up by a pass already running, and the
    // wake-up would go untested.
    ASSERT_TRUE(server.settled.WaitFor());
    const CNetEndpoint me(0x7F000001, peer.Port());
    ASSERT_EQ(server.SendReliable(me, "x", 1), 0);
    Datagram first, again;
    ASSERT_TRUE(peer.Receive(first, 2000));
    ASSERT_TRUE(peer.Receive(again, 2000));  // the peer never acknowledges
    // The same id and the same text show a resend of the first fragment, not a new message.
    EXPECT_EQ(again.msgId, first.msgId);
    EXPECT_EQ(again.payload, "x");
    EXPECT_TRUE(server.failed.WaitFor());
    server.Close();
}

}  // namespace
