#pragma once
// Splits a byte stream into lines and reads their fields into rows, however
// the bytes are cut into chunks: rows come out in order, bad lines and bad
// fields are handed to a report with their line number. A line ends at LF,
// CR or CR LF (an instrument's CR alone ends its line as it comes). The
// reader owns the curve list: which field or name feeds which curve, the
// header, the X column. Memory stays bounded: a line longer than MaxLine is
// reported once it passes MaxLine, with its start, and the rest of it
// skipped as it streams past.
#include "Rows.h"
#include "ValueFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace curve::source {

enum class BadReason {
    NotANumber,        // no value at all, or a row without its x
    HeaderAfterValues, // a line of names once rows were read, not one taken before them
    XGoesBack,         // a row whose x is below the last one
    Mixed,             // labelled and bare fields on one line
    NameTwice,         // a header or a line naming one curve twice
    TooManyCurves,     // a line that would make more than MaxCurves curves
    DatagramCut,       // a datagram larger than the source reads, dropped whole
    MessageTooLarge,   // a message larger than the source reads, dropped whole
    CutByReset,        // an unfinished last line when the connection was reset, dropped
};

struct BadLine {
    std::uint64_t number;  // from 1
    std::string_view text; // the line, or its start when too long; the field's text for a field
    bool tooLong;
    BadReason reason = BadReason::NotANumber;
    std::size_t field = 0; // from 1: a field not a number, left missing in a row that was kept
    std::string_view place = {}; // which input within the source (a topic), if several; the number counts there
};

struct LineEnds;

class LineReader {
public:
    static constexpr std::size_t MaxLine = std::size_t{1} << 20;
    // The line limit, the one rule every place that holds lines keeps: a
    // line's bytes before its end, a CR that ends it counted, past MaxLine.
    // `text` without its end, `crEnded` when a CR ends it.
    static constexpr bool PastLimit(std::size_t text, bool crEnded) { return text + crEnded > MaxLine; }
    // What is kept of an overlong line for its report.
    static constexpr std::size_t KeptOfLongLine = 256;
    // Every later row holds a cell for each curve: one wide line
    // must not make each row cost megabytes.
    static constexpr std::size_t MaxCurves = 1024;

    explicit LineReader(std::function<void(const BadLine&)> onBad);

    // Reads the complete lines in `bytes` (and the one held from before),
    // appending their rows to `out`; an unfinished last line is held. `out`
    // may be a fresh block: the curves known before get their columns there.
    void Feed(std::string_view bytes, Rows& out);
    // The input ended: a held last line without a newline counts.
    void End(Rows& out);
    // The input was cut off (a connection reset): a held last line may be
    // only part of what was sent, so it is told as cut and dropped.
    void Cut();
    // The input starts again from its beginning (a file truncated or
    // replaced): a header (and a byte-order mark) may come again. Known
    // curves and the last x stay.
    void Restart();

    std::uint64_t Lines() const { return line_; }
    // A line dropped before it reached the reader (a client's overlong one)
    // still takes its place in the count; its number.
    std::uint64_t CountDropped() { return ++line_; }
    std::size_t Curves() const { return curves_; }
    // Fewer curves than MaxCurves, when other readers share the cap.
    void SetMostCurves(std::size_t most) { mostCurves_ = most; }

private:
    static constexpr int XColumn = -1;
    struct Cell {
        int target;   // a curve, or XColumn
        double value; // or Gap, or Absent
    };

    void Prepare(Rows& out) const;
    std::string_view SkipMark(std::string_view bytes);
    void Overlong(std::string_view piece);
    std::string_view PastEnd(std::string_view bytes);
    std::string_view SkipDropped(std::string_view bytes);
    std::string_view ReadPlainLines(std::string_view bytes, const char*& whole, Rows& out);
    std::string_view TakeLine(std::string_view bytes, LineEnds& ends, Rows& out);
    void Line(std::string_view line, Rows& out);
    bool Header(std::string_view line, std::string_view data, Rows& out);
    bool Quoted(std::size_t field) const { return field < quoted_.size() && quoted_[field]; }
    std::size_t XField() const;
    std::optional<BadReason> HeaderProblem(bool saved) const;
    void MapHeader(bool saved, Rows& out);
    void Labelled(std::string_view line, Rows& out);
    int LabelTarget(std::string_view name);
    bool NamedAgain(int target, std::uint64_t stamp);
    bool Positional(const double* values, std::size_t n, std::string_view line, Rows& out);
    bool Commit(std::string_view line, Rows& out);
    double FieldValue(std::string_view field, std::size_t number);
    double XValue(std::string_view field, std::size_t number);
    int NewCurve(std::string_view name, Rows& out);
    void ReportFields();
    bool Bad(std::string_view line, BadReason reason);

    std::function<void(const BadLine&)> onBad_;
    std::string held_;      // the unfinished line so far
    bool dropping_ = false; // within a line past MaxLine, already told: skipped to its end
    bool crEnded_ = false;  // the bytes fed so far end with a CR: an LF next is that line's end
    std::uint64_t line_ = 0;
    std::size_t markSeen_ = 0; // bytes of a leading byte-order mark matched; its size once past it

    // The curve list, kept across a restart.
    std::size_t curves_ = 0;
    std::size_t mostCurves_ = MaxCurves;
    std::map<std::string, int, std::less<>> named_;
    double lastX_;
    bool dateTime_ = false; // X has been a date-time or Unix seconds: the axis shows dates
    bool xWasDate_ = false; // the line's X was written as a date-time
    std::uint64_t rows_ = 0; // rows made, for a row-count X

    // What the input since its start said.
    bool headerAllowed_ = true; // no row yet: a names line is a header
    std::vector<std::vector<std::string>> headers_; // the names of each line taken as a header
    bool header_ = false;       // fields map through mapping_
    bool xMode_ = false;        // the header has an x column
    bool timeColumn_ = false;   // named time or t: its values may be date-times
    std::string_view xName_;    // the X column's name, for labelled lines
    std::vector<int> mapping_;  // field → curve or XColumn, after a header

    // Scratch for one line, kept to spare allocations.
    std::vector<std::string_view> fields_;
    std::vector<char> quoted_; // per field, when the line has quotes: it was in quotes, so only a name
    std::string unquoted_;     // fields that lost an escaped quote
    std::vector<double> values_;
    std::vector<Cell> cells_;
    std::vector<std::string_view> newNames_; // curves the line makes known, if kept
    std::vector<std::pair<std::size_t, std::string_view>> badFields_;
    std::vector<std::uint64_t> seen_; // per curve: the labelled line that last named it
    std::uint64_t labelledLines_ = 0;
};

} // namespace curve::source
