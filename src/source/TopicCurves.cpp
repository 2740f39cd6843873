#include "TopicCurves.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace curve::source {

namespace {

constexpr double Missing = std::numeric_limits<double>::quiet_NaN();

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
    Rows rows;                       // scratch for one message, its columns kept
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
        out.columns.resize(curves_, std::vector<double>(out.Count(), Missing));
}

// The topic's curves the message made known become curves of the whole.
void TopicCurves::NameNew(Topic& t, Rows& out)
{
    const std::size_t made = t.rows.columns.size();
    const std::size_t first = made - t.rows.names.size();
    for (std::size_t k = t.curves.size(); k < made; ++k) {
        const std::string& own = t.rows.names[k - first];
        std::string name = t.name;
        if (!own.empty())
            name += "/" + own;
        else if (k > 0 || made > 1) // several values: each numbered, from 1
            name += "/" + std::to_string(k + 1);
        t.curves.push_back(curves_++);
        out.columns.emplace_back(out.Count(), Missing);
        out.names.push_back(std::move(name));
    }
}

void TopicCurves::Feed(std::string_view topic, std::string_view payload, Rows& out)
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
    // The cap is shared: this topic may have what the others left.
    t->reader.SetMostCurves(LineReader::MaxCurves - (curves_ - t->curves.size()));
    for (auto& column : t->rows.columns)
        column.clear();
    t->rows.names.clear();
    t->rows.x.clear();
    t->reader.Feed(payload, t->rows);
    if (!payload.ends_with('\n'))
        t->reader.Feed("\n", t->rows);
    NameNew(*t, out);
    const std::size_t n = t->rows.Count();
    if (n == 0)
        return;
    const std::size_t before = out.Count();
    for (auto& column : out.columns)
        column.resize(before + n, Missing);
    for (std::size_t k = 0; k < t->curves.size(); ++k)
        std::copy(t->rows.columns[k].begin(), t->rows.columns[k].end(),
                  out.columns[t->curves[k]].begin() + static_cast<std::ptrdiff_t>(before));
}

} // namespace curve::source
