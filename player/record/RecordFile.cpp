#include "player/record/RecordFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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

    int64_t append(const void* buffer, size_t length) override
    {
        // O_APPEND places each write at the end under the file's own lock:
        // a write of another process lands before or behind it, never
        // under it. The flag is taken off again, since pwrite on a
        // descriptor with O_APPEND appends too.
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
        return done == length ? first : -1;
    }

    int64_t size() override
    {
        off_t end = ::lseek(fd_, 0, SEEK_END);
        return end < 0 ? -1 : static_cast<int64_t>(end);
    }

    bool truncate(uint64_t size) override { return ::ftruncate(fd_, static_cast<off_t>(size)) == 0; }

private:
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

bool allDigits(const char* name)
{
    if (*name == 0)
        return false;
    for (; *name != 0; ++name)
        if (*name < '0' || *name > '9')
            return false;
    return true;
}

// The number behind "\n<key>" in a /proc fdinfo text; false without one.
bool fdinfoField(const char* text, const char* key, int base, unsigned long long& value)
{
    const char* at = std::strstr(text, key);
    if (at == nullptr || (at != text && at[-1] != '\n'))
        return false;
    char* end = nullptr;
    value = std::strtoull(at + std::strlen(key), &end, base);
    return end != at + std::strlen(key);
}

// True when the descriptor `name` of the process folder `pid` (both under
// /proc) is open for writing on the file `dev`/`ino`. The flags and the
// inode number come from fdinfo, which touches nothing of the file's own
// file system; only a writable descriptor on the same inode number is
// confirmed by a stat through its link.
bool writesFile(int proc, int fdinfo, const char* pid, const char* name, dev_t dev, ino_t ino)
{
    int info = ::openat(fdinfo, name, O_RDONLY | O_CLOEXEC);
    if (info < 0)
        return false;
    char text[512];
    ssize_t n = ::read(info, text, sizeof text - 1);
    ::close(info);
    if (n <= 0)
        return false;
    text[n] = 0;
    unsigned long long flags = 0, inode = 0;
    if (!fdinfoField(text, "flags:", 8, flags) || (flags & O_ACCMODE) == O_RDONLY)
        return false;
    if (fdinfoField(text, "ino:", 10, inode) && inode != ino)
        return false;
    struct stat target {};
    std::string link = std::string(pid) + "/fd/" + name;
    return ::fstatat(proc, link.c_str(), &target, 0) == 0 && target.st_dev == dev && target.st_ino == ino;
}

// True when a process has the file `dev`/`ino` open for writing, and when
// that cannot be told (no /proc of this process's own view). Processes this
// user may not look into are another user's (or made themselves so); the
// write-back's own checks (an append that must land at the end it measured,
// sizes before and after) keep the bytes they append.
bool openForWriting(dev_t dev, ino_t ino)
{
    constexpr long kProcMagic = 0x9fa0;
    int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0)
        return true;
    struct statfs fs {};
    DIR* processes = ::fstatfs(proc, &fs) == 0 && fs.f_type == kProcMagic ? ::fdopendir(proc) : nullptr;
    if (processes == nullptr) {
        ::close(proc);
        return true;
    }
    const std::string self = std::to_string(::getpid());
    bool sawSelf = false;
    bool found = false;
    while (!found) {
        const dirent* process = ::readdir(processes);
        if (process == nullptr)
            break;
        if (!allDigits(process->d_name))
            continue;
        sawSelf = sawSelf || self == process->d_name;
        int fdinfo = ::openat(proc, (std::string(process->d_name) + "/fdinfo").c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* descriptors = fdinfo < 0 ? nullptr : ::fdopendir(fdinfo);
        if (descriptors == nullptr) {
            if (fdinfo >= 0)
                ::close(fdinfo);
            continue;
        }
        while (!found) {
            const dirent* descriptor = ::readdir(descriptors);
            if (descriptor == nullptr)
                break;
            found = allDigits(descriptor->d_name) &&
                    writesFile(proc, fdinfo, process->d_name, descriptor->d_name, dev, ino);
        }
        ::closedir(descriptors);
    }
    ::closedir(processes);
    return found || !sawSelf;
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

bool DiskFileSystem::inUse(const std::string& path)
{
    int fd = openRegular(path, O_RDONLY);
    if (fd < 0)
        return true;
    struct stat st {};
    bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    // Another user's recording is not changed for an index: its owner's
    // recorder may be writing it in a way this user cannot see.
    if (!known || (st.st_uid != ::geteuid() && ::geteuid() != 0))
        return true;
    return openForWriting(st.st_dev, st.st_ino);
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
    static DiskFileSystem disk;
    return disk;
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
        if (bytes_->size() < offset + length)
            bytes_->resize(offset + length);
        std::memcpy(bytes_->data() + offset, buffer, length);
        return static_cast<int64_t>(length);
    }

    int64_t append(const void* buffer, size_t length) override
    {
        if (!writable_ || !fs_.takeWrite())
            return -1;
        std::lock_guard<std::mutex> lock(fs_.mutex_);
        uint64_t offset = bytes_->size();
        if (offset + length > (uint64_t{1} << 32))
            return -1;
        bytes_->resize(offset + length);
        if (length > 0)
            std::memcpy(bytes_->data() + offset, buffer, length);
        return static_cast<int64_t>(offset);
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
