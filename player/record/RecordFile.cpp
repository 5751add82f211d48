#include "player/record/RecordFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vidplay::record {

namespace {

class DiskFile final : public RecordFile {
public:
    explicit DiskFile(int fd) : fd_(fd) {}
    ~DiskFile() override { ::close(fd_); }

    int64_t readAt(uint64_t offset, void* buffer, size_t length) override
    {
        size_t done = 0;
        while (done < length) {
            ssize_t n = ::pread(fd_, static_cast<uint8_t*>(buffer) + done, length - done,
                                static_cast<off_t>(offset + done));
            if (n < 0)
                return done > 0 ? static_cast<int64_t>(done) : -1;
            if (n == 0)
                break;
            done += static_cast<size_t>(n);
        }
        return static_cast<int64_t>(done);
    }

    int64_t writeAt(uint64_t offset, const void* buffer, size_t length) override
    {
        size_t done = 0;
        while (done < length) {
            ssize_t n = ::pwrite(fd_, static_cast<const uint8_t*>(buffer) + done, length - done,
                                 static_cast<off_t>(offset + done));
            if (n <= 0)
                return -1;
            done += static_cast<size_t>(n);
        }
        return static_cast<int64_t>(done);
    }

    int64_t append(const void* buffer, size_t length, size_t& written) override
    {
        // O_APPEND places each write at the end under the file's own lock:
        // a write of another process lands before or behind it, never
        // under it. The flag is taken off again, since pwrite on a
        // descriptor with O_APPEND appends too.
        written = 0;
        if (!withinSizeLimit(length))
            return -1;
        int status = ::fcntl(fd_, F_GETFL);
        if (status < 0 || ::fcntl(fd_, F_SETFL, status | O_APPEND) != 0)
            return -1;
        int64_t first = -1;
        size_t done = 0;
        while (done < length) {
            ssize_t n = ::write(fd_, static_cast<const uint8_t*>(buffer) + done, length - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            if (done == 0) {
                off_t end = ::lseek(fd_, 0, SEEK_CUR);
                first = end < n ? -1 : static_cast<int64_t>(end - n);
            }
            done += static_cast<size_t>(n);
        }
        ::fcntl(fd_, F_SETFL, status);
        written = first < 0 ? 0 : done;
        return first;
    }

    int64_t size() override
    {
        off_t end = ::lseek(fd_, 0, SEEK_END);
        return end < 0 ? -1 : static_cast<int64_t>(end);
    }

    bool truncate(uint64_t size) override { return ::ftruncate(fd_, static_cast<off_t>(size)) == 0; }

private:
    // False when `length` more bytes would take the file beyond the
    // process's file-size limit: the write would stop there, part written,
    // and send SIGXFSZ, which ends a host that did not ask for it.
    bool withinSizeLimit(size_t length)
    {
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
            return false;
        if (limit.rlim_cur == RLIM_INFINITY)
            return true;
        struct stat st {};
        return ::fstat(fd_, &st) == 0 && static_cast<uint64_t>(st.st_size) <= limit.rlim_cur &&
               length <= limit.rlim_cur - static_cast<uint64_t>(st.st_size);
    }

    int fd_;
};

// Opens `path` without waiting (a FIFO without a writer, a terminal) and
// keeps it only when it is a regular file; -1 otherwise.
int openRegular(const std::string& path, int flags)
{
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    // Regular files ignore the flag; it is cleared all the same so that the
    // descriptor reads as any other.
    int status = ::fcntl(fd, F_GETFL);
    if (status >= 0)
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

// Takes a read lease on `fd` (open for reading only) and gives it back at
// once: the kernel grants one only while no process, this one included,
// has the file open for writing. Answers 0 when granted, else the errno of
// the refusal (EAGAIN: a writer), or -1 when the lease was not tried.
// A writer that opens the file in the moment the lease is held breaks it
// (its open waits for the release, a few system calls later; a
// non-blocking one is answered EWOULDBLOCK), and the kernel then signals
// this process: with SIGIO unless the descriptor names another signal, and
// SIGIO's default ends the process, as every realtime signal's does.
// SIGURG's default is to ignore it, so a host that set nothing for it goes
// on as if nothing came; a host with a handler for it (out-of-band socket
// data, a runtime that interrupts its threads with it) gets one signal with
// nothing behind it, which such a handler must already bear: a standard
// signal coalesces and tells little of its cause.
int leaseRefusal(int fd)
{
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0)
        return -1;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0)
        return errno;
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return 0;
}

}  // namespace

