#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Returns the folder of the running program with its closing "/", taken from
// the link /proc/self/exe. Files kept beside the program (the thread exception
// log, the configuration folder) are named relative to it. When the link
// cannot be read the result is empty, so such files land in the current folder.
std::string programDirectory();

// Mode flags of StdioFile::open. Exactly one of FileRead, FileWrite and
// FileReadWrite selects the mode; FileCreate and FileTruncate refine it.
enum StdioFileFlags : int {
    FileRead = 0x01,
    FileWrite = 0x02,
    FileReadWrite = 0x04,
    FileCreate = 0x20,
    FileTruncate = 0x40,
};

// Maps open flags to the C library mode text: FileRead "rb", FileWrite "ab",
// FileWrite|FileTruncate "wb", FileReadWrite "r+b", FileReadWrite|FileCreate
// "a+b", FileReadWrite|FileCreate|FileTruncate "w+b". Returns null when the
// flags select no mode or more than one.
const char* stdioFileMode(int flags);

// Thin owner of one C stdio file; closes it when destroyed. Belongs to one
// thread at a time. Not copyable; moving hands the file over.
class StdioFile {
public:
    StdioFile() = default;
    ~StdioFile();
    StdioFile(const StdioFile&) = delete;
    StdioFile& operator=(const StdioFile&) = delete;
    StdioFile(StdioFile&& other) noexcept;
    StdioFile& operator=(StdioFile&& other) noexcept;

    // Opens path with the mode the flags select (see stdioFileMode). A file
    // held before is closed first. False for a null path, flags without a
    // mode, or when the C library cannot open the file.
    bool open(const char* path, int flags);
    // Closes the file; true when none was open or the close succeeded. The
    // handle is cleared either way.
    bool close();
    // True when a file is open and its flush succeeds.
    bool flush();
    // Writes n bytes; returns the count written, or -1 for null data, no
    // open file, a negative n or a stream error.
    int write(const void* data, int n);
    // Length of the open file in bytes, or -1 without a file.
    int64_t size() const;
    bool isOpen() const { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
};
