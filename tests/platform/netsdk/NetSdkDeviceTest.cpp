// The stand-in SDK against the simulated device on 127.0.0.1.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "platform/netsdk/NetSdk.h"
#include "platform/netsdk/NetSdkWire.h"
#include "tools/netsdk-device/NetSdkDevice.h"

namespace {

constexpr uint32_t kWaitMs = 500;

// What the disconnect callback saw.
struct Disconnects {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int32_t> logins;
    std::string address;
    uint32_t user = 0;
};

Disconnects& disconnects()
{
    static Disconnects value;
    return value;
}

void onDisconnect(int32_t login, const char* address, int32_t, uint32_t user)
{
    std::lock_guard<std::mutex> lock(disconnects().mutex);
    disconnects().logins.push_back(login);
    disconnects().address = address;
    disconnects().user = user;
    disconnects().changed.notify_all();
}

bool waitForDisconnect(int32_t login)
{
    std::unique_lock<std::mutex> lock(disconnects().mutex);
    return disconnects().changed.wait_for(lock, std::chrono::seconds(10), [&] {
        for (int32_t seen : disconnects().logins)
            if (seen == login)
                return true;
        return false;
    });
}

// A connection that speaks frames by hand.
class RawConnection {
public:
    explicit RawConnection(int port)
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval wait{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { close(fd); }
    // Sends frame and returns the answer (kind 0 when none came).
    netsdk::Frame exchange(const netsdk::Frame& frame)
    {
        std::vector<uint8_t> bytes = netsdk::encodeFrame(frame);
        netsdk::Frame answer;
        if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
            return answer;
        uint8_t buffer[1024];
        for (int reads = 0; reads < 100 && !reader.next(answer); ++reads) {
            ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            reader.feed(buffer, static_cast<size_t>(got));
        }
        return answer;
    }
    bool connected = false;

private:
    int fd = -1;
    netsdk::FrameReader reader;
};

class NetSdkDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(device.start());
        {
            std::lock_guard<std::mutex> lock(disconnects().mutex);
            disconnects().logins.clear();
        }
        NetSdk_Init(onDisconnect, 77);
    }
    void TearDown() override { NetSdk_Cleanup(); }

    // The transformed name as the tool sends it.
    int32_t login(const std::string& user = "admin", const std::string& password = "9735",
                  int32_t* error = nullptr)
    {
        std::string name = NetSdkDevice::expectedUser(user);
        NetSdkDeviceInfo info{};
        return NetSdk_Login("127.0.0.1", device.port(), name.c_str(), password.c_str(), &info, error);
    }

    int32_t get(int32_t handle, std::vector<uint8_t>& out, uint32_t* returned)
    {
        out.assign(NetSdkDevice::kRecordSize, 0xEE);
        return NetSdk_GetConfig(handle, 3, 0, out.data(), static_cast<uint32_t>(out.size()), returned,
                                kWaitMs);
    }

    NetSdkDevice device;
};

TEST_F(NetSdkDeviceTest, LoginReadsTheDeviceInformationAndTheRecord)
{
    std::string name = NetSdkDevice::expectedUser("admin");
    NetSdkDeviceInfo info{};
    int32_t error = -1;
    int32_t handle = NetSdk_Login("127.0.0.1", device.port(), name.c_str(), "9735", &info, &error);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(error, NETSDK_OK);
    EXPECT_STREQ(info.serialNumber, "NSDK-SIM-0001");
    EXPECT_EQ(info.channelCount, 2);

    std::vector<uint8_t> record;
    uint32_t returned = 0;
    ASSERT_NE(get(handle, record, &returned), 0);
    EXPECT_EQ(returned, NetSdkDevice::kRecordSize);
    EXPECT_EQ(record, NetSdkDevice::fixtureRecord(0));
}

