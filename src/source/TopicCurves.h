#pragma once
// Messages from many topics as one set of curves. Each topic keeps a reader
// of its own (its header, its labels, its curve numbers), and its curves are
// named after it: a single unnamed value is the topic itself (lab/t1), a
// labelled or headed field the topic and the name (lab/t1/temp), the k-th of
// several bare values the topic and k (lab/t1/2). Every row of any topic is
// one row of the whole, X its number; the other topics' curves have no value
// there. An `x` column in a topic's header is read but not used: rows from
// many topics have one X, their count.
#include "LineReader.h"
#include "Rows.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace curve::source {

class TopicCurves {
public:
    // Topics with a reader: one more could make a curve, so the cap is the curves'.
    static constexpr std::size_t MaxTopics = LineReader::MaxCurves;

    // A larger message is reported and dropped whole: its lines would be read only in part.
    static constexpr std::size_t MostMessage = std::size_t{1} << 20;

    // `onBad` hears each bad line with its topic as its place.
    explicit TopicCurves(std::function<void(const BadLine&)> onBad);
    ~TopicCurves();
    TopicCurves(const TopicCurves&) = delete;
    TopicCurves& operator=(const TopicCurves&) = delete;

    // Read a piece at a time, and handed over past MostBlock values.
    static constexpr std::size_t Piece = 4096;
    static constexpr std::size_t MostBlock = std::size_t{1} << 18;

    // One message: its payload's lines, the last ended by the message, as
    // rows appended to `out`, which may be a fresh block. Once `out` holds
    // MostBlock values it goes to `handOver`, which leaves it empty.
    void Feed(std::string_view topic, std::string_view payload, Rows& out,
              const std::function<void(Rows&)>& handOver = {});

    void SetMostMessage(std::size_t bytes) { mostMessage_ = bytes; }

    std::size_t Curves() const { return curves_; }
    std::size_t Topics() const { return topics_.size(); }

private:
    struct Topic;
    Topic* Find(std::string_view topic, std::string_view payload);
    void Prepare(Rows& out) const;
    void Read(Topic& t, std::string_view piece, bool last, Rows& out);
    void NameNew(Topic& t, Rows& out);

    std::function<void(const BadLine&)> onBad_;
    std::map<std::string, std::unique_ptr<Topic>, std::less<>> topics_;
    std::size_t curves_ = 0;
    std::size_t mostMessage_ = MostMessage;
    Rows message_; // one message's rows, in the columns of its topic
};

} // namespace curve::source
