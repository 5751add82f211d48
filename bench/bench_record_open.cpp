// Opening "HHDV" recordings on disk beside a crowded machine, and opening a
// recording of 100,000 frames whose index is only in its side file.
// - BM_OpenNotWritten/<descriptors>/<processes>: a 3000-frame recording
//   without an index that a recorder holds open for writing and wrote a
//   moment ago, so that no open writes into it; the open of its "mp6" path
//   against the open of the same file (a hard link) under a name without
//   "mp6", which never writes and makes no in-use test, alternating on the
//   thread's CPU clock (system time included): the counter `mp6_over_plain`.
//   Meanwhile <processes> idle processes run and others hold <descriptors>
//   descriptors between them.
// - BM_FirstOpenWrites/<descriptors>/<processes>: the first open of such a
//   recording that nobody has written for an hour, which writes the index
//   in, against the open of a copy under a name without "mp6":
//   `mp6_over_plain` on the thread's CPU clock.
// - BM_OpenNotWrittenSideVsScan: every open of a recording that is not
//   written (in use), in memory files: the counter `side_over_scan` is the
//   side index's time over the scan's.
// - BM_OpenInUseOnDisk/<side>/<descriptors>/<processes>: the same on disk
//   (side = 1: the side index; 0: the scan), a recorder holding the
//   recording open for writing, beside the crowd as above.
// - BM_FirstOpenOnDisk/side and /scan: the first open on disk, which also
//   writes the index into the recording (and deletes the side file).
// - BM_InUseCheck/<writer>: the in-use test of a recording (its read lease
//   taken and given back; with writer = 1 refused, another process holding
//   the file open for writing) against the same test without the lease
//   (the test as it was: open, fstat, close and the clock), alternating on the thread's CPU
//   clock: `check_over_stat`, and the two sides' microseconds per test.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "player/record/IndexedReader.h"
#include "tools/mkrec/MkRec.h"

using namespace vidplay::record;

namespace {

constexpr uint32_t kFrames = 100000;
constexpr uint32_t kSmallFrames = 3000;

// A recorder's frames: video packets of `videoBytes`, a key frame every 25,
// an audio packet behind each.
mkrec::HhdvFile recorded(uint32_t count, size_t videoBytes, mkrec::IndexKind index)
{
    std::vector<mkrec::Frame> frames;
    frames.reserve(2 * size_t{count});
    for (uint32_t n = 0; n < count; ++n) {
        mkrec::Frame v;
        v.type = n % 25 == 0 ? 0x0E : 0x0B;
        v.number = n;
        v.payload = mkrec::h264Bytes(n % 25 == 0, videoBytes, static_cast<uint8_t>(n));
        frames.push_back(std::move(v));
        mkrec::Frame a;
        a.type = 0x0D;
        a.payload = mkrec::audioPayload(3, mkrec::g711Bytes(40));
        frames.push_back(std::move(a));
    }
    mkrec::HhdvOptions options;
    options.index = index;
    return mkrec::buildHhdv(frames, options);
}

// 100,000 small frames whose index is in the side file.
const mkrec::HhdvFile& recording()
{
    static const mkrec::HhdvFile file = recorded(kFrames, 48, mkrec::IndexKind::Side);
    return file;
}

// 3000 frames of 400-byte video, no index.
const std::vector<uint8_t>& smallRecording()
{
    static const std::vector<uint8_t> bytes = recorded(kSmallFrames, 400, mkrec::IndexKind::None).bytes;
    return bytes;
}

size_t openOnce(RecordFileSystem& files, const std::string& path)
{
    IndexedReader reader(files);
    if (reader.OpenList(&path, 1, nullptr) != kRecordOk)
        return 0;
    benchmark::DoNotOptimize(reader.index().data());
    return reader.index().size();
}

void BM_OpenNotWrittenSideVsScan(benchmark::State& state)
{
    const mkrec::HhdvFile& file = recording();
    const std::string withSide = "/rec/a.mp6";
    const std::string withoutSide = "/rec/b.mp6";
    MemoryFileSystem files;
    files.put(withSide, file.bytes);
    files.put(sideIndexPath(withSide), file.sideIndex);
    files.put(withoutSide, file.bytes);
    files.setInUse(withSide, true);
    files.setInUse(withoutSide, true);
    if (openOnce(files, withSide) != kFrames || openOnce(files, withoutSide) != kFrames) {
        state.SkipWithError("the recording does not open whole");
        return;
    }
    benchsupport::alternate(
        state, 2, "side_over_scan", [&] { openOnce(files, withSide); },
        [&] { openOnce(files, withoutSide); });
}
BENCHMARK(BM_OpenNotWrittenSideVsScan)->Unit(benchmark::kMillisecond);

// A folder of its own under /tmp for one benchmark, removed with its files.
class Folder {
public:
    Folder()
    {
        char pattern[] = "/tmp/bench_record_open_XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            path_ = pattern;
    }
    ~Folder()
    {
        for (const char* name : {"/a.mp6", "/a.idx0", "/a.hhdv", "/b.hhdv"})
            unlink((path_ + name).c_str());
        rmdir(path_.c_str());
    }
    bool ok() const { return !path_.empty(); }
    std::string at(const char* name) const { return path_ + "/" + name; }
    std::string recordingPath() const { return at("a.mp6"); }
    bool put(bool side) const
    {
        unlink(at("a.idx0").c_str());
        return mkrec::writeFile(recordingPath(), recording().bytes) &&
               (!side || mkrec::writeFile(at("a.idx0"), recording().sideIndex)) && dateBack(recordingPath());
    }

