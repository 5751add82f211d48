// Configuration exchange and firmware upgrade of a login session, against
// the simulated device over loopback.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netclient/ChannelOpen.h"
#include "netclient/ClientTCP.h"
#include "netclient/Login.h"
#include "netclient/Notice.h"
#include "netclient/Upgrade.h"
#include "netclient/base/NetClock.h"
#include "netclient/base/TcpClient.h"
#include "tests/netclient/ChannelFixture.h"
#include "tests/netclient/CommGolden.h"
#include "tools/commdev/CommDevice.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Answer = CommDevice::ConfigRow::Answer;

// What the tests keep of one upgrade notice. The state is copied out during the callback, so
// nothing here refers to the record afterwards.
struct Notice {
    int code;
    int32_t state;
};
// Guards g_notices, which the callback fills while the test's thread waits or reads. g_noticed is
// waited on with this same mutex.
std::mutex g_mutex;
std::condition_variable g_noticed;
std::vector<Notice> g_notices;

// The notice callback given to ChannelFixture. It keeps the two upgrade codes in the order they
// come and wakes a waiting test.
int RecordUpgradeNotice(int code, void* record)
{
    // Must come before the cast below: the record is read as an upgrade state for these two codes
    // alone.
    if (code != kNoticeUpgradeProgress && code != kNoticeUpgradeState)
        return 0;
    std::lock_guard<std::mutex> guard(g_mutex);
    g_notices.push_back({code, static_cast<_UPGRADE_STATE_S*>(record)->state});
    g_noticed.notify_all();
    return 0;
}

// Waits (at most five seconds) for a notice of the code with the state.
bool WaitForNotice(int code, int32_t state, std::chrono::milliseconds bound = std::chrono::seconds(5))
{
    std::unique_lock<std::mutex> guard(g_mutex);
    // Searches the whole list under the lock, so a notice that came before the wait counts too.
    // Nothing is taken out: a second wait for the same code and state returns at once.
    return g_noticed.wait_for(guard, bound, [&] {
        for (const Notice& n : g_notices) {
            if (n.code == code && n.state == state)
                return true;
        }
        return false;
    });
}

// A copy of the progress states in order of arrival. The device's state notices are left out,
// since they may fall before or after the last progress notice.
std::vector<int32_t> Progress()
{
    std::lock_guard<std::mutex> guard(g_mutex);
    std::vector<int32_t> states;
    for (const Notice& n : g_notices) {
        if (n.code == kNoticeUpgradeProgress)
            states.push_back(n.state);
    }
    return states;
}

