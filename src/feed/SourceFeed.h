#pragma once
// The feed when the values come from a source instead of the samples. Each
// column of the input is a curve: the window's own series is the first, the
// others are made as their columns appear. Running, each block of rows
// becomes the next points at once; stopped, the curves stay as they are and
// the rows are held, to be added in order when started again. Told to keep
// N points, the curves and their X drop their oldest as new ones come, and
// what is held keeps only each curve's newest N.
//
// A curve with a value (or a gap) on every row takes its X from the row: its
// index, or the X column all such curves share. Once a row has no value for
// it (another topic's, a label left out, a curve begun later), it has points
// on some rows only and an X column of its own, 8 bytes more a point.
#include "platform/series/ChunkedArray.h"
#include "platform/series/Series.h"
#include "platform/series/XColumn.h"
#include "source/Rows.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace curve::feed {

class SourceFeed {
public:
    // `first` takes the first column; `make` makes the series for each further
    // one, given its index, on the same chart.
    // `keep`: at least the newest that many points of each curve are kept,
    // at most a storage chunk more; 0 keeps all.
    SourceFeed(vcl::TChartSeries& first, std::function<vcl::TChartSeries&(std::size_t index)> make,
               std::size_t keep = 0);

    void Take(source::Rows&& rows);
    void Toggle();
    void Stop() { running_ = false; }
    void Start();
    // A typed value: the first curve's next point, the others without one there.
    // With X from the input, it takes the last X: the rows still to come may
    // carry any X from there on.
    void Enter(double value);

    bool Running() const { return running_; }
    std::size_t Held() const; // rows
    // Rows put on the curves so far, dropped ones included: every curve's, a
    // row that gives a value to any of them counts.
    std::size_t RowsTaken() const { return rows_; }
    // What the points take, held ones included: at most 8.5 bytes a value
    // on a curve (17 while it keeps logarithms for a logarithmic axis), 8 a
    // shared or own X; a held value counts as it will on its curve.
    std::uint64_t Bytes() const;
    std::size_t Curves() const { return curves_.size(); }
    vcl::TChartSeries& Curve(std::size_t index) const { return *curves_.at(index); }

private:
    // Rows held while stopped, kept as running keeps them: a curve's values,
    // 8 bytes each in 64 KiB chunks however small the blocks came, and once
    // it misses a row the row of each value, 8 bytes more; a new stretch
    // wherever X changes between counted and given. Told to keep N points,
    // each curve holds only its newest N values across the stretches.
    using Column = vcl::ChunkedArray<double, 13>;
    struct HeldColumn {
        Column values;
        Column rows; // the stretch's row of each value, once sparse
        bool sparse = false; // else value i is on the stretch's row i
        std::size_t first = 0; // the oldest value kept
        std::size_t Kept() const { return values.Size() - first; }
        std::size_t RowOf(std::size_t i) const { return sparse ? static_cast<std::size_t>(rows[i]) : i; }
        void MakeSparse();
    };
    struct Stretch {
        bool givenX = false;
        Column x; // the rows' X, from FromRow() on
        std::vector<HeldColumn> columns;
        std::vector<std::string> names; // the curves made known here: the last columns
        std::size_t rows = 0;
        std::size_t From() const; // the first row a value is kept on
    };
    // The first of a stretch's rows still to be put on the curves: with
    // --keep, those before any value kept are passed over.
    std::size_t FromRow(const Stretch& s) const { return keep_ != 0 ? s.From() : 0; }
    void Trim();
    void PassOver(const Stretch& s, std::size_t n);
    void Apply(const source::Rows& rows);
    void Hold(const source::Rows& rows);
    void Know(const source::Rows& rows);
    void AddCurve();
    void Name(std::size_t index, const std::string& name);
    void AddX(const source::Rows& rows);
    void AddColumn(std::size_t k, const std::vector<double>* column, std::size_t n);
    void OwnX(std::size_t k);
    double RowX(std::size_t row) const;
    void Drop();
    std::size_t FirstRow() const; // the first row kept, what was dropped before it

    vcl::TChartSeries& first_;
    std::function<vcl::TChartSeries&(std::size_t)> make_;
    std::vector<vcl::TChartSeries*> curves_;
    // Per curve: null while it has a point on every row, else its own X.
    std::vector<std::shared_ptr<vcl::XColumn>> ownX_;
    std::vector<double> present_; // scratch: a column's values without its absent cells
    std::shared_ptr<vcl::XColumn> x_; // made once the input gives X
    std::size_t rows_ = 0;            // rows on the curves, dropped ones included
    std::size_t keep_ = 0;
    bool running_ = true;
    std::vector<Stretch> held_;
};

// A size as a user gave it, exactly: in the largest of TiB, GiB, MiB and KiB
// that it is a whole number of, else in bytes ("64 MiB", "1536 KiB", "1 byte").
std::string BytesText(std::uint64_t bytes);

} // namespace curve::feed
