#include "Source.h"

#include "BadLines.h"
#include "LineReader.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace curve::source {

namespace {

constexpr std::size_t ReadSize = 256 * 1024;
// How much of a followed file's start, and of the bytes just before where
// it was read to, is kept to notice it being rewritten.
constexpr std::size_t HeadSize = 64;
constexpr std::size_t TailSize = 64;
// A larger pipe lets a fast producer run ahead instead of waking us per 64 KiB.
constexpr int PipeSize = 1024 * 1024;

// What in a watched folder may concern a followed file: writes to it, and
// a new file taking its name.
constexpr std::uint32_t FolderEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE;

double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string Reason(int err) { return std::strerror(err); }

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

std::unique_ptr<Source> Source::Open(std::string_view arg, std::string& error)
{
    const bool standardInput = arg == "-";
    const std::string path(arg);
    const std::string name = standardInput ? "standard input" : Printable(path, path.size());
    // A named pipe (or /dev/stdin, <(cmd)) is opened without waiting for a
    // writer, and read only, so it ends as `cat` would when its writers are
    // gone. Until a first writer comes, poll() says nothing about it (no
    // hang-up for a reader opened before any writer), so waiting costs
    // nothing; a pipe whose writer left before we opened it hangs up at
    // once. It stays non-blocking: a read never holds the thread. No device
    // becomes our terminal.
    struct stat named {};
    const bool fifo = !standardInput && ::stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode);
    const int flags = O_RDONLY | (fifo ? O_NONBLOCK : 0) | O_CLOEXEC | O_NOCTTY;
    const int fd = standardInput ? ::fcntl(0, F_DUPFD_CLOEXEC, 0) : ::open(path.c_str(), flags);
    if (fd < 0) {
        error = "cannot read " + name + ": " + Reason(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        error = "cannot read " + name + ": " + Reason(S_ISDIR(st.st_mode) ? EISDIR : errno);
        ::close(fd);
        return nullptr;
    }
    if (S_ISFIFO(st.st_mode))
        ::fcntl(fd, F_SETPIPE_SZ, PipeSize); // best effort: the system may cap it
    // Only a regular file can grow under a name; anything else is read to its end.
    const bool follow = !standardInput && S_ISREG(st.st_mode);
    return std::unique_ptr<Source>(new Source(fd, path, name, follow));
}

Source::Source(int fd, std::string path, std::string name, bool follow)
    : fd_(fd), path_(std::move(path)), name_(std::move(name)), follow_(follow)
{
    messageSink_ = [](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    };
}

Source::~Source()
{
    Stop();
    ::close(fd_);
}

void Source::Start(std::function<void()> wake)
{
    if (!thread_.joinable()) {
        wake_ = std::move(wake);
        stopFd_ = ::eventfd(0, EFD_CLOEXEC);
        thread_ = std::thread([this] { Run(); });
        return;
    }
    if (!wake)
        return;
    std::unique_lock lock(mutex_);
    wake_ = wake;
    const bool tell = !ready_.empty() && !std::exchange(windowWoken_, true);
    lock.unlock();
    taken_.notify_all(); // the bound is now MostWaiting
    if (tell)
        wake();
}

void Source::Stop()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    taken_.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(stopFd_, &one, sizeof one);
    thread_.join();
    ::close(stopFd_);
    stopFd_ = -1;
}