// A pattern that can be built again for comparison: 1, 8, 15 and so on, modulo 256. A shorter
// result is the beginning of a longer one, so the first n bytes of a block equal FileBytes(n).
Bytes FileBytes(size_t count)
{
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

// A file of the test's own under the temporary folder, removed at the end.
class TempFile {
public:
    explicit TempFile(const Bytes& bytes)
    {
        // A writable array, because mkstemp puts the chosen name in place of the six X; path_ is
        // therefore taken after the call.
        char name[] = "/tmp/devlink_upgrade_XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        if (fd >= 0) {
            if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
                path_.clear();
            close(fd);
        }
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const char* Path() const { return path_.c_str(); }

private:
    std::string path_;
};

// Holds one session at a time, opened by Login and closed by CloseSession, and records upgrade
// notices for the tests to wait on.
class LoginConfigTest : public ChannelFixture {
protected:
    LoginConfigTest() : ChannelFixture(RecordUpgradeNotice, 250) {}
    void Forget() override
    {
        // WaitForNotice accepts what is already in the list, so a notice left from an earlier test
        // would end a wait before its own notice came.
        std::lock_guard<std::mutex> guard(g_mutex);
        g_notices.clear();
    }
    void TearDown() override
    {
        // The session goes before the base class takes down its part. This also covers a test that
        // an ASSERT left early; after a test that closed its session itself, the call does
        // nothing.
        CloseSession();
        ChannelFixture::TearDown();
    }

    // Logs into the device as NET_Login does; the session stays until TearDown.
    CLogin& Login(CommDevice& device)
    {
        // The login itself may take long on a loaded machine; the requests
        // after it wait the short reply wait of the test.
        const int32_t replyWaitMs = ChannelBase::ReplyWaitMs();
        ChannelBase::SetReplyWaitMs(5000);
        auto* channel = new ClientTCP;
        login_ = new CLogin(channel, nullptr);
        // Taken before the login, so that the channel, and the session with it, stay even if the
        // connection ends meanwhile. CloseSession gives this reference back.
        channel->AddRef();
        // ASSERT cannot stand here, as it returns without a value and this function returns a
        // reference. After a failed login the test therefore runs on.
        EXPECT_EQ(login_->Login("127.0.0.1", device.Port(), "ID", "admin", "12345", 0x77, nullptr), 0);
        // Kept, as an export's holder keeps it during a call: the session's
        // calls may outlive its connection.
        held_ = channel;
        // Puts back the wait in force before, such as the 300 or 30000 ms that a test sets ahead
        // of its login.
        ChannelBase::SetReplyWaitMs(replyWaitMs);
        return *login_;
    }

    // NET_Logout's steps, and the test's reference let go.
    void CloseSession()
    {
        // Logout comes first, while held_ still keeps the session alive; the Release after it may
        // be the one that ends both objects, so login_ is not touched again.
        if (login_ != nullptr)
            login_->Logout();
        if (held_ != nullptr)
            held_->Release();
        // Cleared so that a second call, such as TearDown's after a test's own, neither logs out
        // nor releases twice.
        login_ = nullptr;
        held_ = nullptr;
    }

    // Not deleted by the test: the session goes with the last reference to its channel.
    CLogin* login_ = nullptr;
    ChannelBase* held_ = nullptr;
};

TEST_F(LoginConfigTest, ReadHeadIsTheGoldenBytes)
{
    CommDevice device{CommDevice::Script()};
    ASSERT_TRUE(device.Start());
    CLogin& login = Login(device);
    unsigned char buffer[16];
    uint32_t size = sizeof buffer, param = 5;
    EXPECT_EQ(login.GetSerCfgMsg(7, buffer, &size, &param), 0);
    const auto packets = device.Packets();
    // One packet after both a login and a read: the device's list leaves the login exchange out,
    // so the first entry is the read request.
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].bytes, golden::Hex(golden::kConfigRead7));
}

struct ReadCase {
    const char* what;
    uint32_t type;
    uint32_t bufferSize;
    int expected;
    // The size word after the call, on failure too: 0 when the device refused or its block did not
    // fit, but the buffer's own size when no reply came or nothing was sent.
    uint32_t receivedSize;
    // Taken from the reply even where the block does not fit: the 99-byte buffer still gets 9. It
    // stays at the 0 set before the call when no reply comes.
    uint32_t param;
    // False where the request is refused before it reaches the device, as with a buffer of 12271
    // bytes.
    bool sent;
};