std::unique_ptr<RecordFile> DiskFileSystem::openRead(const std::string& path)
{
    int fd = openRegular(path, O_RDONLY);
    if (fd < 0)
        return nullptr;
    return std::make_unique<DiskFile>(fd);
}

std::unique_ptr<RecordFile> DiskFileSystem::openReadWrite(const std::string& path)
{
    int fd = openRegular(path, O_RDWR);
    if (fd < 0)
        return nullptr;
    return std::make_unique<DiskFile>(fd);
}

bool changedRecently(int64_t modifiedNs, int64_t nowNs)
{
    // modified <= now: the difference fits 64 unsigned bits.
    return modifiedNs > nowNs || static_cast<uint64_t>(nowNs) - static_cast<uint64_t>(modifiedNs) <
                                     static_cast<uint64_t>(kSettleNs);
}

bool stillBeingWritten(int leaseError, int64_t modifiedNs, int64_t nowNs)
{
    switch (leaseError) {
    case 0:
    case EINVAL:
    case ENOLCK:
    case EACCES: return changedRecently(modifiedNs, nowNs);
    default: return true;
    }
}

bool DiskFileSystem::inUse(const std::string& path)
{
    int fd = openRegular(path, O_RDONLY);
    if (fd < 0)
        return true;
    struct stat st {};
    bool known = ::fstat(fd, &st) == 0;
    // Another user's recording is not changed for an index: its owner's
    // recorder may be writing it in a way this user cannot see.
    if (!known || (st.st_uid != ::geteuid() && ::geteuid() != 0)) {
        ::close(fd);
        return true;
    }
    const int leaseError = leaseRefusal(fd);
    ::close(fd);
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return true;
    const int64_t modified = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    return stillBeingWritten(leaseError, modified, int64_t{now.tv_sec} * 1000000000 + now.tv_nsec);
}

bool DiskFileSystem::removeFileHolding(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // O_NOFOLLOW: a link at the path is not the file meant, whatever it
    // points at (the other end is someone else's file).
    int fd = openRegular(path, O_RDONLY | O_NOFOLLOW);
    if (fd < 0)
        return false;
    DiskFile file(fd);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || static_cast<uint64_t>(opened.st_size) != bytes.size())
        return false;
    uint8_t held[16384];
    for (size_t at = 0; at < bytes.size(); at += sizeof held) {
        size_t length = std::min(sizeof held, bytes.size() - at);
        if (file.readAt(at, held, length) != static_cast<int64_t>(length) ||
            std::memcmp(held, bytes.data() + at, length) != 0)
            return false;
    }
    // The name must still be the file that was compared.
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
        return false;
    return ::unlink(path.c_str()) == 0;
}

DiskFileSystem& diskFileSystem()
{
    // Never destroyed: a destructor registered at the first open would run
    // at the process's exit before the library's end has stopped the file
    // workers that open recordings through it.
    static DiskFileSystem* const disk = new DiskFileSystem;
    return *disk;
}

class MemoryFile final : public RecordFile {
public:
    MemoryFile(MemoryFileSystem& fs, MemoryFileSystem::Bytes bytes, bool writable)
        : fs_(fs), bytes_(std::move(bytes)), writable_(writable)
    {
    }

    int64_t readAt(uint64_t offset, void* buffer, size_t length) override
    {
        if (!fs_.takeRead())
            return -1;
        std::lock_guard<std::mutex> lock(fs_.mutex_);
        if (offset >= bytes_->size())
            return 0;
        size_t n = std::min<uint64_t>(length, bytes_->size() - offset);
        std::memcpy(buffer, bytes_->data() + offset, n);
        return static_cast<int64_t>(n);
    }

