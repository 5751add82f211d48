#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A DDNS server on 127.0.0.1 for tests. Every connection's request (headers
// and form body) is read and kept; then the server writes the configured
// answer bytes and closes, or, when told to stay silent, holds the
// connection until the client leaves or the server stops. Told to drip, it
// writes one byte of the answer for each byte the test lets go (Drip), so a
// test decides how much time of its clock passes between two bytes.
class CDdnsPeer {
public:
    CDdnsPeer();
    ~CDdnsPeer();
    CDdnsPeer(const CDdnsPeer&) = delete;
    CDdnsPeer& operator=(const CDdnsPeer&) = delete;

    // The port listened on, 0 when the listener could not be made.
    uint16_t Port() const { return port_; }

    // The raw bytes written after each request.
    void SetAnswer(const std::string& bytes);
    void SetSilent(bool silent);
    void SetDrip(bool drip);
    // Lets `bytes` more answer bytes go out in drip mode.
    void Drip(int bytes);
    std::vector<std::string> Requests();

    // The answer a server gives for a clear text: four digits of its length,
    // then the text scrambled with `key` (the 44-character key A).
    static std::string FrameAnswer(const std::string& clear, const char* key);

private:
    void Serve();
    void ServeOne(int fd);
    void DripAnswer(int fd, const std::string& answer);

    int listenFd_ = -1;
    int stopFds_[2] = {-1, -1};
    int dripFds_[2] = {-1, -1};  // one byte in the pipe for each answer byte let go
    uint16_t port_ = 0;
    std::mutex mutex_;
    std::string answer_;
    bool silent_ = false;
    bool drip_ = false;
    std::vector<std::string> requests_;
    std::thread thread_;
};
