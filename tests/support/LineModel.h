#pragma once
// The input format read the slow, plain way: the whole text at once, a line
// at a time, into one table. Tests and the line fuzzer hold the line reader
// to it, however the bytes are cut and the rows handed over. Nothing here
// shares code with the reader.
#include "source/LineReader.h"
#include "source/Rows.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace curve::test {

struct Report {
    std::uint64_t line;
    std::size_t field; // 0 for the whole line
    source::BadReason reason;
    bool operator==(const Report&) const = default;
};

// Every row with one cell per curve known at the end (source::Absent where none),
// every row's X (NaN for a row counted rather than given), the curves' names.
struct Table {
    std::vector<std::string> names;
    std::vector<std::vector<double>> rows;
    std::vector<double> x;
    std::vector<Report> reports;
    bool time = false; // X was a date-time, or Unix seconds in a time column
};

namespace model {

inline bool Digit(char c) { return c >= '0' && c <= '9'; }

// [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?, then strtod's
// correctly rounded value, refused when it overflows.
inline bool Number(std::string_view s, double& out)
{
    std::size_t i = 0, digits = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    for (; i < s.size() && Digit(s[i]); ++i)
        ++digits;
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && Digit(s[i]); ++i)
            ++digits;
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        const std::size_t expStart = i;
        while (i < s.size() && Digit(s[i]))
            ++i;
        if (i == expStart)
            return false;
    }
    if (i != s.size())
        return false;
    out = std::strtod(std::string(s).c_str(), nullptr);
    return !std::isinf(out);
}

inline bool IsNumber(std::string_view s)
{
    double v;
    return Number(s, v);
}

// "nan" in any case, with or without a sign: a gap.
inline bool IsNan(std::string_view s)
{
    std::string t(s.substr(!s.empty() && (s[0] == '+' || s[0] == '-')));
    for (char& c : t)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t == "nan";
}

inline std::string Trim(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

inline std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    if (line.find_first_of(",;") != std::string::npos) {
        std::string field;
        for (char c : line) {
            if (c == ',' || c == ';') {
                fields.push_back(Trim(field));
                field.clear();
            } else {
                field += c;
            }
        }
        fields.push_back(Trim(field));
        return fields;
    }
    std::string field;
    for (char c : line + ' ') {
        if (c == ' ' || c == '\t') {
            if (!field.empty())
                fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    return fields;
}

// Fields of a line holding a double quote: a field all in double quotes
// (blanks around it aside, `""` in it a quote) may hold separators, and is
// only ever a name or a value (`quoted` says which were). The separators
// are commas or semicolons if one stands outside such fields, else blanks.
inline std::vector<std::string> QuotedFields(const std::string& line, std::vector<bool>& quoted)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    for (const bool commas : {true, false}) {
        const auto separator = [&](char c) { return commas ? c == ',' || c == ';' : blank(c); };
        std::vector<std::string> fields;
        quoted.clear();
        bool split = false;
        for (std::size_t i = 0;;) {
            while (commas && i < line.size() && blank(line[i]))
                ++i;
            std::string text;
            std::size_t j = i;
            bool closed = false;
            if (j < line.size() && line[j] == '"') {
                for (++j; j < line.size() && !closed; ++j) {
                    if (line[j] != '"')
                        text += line[j];
                    else if (j + 1 < line.size() && line[j + 1] == '"')
                        text += line[j++];
                    else
                        closed = true;
                }
                while (commas && j < line.size() && blank(line[j]))
                    ++j;
            }
            if (closed && (j == line.size() || separator(line[j]))) {
                fields.push_back(text);
                quoted.push_back(true);
                i = j;
            } else {
                j = i;
                while (j < line.size() && !separator(line[j]))
                    ++j;
                fields.push_back(commas ? Trim(line.substr(i, j - i)) : line.substr(i, j - i));
                quoted.push_back(false);
                i = j;
            }
            if (i >= line.size())
                break;
            split = true;
            for (++i; !commas && i < line.size() && blank(line[i]);)
                ++i;
        }
        if (split || !commas)
            return fields;
    }
    return {};
}

// name and value when `field` is labelled.
inline bool Labelled(const std::string& field, std::string& name, std::string& value)
{
    const auto at = std::min(field.find(':'), field.find('='));
    if (at == std::string::npos || Trim(field.substr(0, at)).empty())
        return false;
    name = Trim(field.substr(0, at));
    value = Trim(field.substr(at + 1));
    return true;
}

// An ISO 8601 date-time: its shape (each digit a '9', which nothing else can be) matched against the
// forms allowed, the calendar checked by hand, the seconds by the C
// library's timegm.
inline bool DateTime(const std::string& s, double& out)
{
    std::string shape;
    for (char c : s)
        shape += Digit(c) ? '9' : c;
    if (shape.size() < 10 || shape.compare(0, 10, "9999-99-99") != 0)
        return false;
    const auto n = [&](std::size_t at, std::size_t len) { return std::stoi(s.substr(at, len)); };
    int hour = 0, minute = 0, second = 0, zone = 0;
    double fraction = 0;
    if (shape.size() > 10) {
        if (std::string("Tt ").find(shape[10]) == std::string::npos || shape.compare(11, 5, "99:99") != 0 ||
            shape.size() < 16)
            return false;
        hour = n(11, 2);
        minute = n(14, 2);
        std::size_t at = 16;
        if (at < s.size() && s[at] == ':') {
            if (shape.compare(at + 1, 2, "99") != 0 || shape.size() < at + 3)
                return false;
            second = n(at + 1, 2);
            at += 3;
            if (at < s.size() && s[at] == '.') {
                std::size_t digits = 0;
                while (at + 1 + digits < s.size() && Digit(s[at + 1 + digits]))
                    ++digits;
                if (digits < 1 || digits > 9)
                    return false;
                fraction = static_cast<double>(std::stoll(s.substr(at + 1, digits))) /
                           std::pow(10.0, static_cast<double>(digits));
                at += 1 + digits;
            }
        }
        const std::string zoneShape = shape.substr(at);
        if (!zoneShape.empty() && zoneShape != "Z" && zoneShape != "z") {
            const std::string rest = zoneShape.substr(1);
            if ((zoneShape[0] != '+' && zoneShape[0] != '-') || (rest != "99" && rest != "99:99" && rest != "9999"))
                return false;
            const int h = n(at + 1, 2), m = rest.size() > 2 ? n(s.size() - 2, 2) : 0;
            if (h > 23 || m > 59)
                return false;
            zone = (zoneShape[0] == '-' ? -1 : 1) * (h * 3600 + m * 60);
        }
    }
    const int year = n(0, 4), month = n(5, 2), day = n(8, 2);
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > days[month - 1] || hour > 23 || minute > 59 || second > 59)
        return false;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Only the four-digit years in UTC, and no fraction rounding into 10000.
    const long long whole = static_cast<long long>(timegm(&tm)) - zone;
    if (whole < -62167219200LL || whole >= 253402300800LL)
        return false;
    out = std::min(static_cast<double>(whole) + fraction, std::nextafter(253402300800.0, 0.0));
    return true;
}

