// The line reader against the plain model of the format (tests/support/
// LineModel.h): any bytes, cut into chunks anywhere, handed over in blocks
// and read again from the start now and then, give exactly the rows, names
// and reports (line, field, why) the model finds reading each whole input at
// once. Nothing else may come out, and nothing may crash.
#include "LineModel.h"
#include "source/LineReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& what, std::string_view text)
{
    std::fprintf(stderr, "%s for input of %zu bytes\n", what.c_str(), text.size());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace curve;
    if (size == 0)
        return 0;
    // The first byte says how the rest is cut into chunks, whether a block
    // is handed over after each, and whether the input restarts halfway.
    const unsigned cut = data[0] % 17 + 1;
    const bool handEach = data[0] & 0x40;
    const bool restart = data[0] & 0x80;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string_view> files{text};
    if (restart)
        files = {text.substr(0, text.size() / 2), text.substr(text.size() / 2)};

    const test::Table want = test::ModelTable(files);

    std::vector<source::Rows> blocks;
    std::vector<test::Report> reports;
    source::LineReader reader([&](const source::BadLine& b) { reports.push_back({b.number, b.field, b.reason}); });
    source::Rows block;
    const auto hand = [&] {
        blocks.push_back(std::move(block));
        block = {};
    };
    for (std::size_t f = 0; f < files.size(); ++f) {
        if (f > 0)
            reader.Restart();
        const std::string_view file = files[f];
        std::size_t at = 0, step = cut;
        while (at < file.size()) {
            const std::size_t n = std::min(step, file.size() - at);
            reader.Feed(file.substr(at, n), block);
            if (handEach)
                hand();
            at += n;
            step = step * 3 % 23 + 1; // uneven pieces, some of one byte
        }
        reader.End(block);
        hand(); // a restart starts a block, as the reading thread does
    }

    std::string broken;
    test::Table got = test::Flatten(blocks, broken);
    if (!broken.empty())
        Fail(broken, text);
    got.reports = reports;
    const std::string difference = test::Difference(want, got);
    if (!difference.empty())
        Fail(difference, text);
    return 0;
}
