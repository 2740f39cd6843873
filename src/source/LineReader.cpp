#include "LineReader.h"

#include "TimeFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace curve::source {

namespace {

// UTF-8's byte-order mark: some editors start a file with it; it is no part of a value.
constexpr std::string_view Mark = "\xEF\xBB\xBF";

// A header column that gives each row's X: `x`, or a time.
bool IsTimeName(std::string_view name) { return name == "time" || name == "t"; }
bool IsXName(std::string_view name) { return name == "x" || IsTimeName(name); }

// Where the next `c` is in `bytes` (or its end), kept in `next` for the
// next lines of the same bytes: each byte is looked at once a read, however
// the lines end (a search for LF in lines ended by CR would otherwise run
// to the end for every line).
inline const char* Next(std::string_view bytes, char c, const char*& next)
{
    if (!next || next < bytes.data()) {
        const void* found = std::memchr(bytes.data(), c, bytes.size());
        next = found ? static_cast<const char*>(found) : bytes.data() + bytes.size();
    }
    return next;
}

// Two or more names, none empty, and no number or gap word unless the first
// is the X column (then the others may be curves' numbers, as saved): a
// header, or names where values were due.
bool NamesOnly(const std::vector<std::string_view>& f, bool xFirst)
{
    if (f.size() < 2 || std::any_of(f.begin(), f.end(), [](auto s) { return s.empty(); }))
        return false;
    return xFirst ||
           std::none_of(f.begin(), f.end(), [](auto s) { return ParseNumber(s).has_value() || IsGapWord(s); });
}

} // namespace

// The first CR or LF of what is left of a read's bytes, or their end.
struct LineEnds {
    const char* lf = nullptr;
    const char* cr = nullptr;
    const char* In(std::string_view bytes) { return std::min(Next(bytes, '\n', lf), Next(bytes, '\r', cr)); }
};

LineReader::LineReader(std::function<void(const BadLine&)> onBad)
    : onBad_(std::move(onBad)), lastX_(-std::numeric_limits<double>::infinity())
{
}

bool LineReader::Bad(std::string_view line, BadReason reason)
{
    if (onBad_)
        onBad_({line_, line, false, reason});
    return false;
}

void LineReader::ReportFields()
{
    if (onBad_)
        for (const auto& [field, text] : badFields_)
            onBad_({line_, text, false, BadReason::NotANumber, field});
}

// A fresh block gets a column for each curve known before it.
void LineReader::Prepare(Rows& out) const
{
    if (out.columns.size() >= curves_)
        return;
    const std::size_t count = out.Count();
    out.columns.insert(out.columns.begin(), curves_ - out.columns.size(), std::vector<double>(count, Absent));
}

int LineReader::NewCurve(std::string_view name, Rows& out)
{
    const int index = static_cast<int>(curves_++);
    if (!name.empty())
        named_.emplace(name, index);
    out.columns.emplace_back(out.Count(), Absent);
    out.names.emplace_back(name);
    return index;
}

// Adds the row in cells_ (with the curves in newNames_) unless it is a bad
// line: one with no value, or only fields that are not numbers.
bool LineReader::Commit(std::string_view line, Rows& out)
{
    double x = Absent;
    std::size_t given = 0;
    for (const Cell& c : cells_) {
        if (c.target == XColumn)
            x = c.value;
        else
            given += !IsAbsent(c.value);
    }
    if (given <= badFields_.size() || (xMode_ && std::isnan(x)))
        return Bad(line, BadReason::NotANumber);
    if (xMode_ && x < lastX_)
        return Bad(line, BadReason::XGoesBack);
    if (curves_ + newNames_.size() > mostCurves_)
        return Bad(line, BadReason::TooManyCurves);
    for (std::string_view name : newNames_)
        NewCurve(name, out);
    const std::size_t count = out.Count();
    if (xMode_) {
        // A block begun with row-count X (only when a caller kept it across
        // a restart) says those rows' X outright.
        for (std::size_t i = out.x.size(); i < count; ++i)
            out.x.push_back(static_cast<double>(rows_ - count + i));
        out.x.push_back(x);
        lastX_ = x;
        dateTime_ = dateTime_ || (timeColumn_ && (xWasDate_ || LooksLikeUnixTime(x)));
        out.time = out.time || dateTime_;
    } else if (!out.x.empty()) {
        out.x.push_back(static_cast<double>(rows_));
    }
    for (auto& column : out.columns)
        column.push_back(Absent);
    for (const Cell& c : cells_)
        if (c.target != XColumn)
            out.columns[static_cast<std::size_t>(c.target)].back() = c.value;
    ++rows_;
    headerAllowed_ = false;
    return true;
}

