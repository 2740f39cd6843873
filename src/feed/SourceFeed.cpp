#include "SourceFeed.h"

#include <algorithm>
#include <cmath>

namespace curve::feed {

SourceFeed::SourceFeed(vcl::TChartSeries& first, std::function<vcl::TChartSeries&(std::size_t)> make, std::size_t keep)
    : first_(first), make_(std::move(make)), keep_(keep)
{
}

void SourceFeed::Take(source::Rows&& rows)
{
    if (rows.Empty())
        return;
    if (running_)
        Apply(rows);
    else
        Hold(rows);
}

void SourceFeed::Toggle()
{
    if (running_)
        Stop();
    else
        Start();
}

std::size_t SourceFeed::Held() const
{
    std::size_t n = 0;
    for (const Stretch& s : held_)
        n += s.rows;
    return n;
}

std::uint64_t SourceFeed::Bytes() const
{
    std::uint64_t bytes = 0;
    for (const vcl::TChartSeries* c : curves_)
        bytes += c->Count() * (c->Logarithmic() ? 34 : 17) / 2; // a log axis keeps the logarithms too
    for (const auto& own : ownX_)
        bytes += own ? own->Count() * 8 : 0;
    if (x_)
        bytes += x_->Count() * 8;
    // Held values cost what they will on their curves.
    const std::uint64_t halfBytes = first_.Logarithmic() ? 34 : 17;
    for (const Stretch& s : held_) {
        for (std::size_t k = 0; k < s.columns.size(); ++k) {
            const HeldColumn& c = s.columns[k];
            bytes += c.Kept() * halfBytes / 2;
            if (c.sparse || (k < ownX_.size() && ownX_[k]))
                bytes += c.Kept() * 8;
        }
        if (s.givenX)
            bytes += (s.rows - FromRow(s)) * 8;
    }
    return bytes;
}

void SourceFeed::AddCurve()
{
    const std::size_t index = curves_.size();
    vcl::TChartSeries& curve = index == 0 ? first_ : make_(index);
    curves_.push_back(&curve);
    ownX_.emplace_back();
    Name(index, {});
    if (rows_ > 0)
        OwnX(index); // it had no value on the rows before
    else if (x_)
        curve.SetXColumn(x_);
}

// The curve's points stop lying on every row: its X, so far its rows', in a
// column of its own from now on.
void SourceFeed::OwnX(std::size_t k)
{
    vcl::TChartSeries& curve = *curves_[k];
    auto own = std::make_shared<vcl::XColumn>();
    own->StartAt(curve.First());
    for (std::size_t i = 0; i < curve.Count(); ++i)
        own->Append(RowX(curve.First() + i));
    curve.SetXColumn(own);
    ownX_[k] = std::move(own);
}

// Row `row`'s X, once AddX has taken its block.
double SourceFeed::RowX(std::size_t row) const
{
    return x_ ? (*x_)[row - x_->First()] : static_cast<double>(row);
}

void SourceFeed::Name(std::size_t index, const std::string& name)
{
    vcl::TChartSeries& curve = *curves_[index];
    curve.SetDataName(name);
    curve.SetTitle(name.empty() ? std::to_string(index + 1) : name);
}

// The block's columns are the curves the input knows, the named ones last;
// a curve may be here already (a typed value made the first).
void SourceFeed::Know(const source::Rows& rows)
{
    const std::size_t known = std::max(rows.columns.size(), rows.names.size());
    const std::size_t firstNamed = known - rows.names.size();
    while (curves_.size() < known)
        AddCurve();
    for (std::size_t t = 0; t < rows.names.size(); ++t)
        Name(firstNamed + t, rows.names[t]);
}

// X goes onto the shared column before any curve grows past it.
void SourceFeed::AddX(const source::Rows& rows)
{
    const std::size_t n = rows.Count();
    if (rows.x.empty()) {
        if (!x_)
            return;
        // Counted again after given X (a rewritten input without its column): onwards from the last.
        double last = x_->Count() ? (*x_)[x_->Count() - 1] : -1;
        for (std::size_t i = 0; i < n; ++i)
            x_->Append(++last);
        return;
    }
    if (!x_) {
        x_ = std::make_shared<vcl::XColumn>();
        const std::size_t from = FirstRow();
        x_->StartAt(from);
        for (std::size_t i = from; i < rows_; ++i)
            x_->Append(static_cast<double>(i));
        for (std::size_t k = 0; k < curves_.size(); ++k)
            if (!ownX_[k])
                curves_[k]->SetXColumn(x_);
    }
    x_->Append(rows.x.data(), n);
}

void SourceFeed::Apply(const source::Rows& rows)
{
    Know(rows);
    const std::size_t n = rows.Count();
    if (n == 0)
        return;
    AddX(rows);
    for (std::size_t k = 0; k < curves_.size(); ++k)
        AddColumn(k, k < rows.columns.size() ? &rows.columns[k] : nullptr, n);
    rows_ += n;
    Drop();
}

// Curve k's cells on the block's n rows; none when it has no column there.
void SourceFeed::AddColumn(std::size_t k, const std::vector<double>* column, std::size_t n)
{
    const auto absent = column ? static_cast<std::size_t>(std::count_if(column->begin(), column->end(), source::IsAbsent)) : n;
    if (!ownX_[k] && absent == 0) {
        curves_[k]->AddValues(column->data(), n);
        return;
    }
    if (!ownX_[k])
        OwnX(k);
    if (absent == n)
        return;
    // X first: a value whose X has not come yet is not drawn.
    present_.clear();
    for (std::size_t i = 0; i < n; ++i) {
        if (source::IsAbsent((*column)[i]))
            continue;
        ownX_[k]->Append(RowX(rows_ + i));
        present_.push_back((*column)[i]);
    }
    curves_[k]->AddValues(present_.data(), present_.size());
}

// The newest keep_ points of each curve: those on every row all drop the
// same chunks, the shared X last, never ahead of a curve reading it; one
// with its own X drops by its own count.
void SourceFeed::Drop()
{
    if (keep_ == 0)
        return;
    for (std::size_t k = 0; k < curves_.size(); ++k) {
        vcl::TChartSeries& c = *curves_[k];
        if (!ownX_[k]) {
            if (rows_ > keep_)
                c.DropBefore(rows_ - keep_);
            continue;
        }
        const std::size_t end = c.First() + c.Count();
        if (c.Count() <= keep_)
            continue;
        c.DropBefore(end - keep_);
        ownX_[k]->DropBefore(end - keep_);
    }
    if (x_ && rows_ > keep_)
        x_->DropBefore(rows_ - keep_);
}

std::size_t SourceFeed::FirstRow() const
{
    return keep_ != 0 && rows_ > keep_ ? rows_ - keep_ : 0;
}

void SourceFeed::HeldColumn::MakeSparse()
{
    rows.Skip(first, 0);
    for (std::size_t i = first; i < values.Size(); ++i)
        rows.Push(static_cast<double>(i));
    sparse = true;
}

std::size_t SourceFeed::Stretch::From() const
{
    std::size_t from = rows;
    for (const HeldColumn& c : columns)
        if (c.Kept() > 0)
            from = std::min(from, c.RowOf(c.first));
    return from;
}

void SourceFeed::Hold(const source::Rows& rows)
{
    const bool givenX = !rows.x.empty();
    if (held_.empty() || held_.back().givenX != givenX) {
        held_.emplace_back();
        held_.back().givenX = givenX;
    }
    Stretch& s = held_.back();
    const std::size_t n = rows.Count();
    for (const std::string& name : rows.names)
        s.names.push_back(name);
    // A column this stretch had not seen misses the rows before.
    while (s.columns.size() < rows.columns.size())
        s.columns.emplace_back().sparse = s.rows > 0;
    for (std::size_t k = 0; k < s.columns.size(); ++k) {
        HeldColumn& c = s.columns[k];
        const std::vector<double>* column = k < rows.columns.size() ? &rows.columns[k] : nullptr;
        if (!c.sparse && (!column || std::any_of(column->begin(), column->end(), source::IsAbsent)))
            c.MakeSparse();
        if (!c.sparse) {
            c.values.Append(column->data(), n);
            continue;
        }
        for (std::size_t i = 0; column && i < n; ++i) {
            if (source::IsAbsent((*column)[i]))
                continue;
            c.values.Push((*column)[i]);
            c.rows.Push(static_cast<double>(s.rows + i));
        }
    }
    if (givenX)
        s.x.Append(rows.x.data(), n);
    s.rows += n;
    Trim();
}

// Each curve's newest keep_ values held, the newest stretch first; the X of
// rows no value is kept on goes too.
void SourceFeed::Trim()
{
    if (keep_ == 0)
        return;
    std::size_t columns = 0;
    for (const Stretch& s : held_)
        columns = std::max(columns, s.columns.size());
    for (std::size_t k = 0; k < columns; ++k) {
        std::size_t room = keep_;
        for (auto s = held_.rbegin(); s != held_.rend(); ++s) {
            if (k >= s->columns.size())
                continue;
            HeldColumn& c = s->columns[k];
            const std::size_t kept = c.Kept();
            if (kept > room) {
                c.first += kept - room;
                c.values.DropFront(c.first);
                if (c.sparse)
                    c.rows.DropFront(c.first);
            }
            room -= std::min(kept, room);
        }
    }
    for (Stretch& s : held_)
        if (const std::size_t from = s.From(); s.givenX && from > 0)
            s.x.DropFront(from - 1); // the X before the first row kept: rows counted after go on from it
}

// The stretch's first n rows, none of whose values is kept: a curve with a
// value on each of them would keep none of its points from before them
// (keep_ newer came), any other misses its value there.
void SourceFeed::PassOver(const Stretch& s, std::size_t n)
{
    if (n == 0)
        return;
    std::vector<std::size_t> emptied;
    for (std::size_t k = 0; k < curves_.size(); ++k) {
        if (ownX_[k])
            continue;
        if (k < s.columns.size() && !s.columns[k].sparse) {
            curves_[k]->Clear();
            emptied.push_back(k);
        } else {
            OwnX(k);
        }
    }
    rows_ += n;
    if (x_ || s.givenX) {
        // The last row passed over keeps its X: rows counted after go on from it.
        const double last = s.givenX ? s.x[n - 1]
                                     : (x_->Count() ? (*x_)[x_->Count() - 1] : -1) + static_cast<double>(n);
        auto x = std::make_shared<vcl::XColumn>();
        x->StartAt(rows_ - 1);
        x->Append(last);
        x_ = std::move(x);
    }
    for (std::size_t k : emptied) {
        curves_[k]->StartAt(rows_);
        if (x_)
            curves_[k]->SetXColumn(x_);
    }
}

void SourceFeed::Start()
{
    running_ = true;
    // Stretch by stretch, in blocks of about a window's slice: the same path as running.
    constexpr std::size_t SliceValues = std::size_t{1} << 17;
    for (Stretch& s : held_) {
        source::Rows rows;
        rows.names = std::move(s.names);
        rows.columns.resize(s.columns.size());
        Know(rows);
        rows.names.clear();
        const std::size_t from = FromRow(s);
        PassOver(s, from);
        const std::size_t block = std::max<std::size_t>(1, SliceValues / std::max<std::size_t>(1, s.columns.size()));
        std::vector<std::size_t> next; // each sparse column's next value
        for (const HeldColumn& c : s.columns)
            next.push_back(c.first);
        for (std::size_t at = from; at < s.rows; at += block) {
            const std::size_t n = std::min(block, s.rows - at);
            rows.columns.assign(s.columns.size(), std::vector<double>(n, source::Absent));
            for (std::size_t k = 0; k < s.columns.size(); ++k) {
                const HeldColumn& c = s.columns[k];
                std::vector<double>& out = rows.columns[k];
                if (!c.sparse) {
                    // Values not kept had newer ones enough: a gap there drops as they would.
                    for (std::size_t i = 0; i < n; ++i)
                        out[i] = at + i < c.first ? source::Gap : c.values[at + i];
                    continue;
                }
                for (; next[k] < c.values.Size() && c.RowOf(next[k]) < at + n; ++next[k])
                    out[c.RowOf(next[k]) - at] = c.values[next[k]];
            }
            rows.x.clear();
            if (s.givenX)
                for (std::size_t i = 0; i < n; ++i)
                    rows.x.push_back(s.x[at + i]);
            Apply(rows);
        }
    }
    held_.clear();
}

void SourceFeed::Enter(double value)
{
    source::Rows row;
    row.columns.assign(std::max<std::size_t>(curves_.size(), 1), {source::Absent});
    row.columns[0][0] = value;
    if (x_)
        row.x.push_back(x_->Count() ? (*x_)[x_->Count() - 1] : 0);
    Apply(row);
}

std::string BytesText(std::uint64_t bytes)
{
    static constexpr const char* Units[] = {"KiB", "MiB", "GiB", "TiB"};
    int unit = -1;
    while (unit + 1 < 4 && bytes > 0 && bytes % 1024 == 0) {
        bytes /= 1024;
        ++unit;
    }
    if (unit >= 0)
        return std::to_string(bytes) + " " + Units[unit];
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

} // namespace curve::feed
