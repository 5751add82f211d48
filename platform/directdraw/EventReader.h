#pragma once

// The display layer's event thread, over any connection that reads a socket
// (the layer's XCB connections; a test's own sockets). Not part of the
// layer's interface.

#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace ddraw {
namespace detail {

// The event thread: it waits for the events of the windows we draw into,
// so that a window that lost its picture is told at once, also while
// nothing draws (a paused or slow stream). Made with the first connection,
// it reads each connection it is handed, holding it open while it does,
// and waits for the next one once one is lost (the server went away, or
// the watch gave up on it); ended by the layer's end, which shuts the
// socket's reading side to end its wait, and left to the exit otherwise,
// as the watch is. The layer calls Read and Stop under its connection's
// lock.
//
// `Events` has the types Connection and Window and three calls:
// Descriptor(Connection&), the connection's socket; TakeOne(Connection&),
// which waits for one event and handles it, false once the connection is
// lost; and TellLost(std::vector<Window>), which tells that each of those
// windows lost its picture.
template <class Events>
class EventReader {
public:
    using Connection = typename Events::Connection;
    using Window = typename Events::Window;

    // Reads `connection` from now on: a connection that replaces a lost one,
    // which the thread leaves at once if it has not yet. Before its first
    // wait on it, the thread tells that each of `lost` lost its picture.
    void Read(std::shared_ptr<Connection> connection, std::vector<Window> lost = {})
    {
        ForgetParentsThread();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            next_ = std::move(connection);
            lost_ = std::move(lost);
            if (fd_ >= 0)
                shutdown(fd_, SHUT_RD);
            if (!running_) {
                stop_ = false;
                try {
                    thread_ = std::thread(&EventReader::Run, this);
                    running_ = true;
                    process_ = getpid();
                } catch (const std::system_error&) {
                    // No event thread: a window that lost its picture gets
                    // one with the next picture drawn into it.
                    next_.reset();
                    std::vector<Window>().swap(lost_);
                }
            }
        }
        wake_.notify_all();
    }

    // Ends the thread, which lets go of its connection, before the layer
    // closes it.
    void Stop()
    {
        ForgetParentsThread();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!running_)
                return;
            stop_ = true;
            next_.reset();
            // Its memory too: the reader is never destroyed, and an unload
            // leaves nothing behind.
            std::vector<Window>().swap(lost_);
            if (fd_ >= 0)
                shutdown(fd_, SHUT_RD);
        }
        wake_.notify_all();
        thread_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }

private:
    // A forked child has none of its parent's threads: the thread object
    // and its lock are left as they were (the lock may have been held),
    // never joined, and the child starts its own.
    void ForgetParentsThread()
    {
        if (!running_ || process_ == getpid())
            return;
        new (&thread_) std::thread;
        new (&mutex_) std::mutex;
        new (&wake_) std::condition_variable;
        running_ = false;
        fd_ = -1;
        next_.reset();
        std::vector<Window>().swap(lost_);
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || next_ != nullptr; });
            if (stop_)
                return;
            std::shared_ptr<Connection> connection = std::move(next_);
            std::vector<Window> lost;
            lost.swap(lost_);
            fd_ = Events::Descriptor(*connection);
            lock.unlock();
            Events::TellLost(std::move(lost));
            while (Events::TakeOne(*connection)) {
            }
            lock.lock();
            // The number goes before the connection: a lost connection may
            // close as it is let go, and its number may then be another
            // file's (a socket the program opened) by the time Read or Stop
            // shuts it.
            fd_ = -1;
            lock.unlock();
            connection.reset();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::shared_ptr<Connection> next_;
    std::vector<Window> lost_;  // to tell of before reading next_
    int fd_ = -1;               // of the connection read now, while the thread holds it
    bool stop_ = false;
    bool running_ = false;
    pid_t process_ = 0;  // whose thread it is
    std::thread thread_;
};

}  // namespace detail
}  // namespace ddraw
