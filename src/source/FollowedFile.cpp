#include "FollowedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace curve::source {

namespace {

// How much of the file's start, and of the bytes just before where it was
// read to, is kept to notice it being rewritten.
constexpr std::size_t HeadSize = 64;
constexpr std::size_t TailSize = 64;

// What in a watched folder may concern a followed file: writes to it, and
// a new file taking its name.
constexpr std::uint32_t FolderEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE;

std::string Directory(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder of the file a symbolic link at `path` leads to; empty when
// `path` is no link, or one leading nowhere.
std::string TargetFolder(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return {};
    char* target = ::realpath(path.c_str(), nullptr);
    if (!target)
        return {};
    std::string folder = Directory(target);
    std::free(target);
    return folder;
}

} // namespace

FollowedFile::FollowedFile(int fd, std::string path) : fd_(fd), path_(std::move(path))
{
    struct stat st {};
    ::fstat(fd_, &st);
    inode_ = st.st_ino;
    device_ = st.st_dev;
    notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify_ >= 0)
        nameWatch_ = ::inotify_add_watch(notify_, Directory(path_).c_str(), FolderEvents);
}

FollowedFile::~FollowedFile()
{
    if (notify_ >= 0)
        ::close(notify_);
    ::close(fd_);
}

// Writes through a symbolic link are told in its target's folder: that one
// is watched too, looked up again as the link changes.
void FollowedFile::Watch()
{
    std::string folder = notify_ >= 0 ? TargetFolder(path_) : std::string();
    if (folder == targetFolder_)
        return;
    // The same folder under two names is one watch: never drop the name's.
    if (targetWatch_ >= 0 && targetWatch_ != nameWatch_)
        ::inotify_rm_watch(notify_, targetWatch_);
    targetFolder_ = std::move(folder);
    targetWatch_ = targetFolder_.empty() ? -1 : ::inotify_add_watch(notify_, targetFolder_.c_str(), FolderEvents);
}

void FollowedFile::TakeNotices()
{
    if (notify_ < 0)
        return;
    char events[4096];
    while (::read(notify_, events, sizeof events) > 0) {
    }
}

bool FollowedFile::Moved(const std::string& kept, off_t at) const
{
    char now[std::max(HeadSize, TailSize)];
    const auto size = static_cast<ssize_t>(kept.size());
    return !kept.empty() &&
           (::pread(fd_, now, kept.size(), at) != size || kept.compare(0, kept.size(), now, kept.size()) != 0);
}

const char* FollowedFile::StartsAgain()
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return nullptr;
    if (st.st_size < offset_)
        return "truncated";
    if (Moved(head_, 0) || Moved(tail_, offset_ - static_cast<off_t>(tail_.size())))
        return "rewritten";
    return nullptr;
}

void FollowedFile::Rewind()
{
    ::lseek(fd_, 0, SEEK_SET);
    offset_ = 0;
    head_.clear();
    tail_.clear();
}

bool FollowedFile::Replace()
{
    struct stat named {};
    if (::stat(path_.c_str(), &named) != 0 || (named.st_ino == inode_ && named.st_dev == device_))
        return false;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    ::close(fd_);
    fd_ = fd;
    struct stat st {};
    ::fstat(fd_, &st);
    inode_ = st.st_ino;
    device_ = st.st_dev;
    offset_ = 0;
    head_.clear();
    tail_.clear();
    return true;
}

bool FollowedFile::MadeAnewEachRead()
{
    struct stat st {};
    return ::fstat(fd_, &st) == 0 && st.st_size == 0 && offset_ > 0;
}

ssize_t FollowedFile::ReadOn(std::span<char> into, const char*& why)
{
    why = nullptr;
    const ssize_t n = ::read(fd_, into.data(), into.size());
    if (n <= 0)
        return n;
    if ((why = StartsAgain())) {
        Rewind();
        return 0;
    }
    const auto size = static_cast<std::size_t>(n);
    if (head_.size() < HeadSize)
        head_.append(into.data(), std::min(HeadSize - head_.size(), size));
    tail_.append(into.data() + size - std::min(size, TailSize), std::min(size, TailSize));
    tail_.erase(0, tail_.size() - std::min(tail_.size(), TailSize));
    offset_ += n;
    return n;
}

} // namespace curve::source
