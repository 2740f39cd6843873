#pragma once
// What any Qt program that plots a pipe does at least: standard input read
// without blocking as it becomes readable, every number it holds (one a
// line, C locale) handed on, then one callback per turn to show them.
#include <QSocketNotifier>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace bench {

class PipeLines {
public:
    PipeLines(std::function<void(double)> value, std::function<void()> turn)
        : value_(std::move(value)), turn_(std::move(turn)), notifier_(0, QSocketNotifier::Read)
    {
        fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { Read(); });
    }

private:
    // Everything there is now, then one callback: a repaint per read would
    // only measure how often the producer writes.
    void Read()
    {
        char buf[1 << 16];
        bool any = false;
        for (;;) {
            const ssize_t n = read(0, buf, sizeof buf);
            if (n <= 0) {
                if (n == 0)
                    notifier_.setEnabled(false);
                break;
            }
            any = true;
            Split(buf, static_cast<std::size_t>(n));
        }
        if (any)
            turn_();
    }

    void Split(const char* p, std::size_t n)
    {
        const char* end = p + n;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (!nl) {
                partial_.append(p, end);
                return;
            }
            if (partial_.empty()) {
                Take(std::string(p, nl));
            } else {
                partial_.append(p, nl);
                Take(partial_);
                partial_.clear();
            }
            p = nl + 1;
        }
    }

    void Take(const std::string& line)
    {
        char* stop = nullptr;
        const double v = std::strtod(line.c_str(), &stop);
        if (stop != line.c_str())
            value_(v);
    }

    std::function<void(double)> value_;
    std::function<void()> turn_;
    QSocketNotifier notifier_;
    std::string partial_;
};

} // namespace bench
