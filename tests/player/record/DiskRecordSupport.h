#pragma once

// What the tests of record files on disk share: a file's bytes, a file
// dated back, a recorder's frames, one open and play as the library does
// it, and a child process that writes files on request.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "player/record/RecordSource.h"
#include "tests/player/record/RecordTestSupport.h"

namespace recordtest {

// The bytes of the file at `path`; empty when there is none.
inline std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Dates the file at `path` an hour back, as a recording no process has
// written for a while (one modified within the last minute may still be
// being written, and is never written into).
inline bool settle(const std::string& path)
{
    timespec times[2] = {{0, UTIME_OMIT}, {}};
    clock_gettime(CLOCK_REALTIME, &times[1]);
    times[1].tv_sec -= 3600;
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// Writes the recording `bytes` to `path`, dated an hour back.
inline bool writeSettled(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return mkrec::writeFile(path, bytes) && settle(path);
}

// The frames of a recorder: H.264-like video with its media header, 25 per
// second, a key frame every 25, and an audio frame after each.
inline std::vector<mkrec::Frame> recorderFrames(uint32_t count)
{
    std::vector<mkrec::Frame> out;
    for (uint32_t n = 0; n < count; ++n) {
        bool key = n % 25 == 0;
        mkrec::Frame v;
        v.type = key ? 0x0E : 0x0B;
        v.number = n;
        v.payload = mkrec::videoPayload(1, 352, 288, n * 40,
                                        mkrec::h264Bytes(key, key ? 2000 : 400, static_cast<uint8_t>(n)));
        out.push_back(v);
        out.push_back(recordtest::audioFrame(1));
    }
    return out;
}

// One open of `path` as the library opens a recording, and a play to the
// end: the length it answered and the video frames read.
struct Played {
    int result = -1;
    int seconds = -1;
    int lengthMs = -1;
    std::vector<uint32_t> frames;
    int end = 0;
};
inline Played openAndPlay(const std::string& path)
{
    Played p;
    vidplay::record::RecordSource source;
    p.result = source.Open(&path, 1, &p.seconds);
    if (p.result != vidplay::record::kRecordOk)
        return p;
    uint32_t size = 0;
    source.GetFileInfo(&p.lengthMs, &size);
    for (int i = 0; i < 1000; ++i) {
        vidplay::record::FrameRecord frame;
        p.end = source.ReadFrame(&frame);
        if (p.end != vidplay::record::kRecordOk)
            break;
        if (frame.type != vidplay::record::kPacketAudioFrame)
            p.frames.push_back(recordtest::stampOf(frame.packet));
    }
    source.Close();
    return p;
}

// The whole 100-frame recording, as each open must find it.
inline void expectWhole(const Played& p)
{
    ASSERT_EQ(vidplay::record::kRecordOk, p.result);
    EXPECT_EQ(4, p.seconds);
    EXPECT_EQ(4000, p.lengthMs);
    EXPECT_EQ(recordtest::range(0, 100), p.frames);
    EXPECT_EQ(vidplay::record::kRecordEnd, p.end);
}

// A forked child that talks with the test over two pipes: `body` runs in the
// child with its reading end of the commands and its writing end of the
// answers, and must not return. The test's ends are closed, and the child
// waited for, when this goes.
class PipedChild {
public:
    using Body = std::function<void(int command, int answer)>;

    explicit PipedChild(const Body& body)
    {
        int command[2], answer[2];
        if (pipe(command) != 0 || pipe(answer) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(command[1]);
            close(answer[0]);
            body(command[0], answer[1]);
            _exit(0);
        }
        close(command[0]);
        close(answer[1]);
        command_ = command[1];
        answer_ = answer[0];
    }
    ~PipedChild()
    {
        if (command_ >= 0)
            close(command_);
        if (answer_ >= 0)
            close(answer_);
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    PipedChild(const PipedChild&) = delete;
    PipedChild& operator=(const PipedChild&) = delete;

    bool started() const { return pid_ > 0; }
    bool send(char c) { return write(command_, &c, 1) == 1; }
    int answers() const { return answer_; }

private:
    pid_t pid_ = -1;
    int command_ = -1;
    int answer_ = -1;
};

// A child process that does `job(n)` (n counting from 0 over the child's
// life) again and again from each `start` until the next `stop`, at most
// `maxRuns` times per start; `stop` answers the first n and how many ran.
class LoopingChild {
public:
    struct Runs {
        uint32_t first = 0;
        uint32_t count = 0;
    };

    using Job = std::function<void(uint32_t)>;

    LoopingChild(const Job& job, uint32_t maxRuns)
        : child_([&job, maxRuns](int command, int answer) { serve(command, answer, job, maxRuns); })
    {
    }
    bool started() const { return child_.started(); }
    bool start() { return child_.send('g'); }
    // Waits (a minute at most) for the child to end its runs.
    bool stop(Runs& runs)
    {
        if (!child_.send('s'))
            return false;
        pollfd p{child_.answers(), POLLIN, 0};
        uint32_t words[2];
        if (poll(&p, 1, 60000) != 1 ||
            read(child_.answers(), words, sizeof words) != static_cast<ssize_t>(sizeof words))
            return false;
        runs.first = words[0];
        runs.count = words[1];
        return true;
    }

private:
    [[noreturn]] static void serve(int command, int answer, const Job& job, uint32_t maxRuns)
    {
        uint32_t n = 0;
        char c = 0;
        while (read(command, &c, 1) == 1 && c == 'g') {
            const uint32_t first = n;
            pollfd p{command, POLLIN, 0};
            for (uint32_t i = 0; i < maxRuns; ++i) {
                job(n++);
                if (poll(&p, 1, 0) != 0)
                    break;
            }
            if (read(command, &c, 1) != 1 || c != 's')
                break;
            const uint32_t words[2] = {first, n - first};
            if (write(answer, words, sizeof words) != static_cast<ssize_t>(sizeof words))
                break;
        }
        _exit(0);
    }

    PipedChild child_;
};

}  // namespace recordtest