    // Dates `path` an hour back: nobody has written it for a while.
    static bool dateBack(const std::string& path)
    {
        timespec times[2] = {{0, UTIME_OMIT}, {}};
        clock_gettime(CLOCK_REALTIME, &times[1]);
        times[1].tv_sec -= 3600;
        return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
    }
    // Dates `path` now, as a recorder's write does.
    static void touch(const std::string& path) { utimensat(AT_FDCWD, path.c_str(), nullptr, 0); }

private:
    std::string path_;
};

// Child processes that wait until destroyed: `idle` of them, more holding
// `descriptors` descriptors between them, and last (so that a look through
// every process meets it late) one holding `held` open for writing, when
// given.
class Crowd {
public:
    static constexpr int kDescriptorsPerChild = 10000;

    Crowd(int descriptors, int idle, const std::string& held)
    {
        if (pipe(release_) != 0)
            return;
        ok_ = true;
        for (int i = 0; i < idle && ok_; ++i)
            ok_ = spawn([] {});
        // At most 10,000 descriptors a child: a limit of 20,000 a process
        // is common, and only a privileged process may raise it.
        for (int left = descriptors; left > 0 && ok_; left -= kDescriptorsPerChild)
            ok_ = spawn([count = std::min(left, kDescriptorsPerChild)] {
                for (int i = 0; i < count; ++i)
                    if (::open("/dev/null", O_RDONLY) < 0)
                        _exit(1);
            });
        if (!held.empty() && ok_)
            ok_ = spawn([&held] {
                if (::open(held.c_str(), O_WRONLY) < 0)
                    _exit(1);
            });
    }
    ~Crowd()
    {
        if (release_[1] >= 0)
            close(release_[1]);
        if (release_[0] >= 0)
            close(release_[0]);
        for (pid_t pid : children_) {
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
    // False when a child could not be started or could not set itself up.
    bool ok() const { return ok_; }

private:
    // Starts a child that runs `setUp` (which ends the child when it
    // fails), says so, and waits for the release.
    template <class SetUp>
    bool spawn(SetUp setUp)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return false;
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(release_[1]);
            setUp();
            char byte = 1;
            if (write(ready[1], &byte, 1) != 1)
                _exit(1);
            ssize_t ignored = read(release_[0], &byte, 1);
            (void)ignored;
            _exit(0);
        }
        close(ready[1]);
        if (pid < 0) {
            close(ready[0]);
            return false;
        }
        children_.push_back(pid);
        char byte = 0;
        const bool set = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        return set;
    }

    int release_[2] = {-1, -1};
    bool ok_ = false;
    std::vector<pid_t> children_;
};

void BM_OpenNotWritten(benchmark::State& state)
{
    Folder folder;
    const std::string path = folder.at("a.mp6");
    const std::string plain = folder.at("a.hhdv");
    if (!folder.ok() || !mkrec::writeFile(path, smallRecording()) || link(path.c_str(), plain.c_str()) != 0) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    Crowd crowd(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), path);
    if (!crowd.ok()) {
        state.SkipWithError("cannot start the other processes");
        return;
    }
    auto open = [&](const std::string& name) {
        Folder::touch(path);
        if (openOnce(diskFileSystem(), name) != kSmallFrames)
            state.SkipWithError("the recording does not open whole");
    };
    benchsupport::alternate(
        state, 2, "mp6_over_plain", [&] { open(path); }, [&] { open(plain); });
    state.SetLabel(std::to_string(smallRecording().size()) + " bytes, never written");
}
BENCHMARK(BM_OpenNotWritten)
    ->Args({0, 0})
    ->Args({20000, 0})
    ->Args({20000, 1000})
    ->Unit(benchmark::kMillisecond);