inline bool IsTimeName(const std::string& name) { return name == "time" || name == "t"; }

constexpr int X = -1;
constexpr int New = -2;

struct Cell {
    int target; // a curve, X or New
    std::string text;
    std::size_t field; // from 1
};

class Reader {
public:
    Table table;

    void File(std::string_view text)
    {
        headerAllowed_ = true;
        headers_.clear();
        header_ = false;
        xMode_ = false;
        timeColumn_ = false;
        columns_.clear();
        if (text.substr(0, 3) == "\xEF\xBB\xBF")
            text.remove_prefix(3); // a byte-order mark
        std::uint64_t number = 0;
        while (!text.empty()) {
            // A line ends at LF, CR or CR LF; a CR that ends it counts in its length.
            const auto nl = text.find_first_of("\r\n");
            const std::string_view line = text.substr(0, nl);
            const bool cr = nl != std::string_view::npos && text[nl] == '\r';
            text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
            if (cr && !text.empty() && text.front() == '\n')
                text.remove_prefix(1);
            ++number;
            if (line.size() + cr > source::LineReader::MaxLine)
                Bad(number, 0, source::BadReason::NotANumber);
            else
                Line(number, line);
        }
    }

private:
    void Bad(std::uint64_t line, std::size_t field, source::BadReason reason)
    {
        table.reports.push_back({line, field, reason});
    }

    int Named(const std::string& name)
    {
        for (std::size_t i = 0; i < table.names.size(); ++i)
            if (!name.empty() && table.names[i] == name)
                return static_cast<int>(i);
        table.names.push_back(name);
        return static_cast<int>(table.names.size() - 1);
    }

