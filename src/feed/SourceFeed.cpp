#include "SourceFeed.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace curve::feed {

namespace {
constexpr double Missing = std::numeric_limits<double>::quiet_NaN();

void AddMissing(vcl::TChartSeries& curve, std::size_t n)
{
    const std::vector<double> gap(std::min<std::size_t>(n, 1 << 16), Missing);
    for (std::size_t done = 0; done < n;) {
        const std::size_t run = std::min(gap.size(), n - done);
        curve.AddValues(gap.data(), run);
        done += run;
    }
}
} // namespace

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
        bytes += c->Count() * 17 / 2;
    if (x_)
        bytes += x_->Count() * 8;
    for (const Stretch& s : held_)
        bytes += s.rows * (s.columns.size() + (s.givenX ? 1 : 0)) * 8;
    return bytes;
}

void SourceFeed::AddCurve()
{
    const std::size_t index = curves_.size();
    vcl::TChartSeries& curve = index == 0 ? first_ : make_(index);
    curves_.push_back(&curve);
    Name(index, {});
    // It had no value on the rows before, those dropped left out.
    const std::size_t from = FirstRow();
    curve.StartAt(from);
    if (x_)
        curve.SetXColumn(x_);
    AddMissing(curve, rows_ - from);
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
        for (vcl::TChartSeries* c : curves_)
            c->SetXColumn(x_);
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
    for (std::size_t k = 0; k < curves_.size(); ++k) {
        if (k < rows.columns.size())
            curves_[k]->AddValues(rows.columns[k].data(), n);
        else
            AddMissing(*curves_[k], n);
    }
    rows_ += n;
    Drop();
}

// Every curve has a value a row, so all drop the same chunks; the shared X
// goes last, never ahead of a curve reading it.
void SourceFeed::Drop()
{
    if (keep_ == 0 || rows_ <= keep_)
        return;
    for (vcl::TChartSeries* c : curves_)
        c->DropBefore(rows_ - keep_);
    if (x_)
        x_->DropBefore(curves_.empty() ? rows_ - keep_ : FirstRow());
}

std::size_t SourceFeed::FirstRow() const
{
    if (!curves_.empty())
        return curves_.front()->First();
    return x_ ? x_->First() : 0;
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
    // Columns this stretch had not seen: made known in the rows held, or before it.
    while (s.columns.size() < rows.columns.size()) {
        s.columns.emplace_back();
        for (std::size_t i = 0; i < s.rows; ++i)
            s.columns.back().Push(Missing);
    }
    for (std::size_t k = 0; k < s.columns.size(); ++k) {
        if (k < rows.columns.size())
            s.columns[k].Append(rows.columns[k].data(), n);
        else
            for (std::size_t i = 0; i < n; ++i)
                s.columns[k].Push(Missing);
    }
    if (givenX)
        s.x.Append(rows.x.data(), n);
    s.rows += n;
}

void SourceFeed::Start()
{
    running_ = true;
    // Stretch by stretch, in blocks: the same path as running.
    constexpr std::size_t Block = 1 << 13;
    for (Stretch& s : held_) {
        source::Rows rows;
        rows.names = std::move(s.names);
        for (std::size_t at = 0; at < s.rows || at == 0; at += Block) {
            const std::size_t n = std::min(Block, s.rows - at);
            rows.columns.assign(s.columns.size(), std::vector<double>(n));
            for (std::size_t k = 0; k < s.columns.size(); ++k)
                for (std::size_t i = 0; i < n; ++i)
                    rows.columns[k][i] = s.columns[k][at + i];
            rows.x.clear();
            if (s.givenX)
                for (std::size_t i = 0; i < n; ++i)
                    rows.x.push_back(s.x[at + i]);
            Apply(rows);
            rows.names.clear();
        }
    }
    held_.clear();
}

void SourceFeed::Enter(double value)
{
    source::Rows row;
    row.columns.assign(std::max<std::size_t>(curves_.size(), 1), {Missing});
    row.columns[0][0] = value;
    if (x_)
        row.x.push_back(x_->Count() ? (*x_)[x_->Count() - 1] : 0);
    Apply(row);
}

} // namespace curve::feed
