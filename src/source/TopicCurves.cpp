#include "TopicCurves.h"

#include <algorithm>
#include <utility>

namespace curve::source {

namespace {

std::string_view FirstLine(std::string_view payload) { return payload.substr(0, payload.find('\n')); }

} // namespace

struct TopicCurves::Topic {
    Topic(std::string n, const std::function<void(const BadLine&)>& onBad)
        : name(std::move(n)), reader([this, &onBad](const BadLine& b) {
              BadLine placed = b;
              placed.place = name;
              if (onBad)
                  onBad(placed);
          })
    {
    }
    std::string name;
    LineReader reader;
    std::vector<std::size_t> curves; // the topic's column k → the whole's curve
};

TopicCurves::TopicCurves(std::function<void(const BadLine&)> onBad) : onBad_(std::move(onBad)) {}

TopicCurves::~TopicCurves() = default;

// The topic's state, made on its first message while there is room; null past the cap, told.
TopicCurves::Topic* TopicCurves::Find(std::string_view topic, std::string_view payload)
{
    if (auto it = topics_.find(topic); it != topics_.end())
        return it->second.get();
    if (topics_.size() >= MaxTopics) {
        if (onBad_)
            onBad_({1, FirstLine(payload), false, BadReason::TooManyCurves, 0, topic});
        return nullptr;
    }
    auto made = std::make_unique<Topic>(std::string(topic), onBad_);
    return topics_.emplace(std::string(topic), std::move(made)).first->second.get();
}

// A fresh block gets a column for each curve known before it.
void TopicCurves::Prepare(Rows& out) const
{
    if (out.columns.size() < curves_)
        out.columns.resize(curves_, std::vector<double>(out.Count(), Absent));
}

// The topic's curves the message made known become curves of the whole.
void TopicCurves::NameNew(Topic& t, Rows& out)
{
    const std::size_t made = message_.columns.size();
    const std::size_t first = made - message_.names.size();
    for (std::size_t k = t.curves.size(); k < made; ++k) {
        const std::string& own = message_.names[k - first];
        std::string name = t.name;
        if (!own.empty())
            name += "/" + own;
        else if (k > 0 || made > 1) // several values: each numbered, from 1
            name += "/" + std::to_string(k + 1);
        t.curves.push_back(curves_++);
        out.columns.emplace_back(out.Count(), Absent);
        out.names.push_back(std::move(name));
    }
}

void TopicCurves::Feed(std::string_view topic, std::string_view payload, Rows& out,
                       const std::function<void(Rows&)>& handOver)
{
    Prepare(out);
    if (payload.size() > mostMessage_) {
        const auto known = topics_.find(topic);
        const std::uint64_t line = known == topics_.end() ? 1 : known->second->reader.Lines() + 1;
        if (onBad_)
            onBad_({line, FirstLine(payload), false, BadReason::MessageTooLarge, 0, topic});
        return;
    }
    Topic* t = Find(topic, payload);
    if (!t)
        return;
    // A row costs a value for every curve: read a piece at a time, and hand
    // over as the rows grow, so one message of short lines under many curves
    // costs a block, not gigabytes.
    while (!payload.empty()) {
        const std::string_view piece = payload.substr(0, Piece);
        payload.remove_prefix(piece.size());
        Read(*t, piece, payload.empty() && !piece.ends_with('\n'), out);
        if (handOver && out.Count() * out.columns.size() >= MostBlock) {
            handOver(out);
            Prepare(out);
        }
    }
}

// A piece of a message into `out`; `last` ends the message's unfinished line.
void TopicCurves::Read(Topic& t, std::string_view piece, bool last, Rows& out)
{
    // The cap is shared: this topic may have what the others left.
    t.reader.SetMostCurves(LineReader::MaxCurves - (curves_ - t.curves.size()));
    // One scratch block for every topic: memory for a piece, not one a topic.
    for (auto& column : message_.columns)
        column.clear();
    message_.columns.resize(t.curves.size());
    message_.names.clear();
    message_.x.clear();
    t.reader.Feed(piece, message_);
    if (last)
        t.reader.Feed("\n", message_);
    NameNew(t, out);
    const std::size_t n = message_.Count();
    if (n == 0)
        return;
    const std::size_t before = out.Count();
    for (auto& column : out.columns)
        column.resize(before + n, Absent);
    for (std::size_t k = 0; k < t.curves.size(); ++k)
        std::copy(message_.columns[k].begin(), message_.columns[k].end(),
                  out.columns[t.curves[k]].begin() + static_cast<std::ptrdiff_t>(before));
}

} // namespace curve::source