// Fields by position: after a header through its columns, else the k-th
// field to the k-th curve; fields past those start curves of their own.
bool LineReader::Positional(const double* values, std::size_t n, std::string_view line, Rows& out)
{
    // The common row, a cell for each known curve and X counted, straight in.
    if (!header_ && n == curves_ && out.x.empty() &&
        std::any_of(values, values + n, [](double v) { return !std::isnan(v); })) {
        for (std::size_t k = 0; k < n; ++k)
            out.columns[k].push_back(values[k]);
        ++rows_;
        headerAllowed_ = false;
        return true;
    }
    cells_.clear();
    newNames_.clear();
    for (std::size_t k = 0; k < n; ++k) {
        int target;
        if (header_ ? k < mapping_.size() : k < curves_) {
            target = header_ ? mapping_[k] : static_cast<int>(k);
        } else {
            target = static_cast<int>(curves_ + newNames_.size());
            newNames_.emplace_back();
        }
        cells_.push_back({target, values[k]});
    }
    if (!Commit(line, out))
        return false;
    if (header_)
        for (std::size_t k = mapping_.size(); k < n; ++k)
            mapping_.push_back(cells_[k].target);
    return true;
}

// A header: two or more names and no number, or `x` and names, before any
// row; a later one before any row replaces it, as programs print a line
// grouping the columns above their names. Once rows came, a header printed
// again (every screenful, say) is skipped and another is a bad line. True
// when the line was taken as one of these; false for a line of values.
bool LineReader::Header(std::string_view line, std::string_view data, Rows& out)
{
    if (!NamesOnly(fields_, IsXName(fields_.front()) && !Quoted(0))) // the X column first
        return false;
    if (!headerAllowed_) {
        // Without a header, names are values that are not numbers, unless
        // the first is an X column's.
        if (!header_ && XField() != 0)
            return false;
        const auto same = [&](const std::vector<std::string>& names) {
            return std::equal(names.begin(), names.end(), fields_.begin(), fields_.end());
        };
        if (std::none_of(headers_.begin(), headers_.end(), same))
            Bad(line, BadReason::HeaderAfterValues);
        return true;
    }
    const bool saved = data == SavedHeader || data == SavedTimeHeader;
    if (const auto problem = HeaderProblem(saved)) {
        Bad(line, *problem);
        return true;
    }
    MapHeader(saved, out);
    header_ = true;
    headers_.emplace_back(fields_.begin(), fields_.end());
    return true;
}

// The header's X column: the first field x, time or t not in quotes; the
// fields' count when none is.
std::size_t LineReader::XField() const
{
    for (std::size_t k = 0; k < fields_.size(); ++k)
        if (IsXName(fields_[k]) && !Quoted(k))
            return k;
    return fields_.size();
}