void BM_FirstOpenWrites(benchmark::State& state)
{
    Folder folder;
    const std::string path = folder.at("a.mp6");
    const std::string plain = folder.at("b.hhdv");
    if (!folder.ok() || !mkrec::writeFile(plain, smallRecording()) || !Folder::dateBack(plain)) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    Crowd crowd(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), "");
    if (!crowd.ok()) {
        state.SkipWithError("cannot start the other processes");
        return;
    }
    int64_t written = 0, read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool put = mkrec::writeFile(path, smallRecording()) && Folder::dateBack(path);
        state.ResumeTiming();
        int64_t start = benchsupport::threadCpuNs();
        const size_t entries = openOnce(diskFileSystem(), path);
        written += benchsupport::threadCpuNs() - start;
        start = benchsupport::threadCpuNs();
        const size_t plainEntries = openOnce(diskFileSystem(), plain);
        read += benchsupport::threadCpuNs() - start;
        struct stat st {};
        if (!put || entries != kSmallFrames || plainEntries != kSmallFrames || stat(path.c_str(), &st) != 0 ||
            static_cast<size_t>(st.st_size) != smallRecording().size() + kSmallFrames * kIndexEntrySize)
            state.SkipWithError("the index is not written in");
    }
    state.counters["mp6_over_plain"] = double(written) / double(read > 0 ? read : 1);
}
BENCHMARK(BM_FirstOpenWrites)
    ->Args({0, 0})
    ->Args({20000, 0})
    ->Args({20000, 1000})
    ->Unit(benchmark::kMillisecond);

// range(0): 1 the side index, 0 the scan; then the crowd's descriptors and
// idle processes.
void BM_OpenInUseOnDisk(benchmark::State& state)
{
    const bool side = state.range(0) != 0;
    Folder folder;
    if (!folder.ok() || !folder.put(side)) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    const std::string path = folder.recordingPath();
    Crowd crowd(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)), path);
    if (!crowd.ok()) {
        state.SkipWithError("cannot start the other processes");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        Folder::touch(path);
        state.ResumeTiming();
        if (openOnce(diskFileSystem(), path) != kFrames)
            state.SkipWithError("the recording does not open whole");
    }
    state.SetLabel(side ? "side index" : "scan");
}
BENCHMARK(BM_OpenInUseOnDisk)
    ->Args({1, 0, 0})
    ->Args({1, 20000, 0})
    ->Args({1, 20000, 1000})
    ->Args({0, 0, 0})
    ->Unit(benchmark::kMillisecond);

void BM_FirstOpenOnDisk(benchmark::State& state)
{
    const bool side = state.range(0) != 0;
    Folder folder;
    if (!folder.ok()) {
        state.SkipWithError("cannot make a folder");
        return;
    }
    const std::string path = folder.recordingPath();
    for (auto _ : state) {
        state.PauseTiming();
        bool put = folder.put(side);
        state.ResumeTiming();
        if (!put || openOnce(diskFileSystem(), path) != kFrames)
            state.SkipWithError("the recording does not open whole");
    }
    state.SetLabel(side ? "side index" : "scan");
}
BENCHMARK(BM_FirstOpenOnDisk)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The in-use test as it was before it looked for writers, call for call:
// the file opened as every open of a recording opens it (a regular file,
// its non-blocking flag cleared), its owner and modification time against
// the clock.
bool inUseByTheClock(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return true;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return true;
    }
    const int status = fcntl(fd, F_GETFL);
    if (status >= 0)
        fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    const bool known = fstat(fd, &st) == 0;
    close(fd);
    timespec now{};
    if (!known || (st.st_uid != geteuid() && geteuid() != 0) || clock_gettime(CLOCK_REALTIME, &now) != 0)
        return true;
    return changedRecently(int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec,
                           int64_t{now.tv_sec} * 1000000000 + now.tv_nsec);
}

void BM_InUseCheck(benchmark::State& state)
{
    const bool writer = state.range(0) != 0;
    Folder folder;
    const std::string path = folder.recordingPath();
    if (!folder.ok() || !mkrec::writeFile(path, smallRecording()) || !Folder::dateBack(path)) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    Crowd crowd(0, 0, writer ? path : "");
    if (!crowd.ok() || diskFileSystem().inUse(path) != writer || inUseByTheClock(path)) {
        state.SkipWithError("the tests do not answer as expected");
        return;
    }
    const benchsupport::Alternated t = benchsupport::alternate(
        state, 100, "check_over_stat", [&] { benchmark::DoNotOptimize(diskFileSystem().inUse(path)); },
        [&] { benchmark::DoNotOptimize(inUseByTheClock(path)); });
    const double calls = double(t.calls > 0 ? t.calls : 1);
    state.counters["check_us"] = double(t.aNs) / calls / 1000.0;
    state.counters["stat_us"] = double(t.bNs) / calls / 1000.0;
    state.SetLabel(writer ? "a writer holds it open" : "no writer");
}
BENCHMARK(BM_InUseCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