TEST_F(LoginConfigTest, ReadsAnswerTheDeviceResultOrTheirOwnCode)
{
    CommDevice::Script script;
    script.config[7].block = FileBytes(100);
    script.config[7].param = 9;
    script.config[8].result = 5;
    script.config[9].answer = Answer::otherCommand;
    script.config[10].answer = Answer::silent;
    script.config[42].block = FileBytes(2500);
    script.config[43].block = FileBytes(12270);
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    CLogin& login = Login(device);
    // The 2500 bytes of type 42 come as 1024, 1024 and 452. In a buffer of 2000 the first piece
    // fits and the second would end at 2048, so the read fails with 107 and reports 1024.
    const ReadCase cases[] = {
        {"a block", 7, 200, 0, 100, 9, true},
        {"a block that exactly fills the buffer", 7, 100, 0, 100, 9, true},
        {"a block one byte too long for the buffer", 7, 99, 107, 0, 9, true},
        {"the device's result", 8, 200, 5, 0, 0, true},
        {"a reply of another command", 9, 200, 1, 0, 0, true},
        {"no reply", 10, 200, 102, 200, 0, true},
        {"a buffer above 12270 bytes", 7, 12271, 105, 12271, 0, false},
        {"type 42 with a 40000-byte buffer, answered in pieces", 42, 40000, 0, 2500, 0, true},
        {"a block of 12270 bytes", 43, 12270, 0, 12270, 0, true},
        // Last: its third piece comes after the request ended.
        {"type 42 pieces that overrun the buffer", 42, 2000, 107, 1024, 0, true},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The device's list grows over all rows, so each row checks the difference.
        const size_t before = device.Packets().size();
        std::vector<unsigned char> buffer(c.bufferSize);
        uint32_t size = c.bufferSize, param = 0;
        EXPECT_EQ(login.GetSerCfgMsg(c.type, buffer.data(), &size, &param), c.expected);
        EXPECT_EQ(size, c.receivedSize);
        EXPECT_EQ(param, c.param);
        EXPECT_EQ(device.Packets().size(), before + (c.sent ? 1 : 0));
        if (c.expected == 0) {
            EXPECT_TRUE(
                std::equal(buffer.begin(), buffer.begin() + size, script.config[c.type].block.begin()));
        }
    }
    uint32_t size = 4;
    // Code 100 is for the missing buffer or size. A null param is allowed: the busy test below
    // reads with one and gets 0.
    EXPECT_EQ(login.GetSerCfgMsg(7, nullptr, &size, nullptr), 100);
    unsigned char buffer[4];
    EXPECT_EQ(login.GetSerCfgMsg(7, buffer, nullptr, nullptr), 100);
}