// Why a header cannot be taken: a curve's name twice, or the X column's
// again out of quotes; or more curves than allowed.
std::optional<BadReason> LineReader::HeaderProblem(bool saved) const
{
    const auto& f = fields_;
    const std::size_t xAt = XField();
    std::vector<std::string_view> sorted;
    for (std::size_t k = 0; k < f.size(); ++k)
        if (k != xAt) {
            if (xAt < f.size() && f[k] == f[xAt] && !Quoted(k))
                return BadReason::NameTwice;
            sorted.push_back(f[k]);
        }
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        return BadReason::NameTwice;
    const auto fresh = std::count_if(sorted.begin(), sorted.end(), [&](std::string_view name) {
        return saved ? curves_ == 0 : named_.find(name) == named_.end();
    });
    if (curves_ + static_cast<std::size_t>(fresh) > mostCurves_)
        return BadReason::TooManyCurves;
    return std::nullopt;
}

// Each header field to a column: X, a known curve by name, or a new one.
void LineReader::MapHeader(bool saved, Rows& out)
{
    mapping_.clear();
    xMode_ = false;
    timeColumn_ = false;
    const std::size_t xAt = XField();
    for (std::size_t k = 0; k < fields_.size(); ++k) {
        const std::string_view name = fields_[k];
        if (k == xAt) {
            // The first of x, time and t; another is a curve of that name.
            mapping_.push_back(XColumn);
            xMode_ = true;
            timeColumn_ = IsTimeName(name);
            xName_ = name == "t" ? "t" : name == "time" ? "time" : "x"; // outlives the line
        } else if (saved) {
            mapping_.push_back(curves_ > 0 ? 0 : NewCurve({}, out));
        } else if (auto it = named_.find(name); it != named_.end()) {
            mapping_.push_back(it->second);
        } else {
            mapping_.push_back(NewCurve(name, out));
        }
    }
}

// The curve a label names: a known one, else the one this line makes known.
// Inline, as Labelled calls it for every label.
inline int LineReader::LabelTarget(std::string_view name)
{
    if (auto it = named_.find(name); it != named_.end())
        return it->second;
    const auto pending = std::find(newNames_.begin(), newNames_.end(), name);
    const int target = static_cast<int>(curves_) + static_cast<int>(pending - newNames_.begin());
    if (pending == newNames_.end())
        newNames_.push_back(name);
    return target;
}

// Whether the line stamped `stamp` named curve `target` already; from now
// on it has.
inline bool LineReader::NamedAgain(int target, std::uint64_t stamp)
{
    const auto at = static_cast<std::size_t>(target);
    if (seen_.size() <= at)
        seen_.resize(at + 1, 0);
    return std::exchange(seen_[at], stamp) == stamp;
}

void LineReader::Labelled(std::string_view line, Rows& out)
{
    cells_.clear();
    newNames_.clear();
    badFields_.clear();
    const std::uint64_t stamp = ++labelledLines_;
    bool xSeen = false;
    for (std::size_t k = 0; k < fields_.size(); ++k) {
        if (fields_[k].empty())
            continue;
        const Label label = *SplitLabel(fields_[k]);
        const bool isX = xMode_ && label.name == xName_;
        const int target = isX ? XColumn : LabelTarget(label.name);
        if (isX ? std::exchange(xSeen, true) : NamedAgain(target, stamp)) {
            Bad(line, BadReason::NameTwice);
            return;
        }
        double value = Absent;
        if (!label.value.empty())
            value = isX ? XValue(label.value, k + 1) : FieldValue(label.value, k + 1);
        cells_.push_back({target, value});
    }
    if (Commit(line, out))
        ReportFields();
}

// A field's value: a number, or a gap for `nan` and for text that is not a
// number (told as a bad field).
double LineReader::FieldValue(std::string_view field, std::size_t number)
{
    if (auto v = ParseNumber(field))
        return *v;
    if (!IsGapWord(field))
        badFields_.emplace_back(number, field);
    return Gap;
}

// The X column's value: in a time column a date-time too.
double LineReader::XValue(std::string_view field, std::size_t number)
{
    if (timeColumn_)
        if (auto t = ParseDateTime(field)) {
            xWasDate_ = true;
            return *t;
        }
    return FieldValue(field, number);
}