    void Line(std::uint64_t number, std::string_view raw)
    {
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#')
            return;
        std::vector<bool> quoted;
        const auto fields = line.find('"') == std::string::npos ? Fields(line) : QuotedFields(line, quoted);
        quoted.resize(fields.size(), false);
        std::string name, value;
        bool labels = false, bare = false;
        for (std::size_t k = 0; k < fields.size(); ++k)
            if (!fields[k].empty())
                (!quoted[k] && Labelled(fields[k], name, value) && !(timeColumn_ && Digit(fields[k][0])) ? labels
                                                                                                      : bare) = true;
        if (labels && bare)
            return Bad(number, 0, source::BadReason::Mixed);
        if (labels)
            return Labels(number, fields);
        // The X column is the first x, time or t out of quotes.
        std::size_t xAt = 0;
        while (xAt < fields.size() && !(!quoted[xAt] && (fields[xAt] == "x" || IsTimeName(fields[xAt]))))
            ++xAt;
        const bool names = std::none_of(fields.begin(), fields.end(), [](auto& f) { return f.empty(); }) &&
                           (xAt == 0 || std::none_of(fields.begin(), fields.end(),
                                                     [](auto& f) { return IsNumber(f) || IsNan(f); }));
        if (fields.size() >= 2 && names) {
            // Names before any row are the header, the last one winning;
            // after rows, one printed again is skipped, another is bad, and
            // without a header names are values unless the first is X's.
            if (headerAllowed_)
                return Header(number, line, fields, xAt, quoted);
            if (header_ || xAt == 0) {
                if (std::find(headers_.begin(), headers_.end(), fields) == headers_.end())
                    Bad(number, 0, source::BadReason::HeaderAfterValues);
                return;
            }
        }
        // The k-th field to the k-th column: the header's, or the k-th curve.
        std::vector<Cell> cells;
        for (std::size_t k = 0; k < fields.size(); ++k) {
            int target = New;
            if (header_ && k < columns_.size())
                target = columns_[k];
            else if (!header_ && k < table.names.size())
                target = static_cast<int>(k);
            cells.push_back({target, fields[k], k + 1});
        }
        if (Row(number, cells) && header_)
            for (std::size_t k = columns_.size(); k < fields.size(); ++k)
                columns_.push_back(static_cast<int>(table.names.size() - (fields.size() - k)));
    }

    void Header(std::uint64_t number, const std::string& line, const std::vector<std::string>& fields,
                std::size_t xAt, const std::vector<bool>& quoted)
    {
        const std::string xName = xAt < fields.size() ? fields[xAt] : "";
        std::set<std::string> curves;
        for (std::size_t k = 0; k < fields.size(); ++k)
            if (k != xAt && (!curves.insert(fields[k]).second || (!quoted[k] && fields[k] == xName)))
                return Bad(number, 0, source::BadReason::NameTwice);
        const bool saved = line == "x,y" || line == "time,y";
        std::size_t fresh = 0;
        for (std::size_t k = 0; k < fields.size(); ++k)
            fresh += k != xAt && (saved ? table.names.empty()
                                        : std::find(table.names.begin(), table.names.end(), fields[k]) ==
                                              table.names.end());
        if (table.names.size() + fresh > source::LineReader::MaxCurves)
            return Bad(number, 0, source::BadReason::TooManyCurves);
        headers_.push_back(fields);
        header_ = true;
        xMode_ = false;
        xName_ = xName;
        timeColumn_ = IsTimeName(xName);
        columns_.clear();
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (k == xAt) {
                xMode_ = true;
                columns_.push_back(X);
            } else if (saved) {
                columns_.push_back(table.names.empty() ? Named("") : 0);
            } else {
                columns_.push_back(Named(fields[k]));
            }
        }
    }

    void Labels(std::uint64_t number, const std::vector<std::string>& fields)
    {
        std::vector<Cell> cells;
        std::vector<std::string> pending; // names not known yet, in order of appearance
        std::set<std::string> seen;
        for (std::size_t k = 0; k < fields.size(); ++k) {
            std::string name, value;
            if (!Labelled(fields[k], name, value))
                continue;
            if (!seen.insert(name).second)
                return Bad(number, 0, source::BadReason::NameTwice);
            int target = New;
            if (xMode_ && name == xName_)
                target = X;
            for (std::size_t i = 0; i < table.names.size() && target == New; ++i)
                if (table.names[i] == name)
                    target = static_cast<int>(i);
            if (target == New)
                pending.push_back(name);
            cells.push_back({target, value, k + 1});
        }
        Row(number, cells, pending);
    }

    // Adds a row unless it is a bad line; cells' New targets become new curves, in order.
    bool Row(std::uint64_t number, std::vector<Cell> cells, const std::vector<std::string>& newNames = {})
    {
        double x = NAN;
        bool any = false; // a number or a `nan`
        bool xDate = false;
        std::vector<std::size_t> badFields;
        std::vector<double> values;
        for (const Cell& cell : cells) {
            double v = source::Absent;
            if (cell.target == X && timeColumn_ && DateTime(cell.text, v)) {
                xDate = true;
            } else if (!cell.text.empty() && !Number(cell.text, v)) {
                v = source::Gap;
                if (!IsNan(cell.text))
                    badFields.push_back(cell.field);
            }
            if (cell.target == X)
                x = v;
            else
                any = any || (!source::IsAbsent(v) && (!std::isnan(v) || IsNan(cell.text)));
            values.push_back(v);
        }
        if (!any || (xMode_ && std::isnan(x)))
            return Bad(number, 0, source::BadReason::NotANumber), false;
        if (xMode_ && x < lastX_)
            return Bad(number, 0, source::BadReason::XGoesBack), false;
        const auto made = std::count_if(cells.begin(), cells.end(), [](const Cell& c) { return c.target == New; });
        if (table.names.size() + static_cast<std::size_t>(made) > source::LineReader::MaxCurves)
            return Bad(number, 0, source::BadReason::TooManyCurves), false;
        if (xMode_)
            lastX_ = x;
        if (timeColumn_ && (xDate || (x >= 1e8 && x < 1e11)))
            table.time = true;
        std::size_t fresh = 0;
        for (Cell& cell : cells)
            if (cell.target == New) {
                table.names.push_back(fresh < newNames.size() ? newNames[fresh] : "");
                cell.target = static_cast<int>(table.names.size() - 1);
                ++fresh;
            }
        std::vector<double> row(table.names.size(), source::Absent);
        for (std::size_t k = 0; k < cells.size(); ++k)
            if (cells[k].target != X)
                row[static_cast<std::size_t>(cells[k].target)] = values[k];
        table.rows.push_back(row);
        table.x.push_back(xMode_ ? x : NAN);
        headerAllowed_ = false;
        for (std::size_t field : badFields)
            Bad(number, field, source::BadReason::NotANumber);
        return true;
    }

    bool headerAllowed_ = true; // no row yet
    std::vector<std::vector<std::string>> headers_; // each line taken as a header, as names
    bool header_ = false;
    bool xMode_ = false;
    bool timeColumn_ = false; // the X column is named time or t: date-times allowed
    std::string xName_;
    std::vector<int> columns_; // after a header: the curve (or X) of each field
    double lastX_ = -INFINITY;
};

} // namespace model