namespace {

std::size_t Values(const Rows& rows) { return rows.Count() * std::max<std::size_t>(rows.columns.size(), 1); }

// The first `n` rows of `rows`, which keeps the rest; the curves it made known go with the first part.
Rows Front(Rows& rows, std::size_t n)
{
    Rows front;
    front.names = std::move(rows.names);
    rows.names.clear();
    front.columns.reserve(rows.columns.size());
    for (auto& column : rows.columns) {
        front.columns.emplace_back(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(n));
        column.erase(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(n));
    }
    if (!rows.x.empty()) {
        front.x.assign(rows.x.begin(), rows.x.begin() + static_cast<std::ptrdiff_t>(n));
        rows.x.erase(rows.x.begin(), rows.x.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return front;
}

} // namespace

std::vector<Rows> Source::Take(std::size_t most, bool& more)
{
    std::vector<Rows> out;
    {
        std::lock_guard lock(mutex_);
        std::size_t taken = 0;
        while (!ready_.empty() && taken < most) {
            Rows& next = ready_.front();
            const std::size_t values = Values(next);
            if (taken + values <= most || next.Count() <= 1) {
                taken += values;
                out.push_back(std::move(next));
                ready_.pop_front();
                continue;
            }
            const std::size_t perRow = std::max<std::size_t>(next.columns.size(), 1);
            const std::size_t rows = std::max<std::size_t>((most - taken) / perRow, 1);
            out.push_back(Front(next, rows));
            taken += rows * perRow;
        }
        waiting_ -= std::min(waiting_, taken);
        more = !ready_.empty();
        windowWoken_ = more;
    }
    taken_.notify_all();
    return out;
}

void Source::Deliver(Rows& rows)
{
    if (rows.Empty())
        return;
    // Handed over whole; the next block is likely the same size.
    const std::size_t size = rows.Count();
    const std::size_t columns = rows.columns.size();
    const bool x = !rows.x.empty();
    std::unique_lock lock(mutex_);
    waiting_ += Values(rows);
    ready_.push_back(std::move(rows));
    // Nobody to tell yet: told when a wake is given.
    const std::function<void()> wake = wake_ && !std::exchange(windowWoken_, true) ? wake_ : nullptr;
    lock.unlock();
    rows = {};
    rows.columns.resize(columns);
    for (auto& column : rows.columns)
        column.reserve(size);
    if (x)
        rows.x.reserve(size);
    if (wake)
        wake();
    // Too much waits: read on once the window has taken half of it.
    lock.lock();
    const auto most = [this] { return wake_ ? MostWaiting : MostAhead; };
    if (waiting_ >= most())
        taken_.wait(lock, [&] { return stopping_ || waiting_ <= most() / 2; });
}

void Source::WriteMessage(const std::string& line) { messageSink_(line); }

Source::WaitResult Source::Wait(int otherFd, int timeoutMs)
{
    pollfd fds[2] = {{stopFd_, POLLIN, 0}, {otherFd, POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, otherFd >= 0 ? 2 : 1, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        if (fds[0].revents & POLLIN)
            return WaitResult::Stop;
        // Only then will a read not block: data, its end, or an error to report.
        if (otherFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            return WaitResult::Ready;
        return WaitResult::Timeout;
    }
}

void Source::Run()
{
    if (follow_)
        RunFollow();
    else
        RunStream();
}

void Source::RunStream()
{
    BadLineReport report(name_, [this](const std::string& l) { WriteMessage(l); });
    LineReader reader([&](const BadLine& b) { report.Bad(b, Now()); });
    std::vector<char> buffer(ReadSize);
    Rows rows;
    for (;;) {
        // A quiet input costs no wake-ups unless a summary is due.
        const WaitResult result = Wait(fd_, report.HasUnreported() ? 1000 : -1);
        if (result == WaitResult::Stop) {
            report.Flush();
            return;
        }
        report.Tick(Now());
        if (result == WaitResult::Timeout)
            continue; // a quiet second: only a due summary goes out
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            WriteMessage("curve: reading " + name_ + " failed: " + Reason(errno));
        }
        if (n <= 0)
            break;
        reader.Feed({buffer.data(), static_cast<std::size_t>(n)}, rows);
        Deliver(rows);
    }
    reader.End(rows);
    Deliver(rows);
    report.Flush();
    ended_ = true;
}

void Source::RunFollow()
{
    BadLineReport report(name_, [this](const std::string& l) { WriteMessage(l); });
    LineReader reader([&](const BadLine& b) { report.Bad(b, Now()); });
    std::vector<char> buffer(ReadSize);
    Rows rows;

    // Notices for the folder cover writes to the file and a new file taking
    // its name. Writes through a symbolic link are told in its target's
    // folder: that one is watched too, looked up again as the link changes.
    const int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const int nameWatch = notify >= 0 ? ::inotify_add_watch(notify, Directory(path_).c_str(), FolderEvents) : -1;
    std::string targetFolder;
    int targetWatch = -1;
    const auto watchTarget = [&] {
        std::string folder = notify >= 0 ? TargetFolder(path_) : std::string();
        if (folder == targetFolder)
            return;
        // The same folder under two names is one watch: never drop the name's.
        if (targetWatch >= 0 && targetWatch != nameWatch)
            ::inotify_rm_watch(notify, targetWatch);
        targetFolder = std::move(folder);
        targetWatch = targetFolder.empty() ? -1 : ::inotify_add_watch(notify, targetFolder.c_str(), FolderEvents);
    };
    struct stat st {};
    ::fstat(fd_, &st);
    ino_t inode = st.st_ino;
    dev_t device = st.st_dev;
    off_t offset = 0;
    // The file's first bytes as read, and the last ones read: a file
    // rewritten (truncated and written again, larger, before we looked) no
    // longer holds both where they were, even when it starts as before.
    std::string head;
    std::string tail;

    const auto restartFromStart = [&](const char* what) {
        reader.End(rows);
        Deliver(rows);
        report.Flush();
        reader.Restart();
        offset = 0;
        head.clear();
        tail.clear();
        WriteMessage("curve: " + name_ + " was " + what + "; reading it again from the start");
    };
    const auto moved = [&](const std::string& kept, off_t at) {
        char now[std::max(HeadSize, TailSize)];
        const auto size = static_cast<ssize_t>(kept.size());
        return !kept.empty() &&
               (::pread(fd_, now, kept.size(), at) != size || kept.compare(0, kept.size(), now, kept.size()) != 0);
    };
    // Why the file must be read again from its start, or null.
    const auto startsAgain = [&]() -> const char* {
        if (::fstat(fd_, &st) != 0)
            return nullptr;
        if (st.st_size < offset)
            return "truncated";
        if (moved(head, 0) || moved(tail, offset - static_cast<off_t>(tail.size())))
            return "rewritten";
        return nullptr;
    };

    bool stopping = false;
    while (!stopping) {
        // Watched before reading to the end, so no write after that read goes untold.
        watchTarget();
        if (const char* why = startsAgain()) {
            ::lseek(fd_, 0, SEEK_SET);
            restartFromStart(why);
        }
        // Everything there is now; a stop is looked for between reads, so a
        // file growing faster than it is read cannot hold us.
        for (;;) {
            if (Wait(-1, 0) == WaitResult::Stop) {
                stopping = true;
                break;
            }
            const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            // Rewritten between the look above and this read: these bytes are
            // the new file's, from the wrong place. Start over instead.
            if (const char* why = startsAgain()) {
                ::lseek(fd_, 0, SEEK_SET);
                restartFromStart(why);
                continue;
            }
            const auto size = static_cast<std::size_t>(n);
            if (head.size() < HeadSize)
                head.append(buffer.data(), std::min(HeadSize - head.size(), size));
            tail.append(buffer.data() + size - std::min(size, TailSize), std::min(size, TailSize));
            tail.erase(0, tail.size() - std::min(tail.size(), TailSize));
            offset += n;
            reader.Feed({buffer.data(), static_cast<std::size_t>(n)}, rows);
            Deliver(rows);
        }
        if (stopping)
            break;
        report.Tick(Now());
        // A file that says it is empty after giving us bytes (/proc and the
        // like) is made anew on each read, never appended to: read it once.
        if (::fstat(fd_, &st) == 0 && st.st_size == 0 && offset > 0) {
            reader.End(rows);
            Deliver(rows);
            ended_ = true;
            break;
        }
        // Replaced: the name now leads to another file (the old one may be gone).
        struct stat named {};
        if (::stat(path_.c_str(), &named) == 0 && (named.st_ino != inode || named.st_dev != device)) {
            const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
            if (fd >= 0) {
                ::close(fd_);
                fd_ = fd;
                ::fstat(fd_, &st);
                inode = st.st_ino;
                device = st.st_dev;
                restartFromStart("replaced");
                continue;
            }
        }
        if (startsAgain())
            continue;
        if (Wait(notify, lookEveryMs_) == WaitResult::Stop)
            break;
        if (notify >= 0) {
            char events[4096];
            while (::read(notify, events, sizeof events) > 0) {
            }
        }
    }
    report.Flush();
    if (notify >= 0)
        ::close(notify);
}

} // namespace curve::source