void LineReader::Line(std::string_view line, Rows& out)
{
    ++line_;
    xWasDate_ = false;
    const std::string_view data = DataPart(line);
    if (data.empty())
        return;
    // Quotes only off the quick road, and only where a line has one.
    quoted_.clear();
    if (data.find('"') == std::string_view::npos)
        SplitFields(data, fields_);
    else
        SplitQuoted(data, fields_, quoted_, unquoted_);
    bool labelled = false, bare = false;
    for (std::size_t k = 0; k < fields_.size(); ++k) {
        const std::string_view f = fields_[k];
        if (f.empty())
            continue;
        // With a time column, a date-time's colons make no label: nor do
        // a bad one's; a quoted field is only ever a name or a value.
        (!Quoted(k) && SplitLabel(f) && !(timeColumn_ && f.front() >= '0' && f.front() <= '9') ? labelled : bare) =
            true;
    }
    if (labelled && bare) {
        Bad(line, BadReason::Mixed);
        return;
    }
    if (labelled) {
        Labelled(line, out);
        return;
    }
    if (Header(line, data, out))
        return;
    values_.clear();
    badFields_.clear();
    for (std::size_t k = 0; k < fields_.size(); ++k) {
        const bool x = header_ && k < mapping_.size() && mapping_[k] == XColumn;
        values_.push_back(fields_[k].empty() ? Absent
                          : x               ? XValue(fields_[k], k + 1)
                                            : FieldValue(fields_[k], k + 1));
    }
    if (Positional(values_.data(), values_.size(), line, out))
        ReportFields();
}

// Drops a byte-order mark at the input's start, however its bytes are cut;
// bytes that only began like one are the first line's.
std::string_view LineReader::SkipMark(std::string_view bytes)
{
    while (markSeen_ < Mark.size() && !bytes.empty()) {
        if (bytes.front() != Mark[markSeen_]) {
            held_.append(Mark.substr(0, markSeen_));
            markSeen_ = Mark.size();
            break;
        }
        ++markSeen_;
        bytes.remove_prefix(1);
    }
    return bytes;
}

// The line so far (held_ and `piece`) passed MaxLine: it is told at once,
// with its start, and the rest of it is skipped as it comes.
void LineReader::Overlong(std::string_view piece)
{
    if (held_.size() < KeptOfLongLine)
        held_.append(piece.substr(0, KeptOfLongLine - held_.size()));
    held_.resize(KeptOfLongLine);
    ++line_;
    if (onBad_)
        onBad_({line_, held_, true});
    held_.clear();
    held_.shrink_to_fit();
}

// Feed's steps. Those it takes for every line of the general way are
// inline, to stay in its loop.

// What follows a line's end (`bytes` begins with its CR or LF): an LF just
// after a CR is the same end, here or at the start of the next bytes.
inline std::string_view LineReader::PastEnd(std::string_view bytes)
{
    const bool cr = bytes.front() == '\r';
    bytes.remove_prefix(1);
    if (cr && bytes.empty())
        crEnded_ = true;
    else if (cr && bytes.front() == '\n')
        bytes.remove_prefix(1);
    return bytes;
}

// The rest of an overlong line, already told, is skipped to its end;
// nothing is left while it goes on. Once a read, so memchr: for an LF, then
// for a CR before it.
inline std::string_view LineReader::SkipDropped(std::string_view bytes)
{
    const void* lf = std::memchr(bytes.data(), '\n', bytes.size());
    const auto before = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data()) : bytes.size();
    const void* cr = std::memchr(bytes.data(), '\r', before);
    const char* const e = static_cast<const char*>(cr ? cr : lf);
    if (!e)
        return {};
    dropping_ = false;
    return PastEnd(bytes.substr(static_cast<std::size_t>(e - bytes.data())));
}