    int64_t writeAt(uint64_t offset, const void* buffer, size_t length) override
    {
        if (!writable_ || offset > (uint64_t{1} << 32) || !fs_.takeWrite())
            return -1;
        std::lock_guard<std::mutex> lock(fs_.mutex_);
        const size_t fits = fitting(offset, length);
        if (bytes_->size() < offset + fits)
            bytes_->resize(offset + fits);
        if (fits > 0)
            std::memcpy(bytes_->data() + offset, buffer, fits);
        return fits == length ? static_cast<int64_t>(length) : -1;
    }

    int64_t append(const void* buffer, size_t length, size_t& written) override
    {
        written = 0;
        if (!writable_ || !fs_.takeWrite())
            return -1;
        std::lock_guard<std::mutex> lock(fs_.mutex_);
        uint64_t offset = bytes_->size();
        if (offset + length > (uint64_t{1} << 32))
            return -1;
        written = fitting(offset, length);
        bytes_->resize(offset + written);
        if (written > 0)
            std::memcpy(bytes_->data() + offset, buffer, written);
        return written > 0 || length == 0 ? static_cast<int64_t>(offset) : -1;
    }

    int64_t size() override
    {
        std::lock_guard<std::mutex> lock(fs_.mutex_);
        return static_cast<int64_t>(bytes_->size());
    }

    bool truncate(uint64_t size) override
    {
        if (!writable_ || size > (uint64_t{1} << 32))
            return false;
        std::lock_guard<std::mutex> lock(fs_.mutex_);
        bytes_->resize(size);
        return true;
    }

private:
    // How many of `length` bytes at `offset` the disk takes (its lock held):
    // those below where it is full, and any that only overwrite.
    size_t fitting(uint64_t offset, size_t length) const
    {
        const uint64_t room = std::max<uint64_t>(fs_.diskFullAt_, bytes_->size());
        return offset >= room ? 0 : static_cast<size_t>(std::min<uint64_t>(length, room - offset));
    }

    MemoryFileSystem& fs_;
    MemoryFileSystem::Bytes bytes_;
    bool writable_;
};

void MemoryFileSystem::put(const std::string& path, std::vector<uint8_t> bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find(path);
    if (it != files_.end())
        *it->second = std::move(bytes);
    else
        files_[path] = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
}

std::vector<uint8_t> MemoryFileSystem::bytes(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find(path);
    return it == files_.end() ? std::vector<uint8_t>() : *it->second;
}

bool MemoryFileSystem::exists(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return files_.count(path) != 0;
}

void MemoryFileSystem::setInUse(const std::string& path, bool inUse)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (inUse)
        inUse_.insert(path);
    else
        inUse_.erase(path);
}

void MemoryFileSystem::failReadsAfter(int reads)
{
    std::lock_guard<std::mutex> lock(mutex_);
    readsLeft_ = reads;
}

int MemoryFileSystem::readCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
}

void MemoryFileSystem::failWritesAfter(int writes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    writesLeft_ = writes;
}

void MemoryFileSystem::fillDiskAt(uint64_t size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    diskFullAt_ = size;
}

bool MemoryFileSystem::takeWrite()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (writesLeft_ < 0)
        return true;
    if (writesLeft_ == 0)
        return false;
    --writesLeft_;
    return true;
}

bool MemoryFileSystem::takeRead()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++reads_;
    if (readsLeft_ < 0)
        return true;
    if (readsLeft_ == 0)
        return false;
    --readsLeft_;
    return true;
}

std::unique_ptr<RecordFile> MemoryFileSystem::open(const std::string& path, bool writable)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find(path);
    if (it == files_.end())
        return nullptr;
    return std::make_unique<MemoryFile>(*this, it->second, writable);
}

std::unique_ptr<RecordFile> MemoryFileSystem::openRead(const std::string& path)
{
    return open(path, false);
}

std::unique_ptr<RecordFile> MemoryFileSystem::openReadWrite(const std::string& path)
{
    return open(path, true);
}

bool MemoryFileSystem::inUse(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return inUse_.count(path) != 0;
}

bool MemoryFileSystem::removeFileHolding(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find(path);
    if (it == files_.end() || *it->second != bytes)
        return false;
    files_.erase(it);
    return true;
}

}  // namespace vidplay::record
