// Opening an "HHDV" recording of 100,000 frames whose index is only in its
// side file: taking the side index (it fits and covers the packets) against
// building the index by scanning the packets, the baseline, in one run.
// - BM_OpenNotWrittenSideVsScan: every open of a recording that is not
//   written (in use), in memory files: the counter `side_over_scan` is the
//   side index's time over the scan's.
// - BM_OpenInUseOnDisk/side and /scan: the same on disk, a child process
//   holding the recording open for writing.
// - BM_FirstOpenOnDisk/side and /scan: the first open on disk, which also
//   writes the index into the recording (and deletes the side file).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "player/record/IndexedReader.h"
#include "tools/mkrec/MkRec.h"

using namespace vidplay::record;

namespace {

constexpr uint32_t kFrames = 100000;

// A recorder's 100,000 frames: small video packets, a key frame every 25,
// an audio packet behind each.
const mkrec::HhdvFile& recording()
{
    static const mkrec::HhdvFile file = [] {
        std::vector<mkrec::Frame> frames;
        frames.reserve(2 * kFrames);
        for (uint32_t n = 0; n < kFrames; ++n) {
            mkrec::Frame v;
            v.type = n % 25 == 0 ? 0x0E : 0x0B;
            v.number = n;
            v.payload = mkrec::h264Bytes(n % 25 == 0, 48, static_cast<uint8_t>(n));
            frames.push_back(std::move(v));
            mkrec::Frame a;
            a.type = 0x0D;
            a.payload = mkrec::audioPayload(3, mkrec::g711Bytes(40));
            frames.push_back(std::move(a));
        }
        mkrec::HhdvOptions options;
        options.index = mkrec::IndexKind::Side;
        return mkrec::buildHhdv(frames, options);
    }();
    return file;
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
        for (const std::string& name : {"/a.mp6", "/a.idx0"})
            unlink((path_ + name).c_str());
        rmdir(path_.c_str());
    }
    bool ok() const { return !path_.empty(); }
    std::string recordingPath() const { return path_ + "/a.mp6"; }
    bool put(bool side) const
    {
        unlink((path_ + "/a.idx0").c_str());
        return mkrec::writeFile(recordingPath(), recording().bytes) &&
               (!side || mkrec::writeFile(path_ + "/a.idx0", recording().sideIndex));
    }

private:
    std::string path_;
};

// A child process that holds `path` open for writing until destroyed.
class Holder {
public:
    explicit Holder(const std::string& path)
    {
        int release[2];
        if (pipe(release) != 0)
            return;
        int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        pid_ = fork();
        if (pid_ == 0) {
            close(release[1]);
            char byte = 0;
            ssize_t ignored = read(release[0], &byte, 1);
            (void)ignored;
            _exit(0);
        }
        if (fd >= 0)
            close(fd);
        close(release[0]);
        release_ = release[1];
    }
    ~Holder()
    {
        if (release_ >= 0)
            close(release_);
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
};

// range(0): the side index; range(0) == 0: the scan.
void BM_OpenInUseOnDisk(benchmark::State& state)
{
    const bool side = state.range(0) != 0;
    Folder folder;
    if (!folder.ok() || !folder.put(side)) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    Holder holder(folder.recordingPath());
    const std::string path = folder.recordingPath();
    for (auto _ : state)
        if (openOnce(diskFileSystem(), path) != kFrames)
            state.SkipWithError("the recording does not open whole");
    state.SetLabel(side ? "side index" : "scan");
}
BENCHMARK(BM_OpenInUseOnDisk)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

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

}  // namespace

BENCHMARK_MAIN();
