#pragma once

// Folders of a test's own under the system's temporary folder, removed with
// everything in them by the process that made them, whatever the test's
// checks said.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

namespace testsupport {

// A fresh folder <temporary folder>/<prefix>XXXXXX, removed with its
// contents when the object goes. A forked child inherits the object but
// never removes the folder (its exit handlers and its statics' destructors
// run in it too): the folder is its parent's, which removes it once the
// child has ended. A folder a child writes into is therefore best made by
// the parent around the child. path() is empty when no folder could be made.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix) : maker_(::getpid())
    {
        std::error_code error;
        std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error)
            base = "/tmp";
        std::string pattern = (base / (prefix + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~TemporaryFolder()
    {
        if (path_.empty() || ::getpid() != maker_)
            return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }
    // The path of `name` in the folder.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    pid_t maker_;
};

// A folder a whole test program shares (the library's settings folders,
// recordings that several cases play), made at its first use and removed at
// the program's end by the process that made it. Define it at namespace
// scope: it is then constructed before main, and its removal runs after
// every exit handler registered later, among them the library's end
// (registered at its first PLAY_InitLib), which stops the threads that may
// still write into the folder until then. A child that runs the program
// anew (a death test) makes and removes a folder of its own.
class ProgramFolder {
public:
    explicit ProgramFolder(const char* prefix) : prefix_(prefix) {}

    // The folder, made at the first call; empty when it could not be made.
    const std::string& path()
    {
        std::call_once(made_, [this] { folder_.emplace(prefix_); });
        return folder_->path();
    }

private:
    const char* prefix_;
    std::once_flag made_;
    std::optional<TemporaryFolder> folder_;
};

}  // namespace testsupport