// The quick road: whole lines of plain numbers, up to the first that is not
// one; what is left for the general way. Called once a block while the lines
// are plain: its loop over them is where ReadPlainLine is to be inlined.
std::string_view LineReader::ReadPlainLines(std::string_view bytes, const char*& whole, Rows& out)
{
    const char* const stop = bytes.data() + bytes.size();
    if (!whole) {
        // Past the last line end: the last LF, or a CR after it.
        const void* lf = ::memrchr(bytes.data(), '\n', bytes.size());
        const char* const from = lf ? static_cast<const char*>(lf) + 1 : bytes.data();
        const void* cr = ::memrchr(from, '\r', static_cast<std::size_t>(stop - from));
        whole = cr ? static_cast<const char*>(cr) + 1 : from;
    }
    double values[PlainFieldsMost];
    const char* p = bytes.data();
    for (const char *start = p, *end = p; p < whole; start = p) {
        const std::size_t n = ReadPlainLine(p, end, values);
        if (n == 0)
            break;
        const bool cr = *end == '\r';
        // Blanks are unbounded: an overlong line is told on the general path.
        if (PastLimit(static_cast<std::size_t>(end - start), cr)) {
            p = start;
            break;
        }
        if (cr && p == stop)
            crEnded_ = true;
        else if (cr)
            p += *p == '\n';
        ++line_;
        badFields_.clear();
        xWasDate_ = false;
        Positional(values, n, {start, static_cast<std::size_t>(end - start)}, out);
    }
    bytes.remove_prefix(static_cast<std::size_t>(p - bytes.data()));
    return bytes;
}

// The next line the general way, or as much of it as came (held for the
// next bytes, or told once it passes MaxLine); what is left.
inline std::string_view LineReader::TakeLine(std::string_view bytes, LineEnds& ends, Rows& out)
{
    const char* const e = ends.In(bytes);
    const auto len = static_cast<std::size_t>(e - bytes.data());
    const bool nl = len < bytes.size();
    const bool cr = nl && *e == '\r';
    const std::string_view piece = bytes.substr(0, len);
    bytes = nl ? PastEnd(bytes.substr(len)) : bytes.substr(len);
    if (PastLimit(held_.size() + piece.size(), cr)) {
        Overlong(piece);
        dropping_ = !nl;
    } else if (!nl) {
        held_.append(piece); // unfinished: held for the next bytes
    } else if (!held_.empty()) {
        held_.append(piece);
        Line(held_, out);
        held_.clear();
    } else {
        Line(piece, out);
    }
    return bytes;
}

void LineReader::Feed(std::string_view bytes, Rows& out)
{
    Prepare(out);
    bytes = SkipMark(bytes);
    if (crEnded_ && !bytes.empty()) {
        crEnded_ = false;
        if (bytes.front() == '\n')
            bytes.remove_prefix(1); // a CR LF cut between reads
    }
    // Lines up to the last newline are whole, so the quick road never runs
    // off the end; found when first needed, as the rest of an overlong line
    // never needs it.
    const char* whole = nullptr;
    LineEnds ends;
    while (!bytes.empty()) {
        if (dropping_) {
            bytes = SkipDropped(bytes);
            continue;
        }
        if (held_.empty()) {
            bytes = ReadPlainLines(bytes, whole, out);
            if (bytes.empty())
                return;
        }
        bytes = TakeLine(bytes, ends, out);
    }
}

void LineReader::End(Rows& out)
{
    Prepare(out);
    if (markSeen_ < Mark.size())
        held_.append(Mark.substr(0, markSeen_));
    markSeen_ = Mark.size();
    if (!dropping_ && !held_.empty())
        Line(held_, out);
    held_.clear();
    held_.shrink_to_fit();
    dropping_ = false;
    crEnded_ = false;
}

void LineReader::Cut()
{
    if (!dropping_ && !held_.empty()) {
        ++line_;
        onBad_({line_, held_, false, BadReason::CutByReset});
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
    crEnded_ = false;
    line_ = 0;
    markSeen_ = 0;
    headerAllowed_ = true;
    headers_.clear();
    header_ = false;
    xMode_ = false;
    timeColumn_ = false;
    mapping_.clear();
}

} // namespace curve::source