// The table the format gives for `files`, each read from its start (a restart between).
inline Table ModelTable(const std::vector<std::string_view>& files)
{
    model::Reader reader;
    for (auto text : files)
        reader.File(text);
    return reader.table;
}

// The same table from the blocks a reader handed over, each checked for the
// promised shape; `broken` says what was wrong with one.
inline Table Flatten(const std::vector<source::Rows>& blocks, std::string& broken)
{
    Table t;
    for (const auto& b : blocks) {
        t.time = t.time || b.time;
        t.names.insert(t.names.end(), b.names.begin(), b.names.end());
        if (b.columns.size() != t.names.size())
            broken = "a block's columns are not the curves known";
        for (const auto& c : b.columns)
            if (c.size() != b.Count())
                broken = "a block's columns differ in length";
        if (!b.x.empty() && b.x.size() != b.Count())
            broken = "a block's x is neither empty nor one per row";
        for (std::size_t i = 0; i < b.Count() && broken.empty(); ++i) {
            std::vector<double> row;
            for (const auto& c : b.columns)
                row.push_back(c[i]);
            t.rows.push_back(row);
            t.x.push_back(b.x.empty() ? NAN : b.x[i]);
        }
    }
    for (auto& row : t.rows)
        row.resize(t.names.size(), source::Absent);
    return t;
}

inline bool SameDoubles(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// What differs between two tables, bit for bit; empty when nothing does.
inline std::string Difference(const Table& want, Table got)
{
    auto rows = want.rows;
    for (auto& row : rows)
        row.resize(want.names.size(), source::Absent);
    for (auto& row : got.rows)
        row.resize(got.names.size(), source::Absent);
    if (got.names != want.names)
        return "the curves' names differ";
    if (got.rows.size() != rows.size())
        return "a different number of rows";
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!SameDoubles(got.rows[i], rows[i]))
            return "row " + std::to_string(i) + " differs";
    if (!SameDoubles(got.x, want.x))
        return "the rows' x differ";
    if (got.reports != want.reports)
        return "the reports differ";
    if (got.time != want.time)
        return got.time ? "X taken for a time" : "X not taken for a time";
    return {};
}

} // namespace curve::test
