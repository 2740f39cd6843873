#include "LineReader.h"

#include <cstring>

namespace curve::source {

LineReader::LineReader(std::function<void(const BadLine&)> onBad) : onBad_(std::move(onBad)) {}

void LineReader::Line(std::string_view line, std::vector<double>& out)
{
    ++line_;
    const LineMeaning m = ReadLine(line, saved_);
    switch (m.kind) {
    case LineKind::Value:
        anyValue_ = true;
        out.push_back(m.value);
        break;
    case LineKind::Skip:
        break;
    case LineKind::Header:
        if (!anyValue_) {
            saved_ = true;
            break;
        }
        [[fallthrough]];
    case LineKind::Bad:
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1); // ignored in a value, so not shown either
        if (onBad_)
            onBad_({line_, line, false});
        break;
    }
}

void LineReader::Feed(std::string_view bytes, std::vector<double>& out)
{
    while (!bytes.empty()) {
        const void* nl = std::memchr(bytes.data(), '\n', bytes.size());
        const std::size_t len = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - bytes.data()) : bytes.size();
        const std::string_view piece = bytes.substr(0, len);
        if (!nl) {
            // Unfinished: hold it, but never more than MaxLine of it.
            if (!dropping_ && held_.size() + piece.size() > MaxLine) {
                dropping_ = true;
                held_.append(piece.substr(0, KeptOfLongLine - std::min(held_.size(), KeptOfLongLine)));
                held_.resize(std::min(held_.size(), KeptOfLongLine));
                held_.shrink_to_fit();
            } else if (!dropping_) {
                held_.append(piece);
            }
            return;
        }
        bytes.remove_prefix(len + 1);
        if (dropping_ || held_.size() + piece.size() > MaxLine) {
            if (!dropping_)
                held_.append(piece.substr(0, KeptOfLongLine - std::min(held_.size(), KeptOfLongLine)));
            held_.resize(std::min(held_.size(), KeptOfLongLine));
            ++line_;
            if (onBad_)
                onBad_({line_, held_, true});
            held_.clear();
            held_.shrink_to_fit();
            dropping_ = false;
        } else if (!held_.empty()) {
            held_.append(piece);
            Line(held_, out);
            held_.clear();
        } else {
            Line(piece, out);
        }
    }
}

void LineReader::End(std::vector<double>& out)
{
    if (dropping_) {
        ++line_;
        if (onBad_)
            onBad_({line_, held_, true});
    } else if (!held_.empty()) {
        Line(held_, out);
    }
    held_.clear();
    held_.shrink_to_fit();
    dropping_ = false;
}

void LineReader::Restart()
{
    held_.clear();
    held_.shrink_to_fit();
    dropping_ = false;
    saved_ = false;
    anyValue_ = false;
    line_ = 0;
}

} // namespace curve::source