TEST_F(LoginConfigTest, WritesAnswerTheDeviceResultOr19)
{
    CommDevice::Script script;
    script.config[8].result = 5;
    script.config[9].answer = Answer::otherCommand;
    script.config[10].answer = Answer::silent;
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    CLogin& login = Login(device);
    // One block serves all rows; a row sends its first `length` bytes.
    const Bytes block = FileBytes(12271);
    const struct {
        const char* what;
        uint32_t type;
        uint32_t length;
        int expected;
        bool sent;
    } cases[] = {
        {"a block", 7, 300, 0, true},
        {"the largest block", 7, 12270, 0, true},
        {"a block above 12270 bytes", 7, 12271, 105, false},
        {"the device's result", 8, 10, 5, true},
        {"a reply of another command", 9, 10, 19, true},
        {"no reply", 10, 10, 102, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = device.Packets().size();
        EXPECT_EQ(login.SetSerCfgMsg(c.type, block.data(), c.length, 0x44), c.expected);
        const auto packets = device.Packets();
        ASSERT_EQ(packets.size(), before + (c.sent ? 1 : 0));
        // A refused write adds no packet, so back() would be that of an earlier row, or there
        // would be none.
        if (!c.sent)
            continue;
        // A write's command is 1000 plus the type, so type 7 goes out as 1007.
        EXPECT_EQ(packets.back().head.command, 1000 + c.type);
        EXPECT_EQ(packets.back().head.param, 0x44u);
        EXPECT_EQ(packets.back().head.version, 3u);
        EXPECT_EQ(packets.back().bytes.size(), kCommHeadSize + c.length);
    }
    EXPECT_EQ(login.SetSerCfgMsg(7, nullptr, 4, 0), 100);
}

TEST_F(LoginConfigTest, SecondRequestWhileOneWaitsIsBusyAtOnce)
{
    // Set before Login, which restores the wait it finds. It bounds how long the unanswered first
    // request keeps its turn, and both busy calls have to fall within it.
    ChannelBase::SetReplyWaitMs(300);
    CommDevice::Script script;
    script.config[10].answer = Answer::silent;
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    CLogin& login = Login(device);
    int first = -1;
    std::thread waiting([&] {
        unsigned char buffer[8];
        uint32_t size = sizeof buffer;
        first = login.GetSerCfgMsg(10, buffer, &size, nullptr);
    });
    // Without this wait the test's own call could take the turn first, and the thread's request
    // would be the busy one.
    ASSERT_TRUE(device.WaitForPackets(1));  // the first request is out and waits
    unsigned char buffer[8];
    uint32_t size = sizeof buffer;
    EXPECT_EQ(login.GetSerCfgMsg(7, buffer, &size, nullptr), 18);
    EXPECT_EQ(login.SetSerCfgMsg(7, buffer, 1, 0), 18);
    waiting.join();
    EXPECT_EQ(first, 102);
    // The two busy calls sent nothing: the single packet is the waiting request's.
    EXPECT_EQ(device.Packets().size(), 1u);
    EXPECT_EQ(login.GetSerCfgMsg(7, buffer, &size, nullptr), 0);  // the turn was given back
}

TEST_F(LoginConfigTest, ClosingTheSessionWakesAWaitingRequest)
{
    // Long enough to tell the endings apart: a request that ran out its wait would answer 102, and
    // only after 30 seconds.
    ChannelBase::SetReplyWaitMs(30000);
    CommDevice::Script script;
    script.config[10].answer = Answer::silent;
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    CLogin& login = Login(device);
    int rc = -1;
    // The reference NET_GetSerCfgMsg holds on the channel while it waits.
    ChannelBase* channel = login.GetChannel();
    ASSERT_NE(channel, nullptr);
    // Taken on this thread, before the other starts, so that the reference exists whenever Logout
    // runs. The waiting thread gives it back after its call.
    channel->AddRef();
    std::thread waiting([&] {
        unsigned char buffer[8];
        uint32_t size = sizeof buffer;
        rc = login.GetSerCfgMsg(10, buffer, &size, nullptr);
        channel->Release();
    });
    ASSERT_TRUE(device.WaitForPackets(1));
    login.Logout();
    waiting.join();
    EXPECT_EQ(rc, 1);  // woken without a reply, long before the reply wait
}

TEST_F(LoginConfigTest, AcceptedType4WriteRenamesTheDevice)
{
    CommDevice::Script script;
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    CLogin& login = Login(device);
    const struct {
        const char* what;
        // Sent with its exact length and no zero added. The third row gives the length 8 to the
        // constructor because a plain literal would end at its zero, after "cam".
        std::string data;
        std::string name;
    } cases[] = {
        {"the first 32 characters", std::string(40, 'n'), std::string(32, 'n')},
        {"a short name without its zero", "abc", "abc"},
        {"a name up to its zero", std::string("cam\0tail", 8), "cam"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(login.SetSerCfgMsg(4, c.data.data(), uint32_t(c.data.size()), 0), 0);
        // Each name replaces the one before completely: "abc" written after 32 letters must leave
        // none of them behind it.
        EXPECT_EQ(std::string(login.ServerInfo().deviceName), c.name);
    }
    // A write the device refuses leaves the name.
    CommDevice::Script refusing;
    refusing.config[4].result = 5;
    CommDevice other(refusing);
    ASSERT_TRUE(other.Start());
    // Login overwrites login_ and held_, so the first session has to be closed before it;
    // otherwise its reference would be lost. The `login` reference is not to be used from here on.
    CloseSession();
    CLogin& second = Login(other);
    ASSERT_EQ(second.SetSerCfgMsg(4, "zzz", 3, 0), 5);
    EXPECT_EQ(std::string(second.ServerInfo().deviceName), "commdev");
}

// A file that passes the check of types 32 and 40 on a session opened with
// scrambler B: the mark in its words at 0 and 60.
Bytes MarkedFile(size_t count)
{
    Bytes bytes = FileBytes(count);
    for (size_t at : {size_t(0), size_t(60)}) {
        // A mark is put in only where its four bytes fit: 64 bytes hold both, as 60 + 4 = 64,
        // while 60 bytes get the first alone.
        if (at + 4 <= count)
            PutWord(bytes.data(), uint32_t(at), 305419896);
    }
    return bytes;
}

TEST(UpgradeFileCheck, EachTypeChecksItsMarks)
{
    const UpgradeCheckSession withB{true, 25, 0};
    // The last six bytes of a file: a mark of four letters and the two bytes that the checks
    // compare.
    const auto tail = [](const char* mark, uint8_t fifth, uint8_t sixth) {
        Bytes bytes(mark, mark + 4);
        bytes.push_back(fifth);
        bytes.push_back(sixth);
        return bytes;
    };
    // One byte short of the end of the second mark, which takes bytes 60 to 63.
    Bytes short63 = MarkedFile(64);
    short63.pop_back();
    // The rows for scrambler A compare hardware bytes in two ways. Device type 0x4c accepts 0x41
    // but not 0x51, as its upper four bits are enough, whereas 0x130 does not accept 0x31 although
    // those bits agree. For device type 9 the fifth byte must also be the low byte of the login
    // word, 0x07 of 0x1207.
    const struct {
        const char* what;
        uint32_t type;
        UpgradeCheckSession session;
        // The check sees the file's beginning and its end, not the whole. A row leaves empty the
        // part that its type does not look at.
        Bytes first, last;
        bool passes;
    } cases[] = {
        {"32, B: both words marked", 32, withB, MarkedFile(64), {}, true},
        {"40, B: both words marked", 40, withB, MarkedFile(64), {}, true},
        {"32, B: word 60 unmarked", 32, withB, MarkedFile(60), {}, false},
        {"32, B: shorter than 64 bytes", 32, withB, short63, {}, false},
        {"32, A: device type 9, type byte from the login word",
         32,
         {false, 9, 0x1207},
         {},
         tail("HHDV", 0x07, 0x09),
         true},
        {"32, A: device type 9, other type byte",
         32,
         {false, 9, 0x1207},
         {},
         tail("HHDV", 0x08, 0x09),
         false},
        {"32, A: device type 9, other hardware byte",
         32,
         {false, 9, 0x1207},
         {},
         tail("HHDV", 0x07, 0x0a),
         false},
        {"40, A: device type 0x135, hardware 0x35",
         40,
         {false, 0x135, 0},
         {},
         tail("HHDV", 0x01, 0x35),
         true},
        {"40, A: device type 0x130, hardware 0x31",
         40,
         {false, 0x130, 0},
         {},
         tail("HHDV", 0x01, 0x31),
         false},
        {"32, A: device type 0x4c, hardware 0x41 (same upper bits)",
         32,
         {false, 0x4c, 0},
         {},
         tail("HHDV", 0x00, 0x41),
         true},
        {"32, A: device type 0x4c, hardware 0x51", 32, {false, 0x4c, 0}, {}, tail("HHDV", 0x00, 0x51), false},
        {"32, A: no HHDV", 32, {false, 0x4c, 0}, {}, tail("HHDW", 0x00, 0x41), false},
        {"39: HHDV and 253", 39, withB, {}, tail("HHDV", 0xfd, 0x00), true},
        {"39: HHDV and 252", 39, withB, {}, tail("HHDV", 0xfc, 0x00), false},
        {"41: KWRB and 0xAA", 41, withB, {}, tail("KWRB", 0x01, 0xaa), true},
        {"41: FXVT and 0xAA", 41, withB, {}, tail("FXVT", 0x01, 0xaa), true},
        {"41: FXVT and 0xAB", 41, withB, {}, tail("FXVT", 0x01, 0xab), false},
        {"41: five bytes only", 41, withB, {}, Bytes{'K', 'W', 'R', 'B', 0xAA}, false},
        {"7: no check", 7, withB, {}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UpgradeFilePasses(c.type, c.session, c.first.data(), c.first.size(), c.last.data(),
                                    c.last.size()),
                  c.passes);
    }
}

TEST(UpgradeFileCheck, ProgressIsToldAfterMoreThanTPackets)
{
    // The strides are the count of 1024-byte packets, rounded up, divided by 100 and cut to a
    // whole number: 101376 bytes are 99 packets and give 0, one byte more makes 100 and gives 1,
    // and 204800 bytes are 200 and give 2.
    const struct {
        uint32_t length, stride;
    } cases[] = {{0, 0}, {1, 0}, {101376, 0}, {101377, 1}, {204800, 2}, {kUpgradeMaxFile, 655}};
    for (const auto& c : cases)
        EXPECT_EQ(ProgressStride(c.length), c.stride) << c.length;
}

TEST_F(LoginConfigTest, UpgradeRefusalsComeBeforeAnyPacket)
{
    const TempFile unmarked(FileBytes(100));
    const TempFile wrongTail(Bytes{'F', 'X', 'V', 'T', 1, 0xAB});
    // The process number keeps the name apart from that of another run on the same machine.
    const std::string missing = "/tmp/devlink_upgrade_missing_" + std::to_string(getpid());
    const struct {
        const char* what;
        uint32_t version;
        uint32_t type;
        std::string path;
        // A std::string cannot stand for a null pointer, so the row says so separately.
        bool nullPath;
        // The codes also show the order of the checks. Version 2 with a missing file gives 106,
        // not 110, and a path of 255 characters gets past the length check and fails at opening.
        int expected;
    } cases[] = {
        {"version word 2: the file is not even opened", 2, 7, missing, false, 106},
        {"a null path", 3, 7, "", true, 100},
        {"a path of 256 characters", 3, 7, std::string(256, 'p'), false, 100},
        {"a path of 255 characters that names nothing", 3, 7, std::string(255, 'p'), false, 110},
        {"a file that cannot be opened", 3, 7, missing, false, 110},
        {"a folder", 3, 7, "/tmp", false, 110},
        {"32 without its marks", 3, 32, unmarked.Path(), false, 110},
        {"41 with 0xAB last", 3, 41, wrongTail.Path(), false, 110},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CommDevice::Script script;
        script.version = c.version;
        CommDevice device(script);
        ASSERT_TRUE(device.Start());
        CLogin& login = Login(device);
        EXPECT_EQ(login.UpgradeFile(c.type, c.nullPath ? nullptr : c.path.c_str()), c.expected);
        EXPECT_TRUE(device.Packets().empty());
        // The device lives for one row, so its session is closed here, before the device goes and
        // before the next Login replaces the pointers.
        CloseSession();
    }
}

// The test's own working folder for its lifetime: a file named without a
// folder is then the test's alone, even with other runs of this program
// beside it in the same folder.
class ScopedWorkingFolder {
public:
    ScopedWorkingFolder()
    {
        // Writable, as mkdtemp fills in the X characters in place.
        char name[] = "/tmp/devlink_upgrade_dir_XXXXXX";
        char previous[4096];
        // The order counts: the previous folder has to be read before chdir leaves it. The members
        // are set after all three steps worked, so Ok() is false otherwise and the destructor
        // leaves the working folder as it is.
        if (mkdtemp(name) == nullptr || getcwd(previous, sizeof previous) == nullptr || chdir(name) != 0)
            return;
        folder_ = name;
        previous_ = previous;
    }
    ~ScopedWorkingFolder()
    {
        if (folder_.empty())
            return;
        // Goes back first, so that the process does not stand in a folder being removed. rmdir
        // takes an empty folder only, so a test must delete its own files before this runs.
        if (chdir(previous_.c_str()) != 0)
            return;
        rmdir(folder_.c_str());
    }
    bool Ok() const { return !folder_.empty(); }

private:
    std::string folder_;
    std::string previous_;
};

// The 2048-byte upgrade: its packets are the golden bytes with the file's
// bytes behind the data heads; progress after each packet (T = 0), then 100,
// and the device's state as notice 5.
TEST_F(LoginConfigTest, UpgradeSendsTheGoldenPacketsAndTellsProgress)
{
    // Two full pieces of 1024 bytes, which with the start and end packets make the four packets
    // expected below.
    const Bytes file = MarkedFile(2048);
    const ScopedWorkingFolder folder;
    ASSERT_TRUE(folder.Ok());
    const char* const path = "fw.bin";  // relative, as in the golden start packet
    {
        // The inner block closes the stream, and so writes out its buffer, before the upgrade
        // opens the file.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    CommDevice device{CommDevice::Script()};
    ASSERT_TRUE(device.Start());
    CLogin& login = Login(device);
    // MarkedFile carries the marks for scrambler B; with the other one, type 32 looks at the
    // file's tail instead and would refuse this file.
    ASSERT_TRUE(login.OpenedWithScramblerB());
    ASSERT_EQ(login.UpgradeFile(32, path), 0);
    ASSERT_TRUE(WaitForNotice(kNoticeUpgradeState, 100));
    // Both notices are awaited before the results are read, since either may come last.
    ASSERT_TRUE(WaitForNotice(kNoticeUpgradeProgress, 100));
    std::remove(path);
    const auto packets = device.Packets();
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(packets[0].bytes, golden::Hex(golden::kUpgradeStart));
    const char* const dataHeads[] = {golden::kUpgradeData1, golden::kUpgradeData2};
    for (size_t k = 0; k < 2; ++k) {
        const Bytes& bytes = packets[1 + k].bytes;
        ASSERT_EQ(bytes.size(), kCommHeadSize + 1024u);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + kCommHeadSize), golden::Hex(dataHeads[k]));
        // Packet 1 + k carries the file's bytes from 1024 * k on: 0 to 1023, then 1024 to 2047.
        EXPECT_TRUE(std::equal(bytes.begin() + kCommHeadSize, bytes.end(), file.begin() + 1024 * k));
    }
    EXPECT_EQ(packets[3].bytes, golden::Hex(golden::kUpgradeEnd));
    EXPECT_EQ(Progress(), (std::vector<int32_t>{1, 2, 100}));
    EXPECT_FALSE(login.UpgradeBusy());
}

TEST_F(LoginConfigTest, UpgradePausesOnTheLibraryClockAndRunsOnce)
{
    // One byte more than a full piece, so the file goes out as two data packets of 1024 bytes and
    // 1 byte.
    const TempFile file(FileBytes(1025));
    CommDevice device{CommDevice::Script()};
    ASSERT_TRUE(device.Start());
    CLogin& login = Login(device);
    CFakeNetClock clock;
    // Put in place after the login, so that only the upgrade runs on the fake time. Declared after
    // the clock, it is destroyed before it.
    CScopedNetClock scoped(&clock);
    ASSERT_EQ(login.UpgradeFile(7, file.Path()), 0);
    // After each data packet the sender waits 5 ms of the library clock.
    // Its sleep is met only once the device has the packet before it: a
    // sleep that ended is then no longer counted, and the time is moved only
    // for the sleep that follows the packet.
    for (size_t sent = 2; sent <= 3; ++sent) {
        ASSERT_TRUE(device.WaitForPackets(sent));
        ASSERT_TRUE(clock.WaitForWaiters(1));
        // Nothing more may leave while the clock stands still.
        EXPECT_EQ(device.Packets().size(), sent);
        EXPECT_EQ(login.UpgradeFile(7, file.Path()), 1);  // one runs
        clock.Advance(5);
    }
    // A slow machine can let the sender reach one more pause before the end
    // packet than the count above met: move the clock on until it ends.
    bool ended = false;
    // Gives up after 50 waits of 100 ms of real time, about five seconds, so a lost end fails the
    // test instead of hanging it.
    for (int step = 0; step < 50 && !ended; ++step) {
        ended = WaitForNotice(kNoticeUpgradeState, 100, std::chrono::milliseconds(100));
        if (!ended)
            clock.Advance(5);
    }
    ASSERT_TRUE(ended);
    // The device's state may come before the sender's last progress notice:
    // one left to come would land in the next test.
    ASSERT_TRUE(WaitForNotice(kNoticeUpgradeProgress, 100));
    const CommDevice::Upgrade upgrade = device.LastUpgrade();
    EXPECT_EQ(upgrade.sequences, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(upgrade.data, FileBytes(1025));
    EXPECT_EQ(upgrade.endCount, 2u);
    EXPECT_EQ(upgrade.type, 7u);
}

TEST_F(LoginConfigTest, OneByteUpgradeAndAFailedStateLetANewUpgradeStart)
{
    const TempFile file(FileBytes(1));
    CommDevice::Script script;
    // The device reports failure at the end, and the session must stop being busy all the same.
    script.upgradeState = -1;
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    CLogin& login = Login(device);
    ASSERT_EQ(login.UpgradeFile(7, file.Path()), 0);
    ASSERT_TRUE(WaitForNotice(kNoticeUpgradeState, -1));
    ASSERT_TRUE(WaitForNotice(kNoticeUpgradeProgress, 100));  // the sender's, after the end packet
    EXPECT_FALSE(login.UpgradeBusy());
    // The single data packet gives the first notice and the end gives 100: progress tells what was
    // sent, even though the device then reports -1.
    EXPECT_EQ(Progress(), (std::vector<int32_t>{1, 100}));
    const CommDevice::Upgrade upgrade = device.LastUpgrade();
    EXPECT_EQ(upgrade.fileLength, 1u);
    EXPECT_EQ(upgrade.data, FileBytes(1));
    EXPECT_EQ(upgrade.endCount, 1u);
}

// The upgrade sends without a time-out. Closing the connection must end
// such a send (its sending side is shut down first) rather than wait behind
// it for the send lock.
TEST(UnboundedSend, EndsWhenTheConnectionIsClosed)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    // Set before listen, so that the accepted socket takes over the small buffer and the sender
    // fills it soon.
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    // The port was left at 0 for the system to choose; this reads back which one it took.
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length), 0);
    CTcpSocketConfig options("127.0.0.1", ntohs(local.sin_port));
    options.sendBufferBytes = small;
    options.threadStopTimeoutMs = 2000;
    CTcpClient client;
    ASSERT_EQ(client.Connect(options, true, 2000), 0);
    // The connection is already complete in the listen queue, so connecting and accepting can
    // follow each other on one thread.
    const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(peer, 0);
    client.SetSendTimeout(-1);
    // Far more than both socket buffers hold: the peer never reads.
    const std::vector<unsigned char> big(size_t(4) << 20, 0x11);
    std::atomic<int> sent{1};
    std::thread sender([&] { sent = client.Send(big.data(), uint32_t(big.size())); });
    pollfd arrived{peer, POLLIN, 0};
    // Bytes at the peer prove that Send has begun; closing before that would not test a blocked
    // send.
    ASSERT_EQ(poll(&arrived, 1, 5000), 1);  // the send is under way
    EXPECT_EQ(client.Disconnect(), 0);
    sender.join();
    // The 4 MiB could not all leave, so Send must not report success. Reaching this line at all
    // shows that the blocked call came back.
    EXPECT_NE(sent.load(), 0);
    close(peer);
    close(listener);
}

}  // namespace