TEST_F(NetSdkDeviceTest, RefusedLoginsAnswerZeroWithTheirCode)
{
    struct Case {
        const char* name;
        std::string user;
        std::string password;
        bool refuse;
        int32_t error;
    } cases[] = {
        {"wrong password", "admin", "nope", false, NETSDK_PASSWORD_REFUSED},
        {"wrong user", "guest", "9735", false, NETSDK_USER_REFUSED},
        {"device refuses", "admin", "9735", true, NETSDK_PASSWORD_REFUSED},
    };
    for (const Case& c : cases) {
        device.setRefuseLogin(c.refuse);
        int32_t error = 0;
        EXPECT_EQ(login(c.user, c.password, &error), 0) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    EXPECT_EQ(device.counts().refusedLogins, 3);
}

TEST_F(NetSdkDeviceTest, LoginNeedsAFreshNonceAndAReplayedProofFails)
{
    std::string user = NetSdkDevice::expectedUser("admin");
    netsdk::Frame login{netsdk::KindLogin, 0, 2, {}};

    RawConnection first(device.port());
    ASSERT_TRUE(first.connected);
    netsdk::Frame hello = first.exchange({netsdk::KindHello, 0, 1, {}});
    ASSERT_EQ(hello.body.size(), netsdk::kNonceSize);
    netsdk::encodeLoginBody(user, netsdk::loginProof("9735", hello.body.data(), user), login.body);
    EXPECT_EQ(first.exchange(login).status, netsdk::StatusOk);

    // The same login body on another connection: its nonce differs.
    RawConnection replay(device.port());
    ASSERT_TRUE(replay.connected);
    EXPECT_EQ(replay.exchange(login).status, netsdk::StatusMalformed) << "no hello yet";
    netsdk::Frame other = replay.exchange({netsdk::KindHello, 0, 3, {}});
    ASSERT_EQ(other.body.size(), netsdk::kNonceSize);
    EXPECT_NE(other.body, hello.body);
    EXPECT_EQ(replay.exchange(login).status, netsdk::StatusPasswordRefused);
}

TEST_F(NetSdkDeviceTest, LoginArgumentsAndStateAreChecked)
{
    int32_t error = 0;
    EXPECT_EQ(NetSdk_Login("127.0.0.1", 0, "u", "p", nullptr, &error), 0);
    EXPECT_EQ(error, NETSDK_BAD_ARGUMENT);
    EXPECT_EQ(NetSdk_Login("not-an-address", device.port(), "u", "p", nullptr, &error), 0);
    EXPECT_EQ(error, NETSDK_BAD_ARGUMENT);
    EXPECT_EQ(NetSdk_Login("127.0.0.1", device.port(), std::string(64, 'u').c_str(), "p", nullptr, &error),
              0);
    EXPECT_EQ(error, NETSDK_BAD_ARGUMENT);
    NetSdk_Cleanup();
    EXPECT_EQ(login("admin", "9735", &error), 0);
    EXPECT_EQ(error, NETSDK_NOT_INITIALISED);
}

TEST_F(NetSdkDeviceTest, NoDeviceAtThePortFailsToConnect)
{
    int port = device.port();
    device.stop();
    int32_t error = 0;
    EXPECT_EQ(NetSdk_Login("127.0.0.1", port, "u", "p", nullptr, &error), 0);
    EXPECT_EQ(error, NETSDK_CONNECT_FAILED);
}

TEST_F(NetSdkDeviceTest, SetWritesTheWholeRecordBack)
{
    int32_t handle = login();
    ASSERT_GT(handle, 0);
    std::vector<uint8_t> record(NetSdkDevice::kRecordSize);
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<uint8_t>(255 - i);
    ASSERT_NE(NetSdk_SetConfig(handle, 3, 0, record.data(), static_cast<uint32_t>(record.size()), kWaitMs),
              0);
    EXPECT_EQ(device.record(0), record);
    EXPECT_EQ(device.record(1), NetSdkDevice::fixtureRecord(1));
}

TEST_F(NetSdkDeviceTest, RefusedOrMalformedRequestsFail)
{
    int32_t handle = login();
    ASSERT_GT(handle, 0);
    std::vector<uint8_t> record(NetSdkDevice::kRecordSize);
    uint32_t returned = 5;
    EXPECT_EQ(NetSdk_GetConfig(handle, 4, 0, record.data(), 340, &returned, kWaitMs), 0) << "unknown command";
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(NetSdk_GetConfig(handle, 3, 9, record.data(), 340, &returned, kWaitMs), 0) << "unknown channel";
    EXPECT_EQ(NetSdk_GetConfig(handle, 3, 0, record.data(), 100, &returned, kWaitMs), 0)
        << "buffer too small";
    EXPECT_EQ(NetSdk_GetConfig(handle + 1000, 3, 0, record.data(), 340, &returned, kWaitMs), 0) << "no login";
    EXPECT_EQ(NetSdk_GetConfig(handle, 3, 0, nullptr, 340, &returned, kWaitMs), 0) << "no buffer";
    EXPECT_EQ(NetSdk_SetConfig(handle, 3, 0, record.data(), 339, kWaitMs), 0) << "record of another size";

    device.setFailGet(true);
    EXPECT_EQ(get(handle, record, &returned), 0);
    device.setFailGet(false);
    device.setFailSet(true);
    EXPECT_EQ(NetSdk_SetConfig(handle, 3, 0, record.data(), 340, kWaitMs), 0);
    device.setFailSet(false);
    EXPECT_NE(get(handle, record, &returned), 0) << "the login survives refusals";
}

TEST_F(NetSdkDeviceTest, ShortRecordIsReportedByItsLength)
{
    int32_t handle = login();
    ASSERT_GT(handle, 0);
    device.setShortRecord(100);
    std::vector<uint8_t> record;
    uint32_t returned = 0;
    ASSERT_NE(get(handle, record, &returned), 0);
    EXPECT_EQ(returned, 100u);
    EXPECT_EQ(record[100], 0xEE) << "bytes past the answer stay as they were";
}

TEST_F(NetSdkDeviceTest, LateAnswerTimesOutAndIsNotTakenForTheNext)
{
    int32_t handle = login();
    ASSERT_GT(handle, 0);
    std::vector<uint8_t> before = NetSdkDevice::fixtureRecord(0);
    device.setHoldAnswers(true);
    std::vector<uint8_t> record;
    uint32_t returned = 0;
    EXPECT_EQ(get(handle, record, &returned), 0);
    EXPECT_EQ(record, std::vector<uint8_t>(NetSdkDevice::kRecordSize, 0xEE));

    // The held answer now arrives late; the record changes before the next
    // read so that taking the late answer would show.
    std::vector<uint8_t> changed(NetSdkDevice::kRecordSize, 0x42);
    device.setRecord(0, changed);
    device.setHoldAnswers(false);
    device.releaseHeld();
    ASSERT_TRUE(device.waitFor([](const NetSdkDevice::Counts& c) { return c.held == 0; }, 5000));
    ASSERT_NE(get(handle, record, &returned), 0);
    EXPECT_EQ(record, changed);
}

TEST_F(NetSdkDeviceTest, DroppedConnectionCallsTheDisconnectCallbackOnce)
{
    int32_t handle = login();
    ASSERT_GT(handle, 0);
    device.dropConnections();
    ASSERT_TRUE(waitForDisconnect(handle));
    std::vector<uint8_t> record;
    uint32_t returned = 0;
    EXPECT_EQ(get(handle, record, &returned), 0);
    std::lock_guard<std::mutex> lock(disconnects().mutex);
    EXPECT_EQ(disconnects().logins, std::vector<int32_t>{handle});
    EXPECT_EQ(disconnects().address, "127.0.0.1");
    EXPECT_EQ(disconnects().user, 77u);
}

TEST_F(NetSdkDeviceTest, RequestAnsweredByAClosedConnectionFails)
{
    int32_t handle = login();
    ASSERT_GT(handle, 0);
    device.setDropOnRequest(true);
    std::vector<uint8_t> record;
    uint32_t returned = 0;
    EXPECT_EQ(get(handle, record, &returned), 0);
    EXPECT_TRUE(waitForDisconnect(handle));
}

TEST_F(NetSdkDeviceTest, AnswerThatIsNoFrameEndsTheConnection)
{
    int32_t handle = login();
    ASSERT_GT(handle, 0);
    device.setGarbageAnswer(true);
    std::vector<uint8_t> record;
    uint32_t returned = 0;
    EXPECT_EQ(get(handle, record, &returned), 0);
    EXPECT_EQ(record, std::vector<uint8_t>(NetSdkDevice::kRecordSize, 0xEE));
    EXPECT_TRUE(waitForDisconnect(handle));
    EXPECT_EQ(get(handle, record, &returned), 0) << "the stream cannot be trusted again";
}

TEST_F(NetSdkDeviceTest, CleanupClosesLoginsWithoutTheCallback)
{
    int32_t first = login();
    int32_t second = login();
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    ASSERT_TRUE(device.waitFor([](const NetSdkDevice::Counts& c) { return c.connections == 2; }, 5000));
    NetSdk_Cleanup();
    ASSERT_TRUE(device.waitFor([](const NetSdkDevice::Counts& c) { return c.connections == 0; }, 5000));
    std::lock_guard<std::mutex> lock(disconnects().mutex);
    EXPECT_TRUE(disconnects().logins.empty());
}

}  // namespace
