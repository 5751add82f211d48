#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The files the record readers read: positioned reads and writes, no file
// pointer. `DiskFileSystem` is the real one; `MemoryFileSystem` keeps files
// as byte vectors and can make reads fail, for tests and fuzzing.
namespace vidplay::record {

class RecordFile {
public:
    virtual ~RecordFile() = default;
    // Reads up to `length` bytes at `offset`; returns the bytes read (fewer
    // at the end of the file) or -1 on an error.
    virtual int64_t readAt(uint64_t offset, void* buffer, size_t length) = 0;
    // Writes `length` bytes at `offset`; returns the bytes written or -1.
    virtual int64_t writeAt(uint64_t offset, const void* buffer, size_t length) = 0;
    // Writes `length` bytes behind the file's last byte as it is at the
    // moment of the write, so that bytes another process appends are never
    // written over. Returns the offset the first byte landed at, -1 when
    // none did; `written` gets how many landed: `length`, or after a failure
    // (a full disk) the first bytes that fitted.
    virtual int64_t append(const void* buffer, size_t length, size_t& written) = 0;
    // Cuts (or extends) the file to `size` bytes; false on failure.
    virtual bool truncate(uint64_t size) = 0;
    // The file's size in bytes, or -1.
    virtual int64_t size() = 0;
};

class RecordFileSystem {
public:
    virtual ~RecordFileSystem() = default;
    // Opens for shared reading (others may read and write); null on failure
    // and for anything that is not a regular file.
    virtual std::unique_ptr<RecordFile> openRead(const std::string& path) = 0;
    // Opens an existing regular file for reading and writing; null on
    // failure.
    virtual std::unique_ptr<RecordFile> openReadWrite(const std::string& path) = 0;
    // True when nothing may be written into the file at `path` now: it is
    // another user's, a process (this one included) holds it open for
    // writing, it may still be being written (see `changedRecently`), or
    // that cannot be told. Asked only before a write, with none of the
    // caller's own descriptors of the file open for writing.
    virtual bool inUse(const std::string& path) = 0;
    // Removes the regular file that `path` itself names (not a symbolic
    // link, a FIFO or a folder) when it holds exactly `bytes`; true when it
    // was removed. Anything else at the path is left as it was.
    virtual bool removeFileHolding(const std::string& path, const std::vector<uint8_t>& bytes) = 0;
};

// How long a file counts as still being written after its last change.
// A recorder that opens the file for each frame writes one every 40 ms, and
// one that buffers or writes over a network file system (which shows the
// server's clock) within seconds; one that holds the file open is seen as
// long as it does (`DiskFileSystem::inUse`), however long it is quiet.
constexpr int64_t kSettleNs = int64_t{60} * 1000000000;

// True when a file last modified at `modifiedNs` may still be being written
// at `nowNs` (both wall clock, nanoseconds since the epoch): modified less
// than kSettleNs before now, or dated ahead of the clock (a clock that went
// back, or a writer's clock ahead of ours).
bool changedRecently(int64_t modifiedNs, int64_t nowNs);

// True when nothing may be written into a file of the user's own that was
// last modified at `modifiedNs`, after a read lease on it answered
// `leaseError`: 0 (granted: no process had it open for writing) and the
// refusals that say nothing of writers (EINVAL: a file system without
// leases; ENOLCK; EACCES: a caller without the right to take one) leave the
// answer to `changedRecently`; EAGAIN (a writer holds it open) and any
// other value (-1: not tried) mean in use.
bool stillBeingWritten(int leaseError, int64_t modifiedNs, int64_t nowNs);

// The disk: pread/pwrite, and write with O_APPEND for `append`. The in-use
// test opens the file for reading, takes its owner and modification time
// (one fstat), and takes a read lease, which the kernel refuses while any
// process has the file open for writing, and gives it back at once. The
// lease names SIGURG as the signal of its break, whose default is to
// ignore it (SIGIO's ends the process): a writer that opens the file in
// that moment neither ends nor stops the host, and no signal handler or
// other process-wide state is set. Where no lease can be taken for a reason
// other than a writer (a file system without leases, a caller without the
// right), only the modification time tells: a writer that holds such a file
// open without writing for a minute is not seen, and an index written then
// lies in front of its next bytes (O_APPEND), where readers step over it,
// or under them (its own file position). An append
// that would cross the process's file-size limit is not tried (it would
// send SIGXFSZ, whose default ends the process). Every open is
// non-blocking and takes regular files only: a FIFO or a device would
// otherwise wait for a writer (or a terminal) inside the caller's open.
class DiskFileSystem final : public RecordFileSystem {
public:
    std::unique_ptr<RecordFile> openRead(const std::string& path) override;
    std::unique_ptr<RecordFile> openReadWrite(const std::string& path) override;
    bool inUse(const std::string& path) override;
    bool removeFileHolding(const std::string& path, const std::vector<uint8_t>& bytes) override;
};
DiskFileSystem& diskFileSystem();

// Files in memory. Thread-safe; an open file sees later changes of its
// bytes (a file that grows or is cut while open).
class MemoryFileSystem final : public RecordFileSystem {
public:
    void put(const std::string& path, std::vector<uint8_t> bytes);
    // The bytes of `path`; empty when there is no such file.
    std::vector<uint8_t> bytes(const std::string& path) const;
    bool exists(const std::string& path) const;
    void setInUse(const std::string& path, bool inUse);
    // Every read after the next `reads` succeeding ones fails (-1); a
    // negative count lets every read succeed.
    void failReadsAfter(int reads);
    int readCount() const;
    // Every write after the next `writes` succeeding ones fails (-1) without
    // changing the file; a negative count lets every write succeed.
    void failWritesAfter(int writes);
    // A disk that is full where a file reaches `size` bytes: a write or an
    // append beyond it writes what fits and fails (-1). UINT64_MAX: no
    // limit (the default).
    void fillDiskAt(uint64_t size);

    std::unique_ptr<RecordFile> openRead(const std::string& path) override;
    std::unique_ptr<RecordFile> openReadWrite(const std::string& path) override;
    bool inUse(const std::string& path) override;
    bool removeFileHolding(const std::string& path, const std::vector<uint8_t>& bytes) override;

private:
    friend class MemoryFile;
    using Bytes = std::shared_ptr<std::vector<uint8_t>>;
    std::unique_ptr<RecordFile> open(const std::string& path, bool writable);
    bool takeRead();
    bool takeWrite();

    mutable std::mutex mutex_;
    std::map<std::string, Bytes> files_;
    std::set<std::string> inUse_;
    int readsLeft_ = -1;
    int reads_ = 0;
    int writesLeft_ = -1;
    uint64_t diskFullAt_ = UINT64_MAX;
};

}  // namespace vidplay::record
