// The display layer's event thread over sockets of the test's own. A lost
// connection may close as the thread lets go of it, and its number may then
// be another file's at once; a connection handed over before the thread
// takes note of the loss must leave that file as it is.
#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/directdraw/EventReader.h"

namespace {

// A connection over one end of a socket pair: its events are bytes, and it
// is lost when the other end closes. `closed` runs once its socket is
// closed, on the thread that let go of it.
struct SocketEvents {
    struct Connection {
        int fd = -1;
        std::function<void()> closed;
        ~Connection()
        {
            close(fd);
            if (closed)
                closed();
        }
    };
    static int Descriptor(Connection& c) { return c.fd; }
    static bool TakeOne(Connection& c)
    {
        char byte = 0;
        return recv(c.fd, &byte, 1, 0) > 0;
    }
    // No windows here.
    using Window = int;
    static void TellLost(std::vector<int>) {}
};
using Reader = ddraw::detail::EventReader<SocketEvents>;

// Whether the socket's reading side was shut: a read finds the end at once,
// where an open socket with nothing to read would wait.
bool readingSideShut(int fd)
{
    char byte = 0;
    return recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

TEST(EventReader, ALostConnectionsNumberTakenByAnotherFileIsLeftAlone)
{
    int lost[2], other[2], next[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, lost), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, other), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, next), 0);
    const int number = lost[0];
    Reader reader;
    auto replacement = std::make_shared<SocketEvents::Connection>();
    replacement->fd = next[0];
    std::promise<bool> handedOver;
    auto first = std::make_shared<SocketEvents::Connection>();
    first->fd = lost[0];
    first->closed = [&] {
        // The program opens a file in the closed socket's number (dup2
        // takes exactly that number), and a new connection is handed over
        // before the thread takes note of the loss.
        const bool reused = dup2(other[0], number) == number;
        reader.Read(replacement);
        handedOver.set_value(reused);
    };
    reader.Read(std::move(first));
    close(lost[1]);  // the connection is lost
    std::future<bool> reused = handedOver.get_future();
    ASSERT_EQ(reused.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ASSERT_TRUE(reused.get());
    EXPECT_FALSE(readingSideShut(number));
    EXPECT_EQ(errno, EAGAIN) << "the file is open, with nothing to read";
    // A stop still ends the wait of the thread, on whichever connection.
    reader.Stop();
    for (int fd : {number, other[0], other[1], next[1]})
        close(fd);
}

}  // namespace
