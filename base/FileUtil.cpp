/*
 * Finds the program's own folder and wraps a C stdio stream in an owner that closes it.
 * StdioFile::open gets its mode text from stdioFileMode, and a null file_ means that no file is
 * held, which the other methods check before they touch the stream.
 */
#include "base/FileUtil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

std::string programDirectory()
{
    // The link target can be longer than any fixed buffer; grow until it fits.
    std::vector<char> path(256);
    for (int attempt = 0; attempt < 8; ++attempt) {
        ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0)
            return std::string();
        // readlink cuts a long target silently and adds no terminator, so a completely filled
        // buffer counts as too small. Sizes run from 256 to 32768 bytes.
        if (static_cast<size_t>(n) < path.size()) {
            std::string full(path.data(), static_cast<size_t>(n));
            size_t slash = full.rfind('/');
            if (slash == std::string::npos)
                return std::string();
            return full.substr(0, slash + 1);
        }
        path.resize(path.size() * 2);
    }
    return std::string();
}

const char* stdioFileMode(int flags)
{
    int kinds = flags & (FileRead | FileWrite | FileReadWrite);
    bool create = (flags & FileCreate) != 0;
    bool truncate = (flags & FileTruncate) != 0;
    switch (kinds) {
    case FileRead: return "rb";
    case FileWrite: return truncate ? "wb" : "ab";
    case FileReadWrite:
        // FileTruncate has no effect without FileCreate here, so existing content is kept.
        if (!create)
            return "r+b";
        return truncate ? "w+b" : "a+b";
    default: return nullptr;
    }
}

StdioFile::~StdioFile()
{
    close();
}

StdioFile::StdioFile(StdioFile&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}

StdioFile& StdioFile::operator=(StdioFile&& other) noexcept
{
    if (this != &other) {
        close();
        file_ = std::exchange(other.file_, nullptr);
    }
    return *this;
}

bool StdioFile::open(const char* path, int flags)
{
    if (path == nullptr)
        return false;
    // Checked before the held file is closed, so bad flags leave it open.
    const char* mode = stdioFileMode(flags);
    if (mode == nullptr)
        return false;
    // A handle still held would otherwise leak.
    close();
    file_ = std::fopen(path, mode);
    return file_ != nullptr;
}

bool StdioFile::close()
{
    if (file_ == nullptr)
        return true;
    int rc = std::fclose(file_);
    file_ = nullptr;
    return rc == 0;
}

bool StdioFile::flush()
{
    return file_ != nullptr && std::fflush(file_) == 0;
}

int StdioFile::write(const void* data, int n)
{
    if (data == nullptr || file_ == nullptr || n < 0)
        return -1;
    size_t written = std::fwrite(data, 1, static_cast<size_t>(n), file_);
    // The error mark stays on the stream, so later writes also return -1.
    if (std::ferror(file_))
        return -1;
    return static_cast<int>(written);
}

int64_t StdioFile::size() const
{
    if (file_ == nullptr)
        return -1;
    int fd = ::fileno(file_);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return -1;
    // Bytes still in the stdio buffer are not counted until flush().
    return static_cast<int64_t>(st.st_size);
}
