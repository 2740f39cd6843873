#pragma once
// A file followed by its name as it grows. It owns what tells a file still
// appended to from one made anew: where it was read to, its first bytes as
// read and the last ones (a file truncated and written again, larger, before
// we looked, no longer holds both where they were, even when it starts as
// before), which file the name leads to, and the change notices for its
// folder (and, through a symbolic link, for its target's folder).
#include <span>
#include <string>

#include <sys/types.h>

namespace curve::source {

class FollowedFile {
public:
    // Takes `fd`, open on `path` and read from its start.
    FollowedFile(int fd, std::string path);
    ~FollowedFile();
    FollowedFile(const FollowedFile&) = delete;
    FollowedFile& operator=(const FollowedFile&) = delete;

    // Watches the folders that can tell of a change; before reading to the
    // end, so that no write after that read goes untold.
    void Watch();
    // A descriptor that turns readable when the folders told of a change
    // (-1 without notices), and taking what it told.
    int Notices() const { return notify_; }
    void TakeNotices();

    // Why it must be read again from its start ("truncated", "rewritten"),
    // or null. Looks only.
    const char* StartsAgain();
    // Back to its start, as if just opened.
    void Rewind();
    // The name leads to another file now (the old one may be gone): that
    // one is opened in its place, from its start. False when it is the same
    // file, or the new one cannot be opened yet.
    bool Replace();
    // Says it is empty after giving bytes (/proc and the like): made anew on
    // each read, never appended to.
    bool MadeAnewEachRead();

    // Reads on from where it was read to: bytes read, 0 at its end, -1 with
    // errno. When the file was rewritten meanwhile these are the new file's
    // bytes from the wrong place: it is rewound instead, `why` says so and
    // nothing counts as read.
    ssize_t ReadOn(std::span<char> into, const char*& why);

private:
    bool Moved(const std::string& kept, off_t at) const;

    int fd_;
    std::string path_;
    ino_t inode_ = 0;
    dev_t device_ = 0;
    off_t offset_ = 0;
    std::string head_, tail_;
    int notify_ = -1;
    int nameWatch_ = -1;
    std::string targetFolder_;
    int targetWatch_ = -1;
};

} // namespace curve::source
