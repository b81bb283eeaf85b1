// Fuzz target: module matrices of every size through codeword placement, block correction and
// interpretation. Input: byte 0 picks the shape of the rest (low two bits):
//   0  table size (byte 1), flags (byte 2), module bits row by row;
//   1  any size: width (byte 1), height (byte 2), flags (byte 3), module bits;
//   2  table size (byte 1), flags (byte 2), flip count n (byte 3, at most 15), n (x, y) module
//      flips, then data codewords; the symbol is built with its check codewords so that
//      interpretation is reached.
// Flags: bit 0 grading, bit 1 inspection area present, bit 2 continuous grading, bit 3 DPM.
#include "../tests/codeword_symbol.h"

#include "core/dmx_status.h"
#include "decode/data_interpretation.h"
#include "decode/ecc_blocks.h"
#include "decode/module_matrix.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

using namespace hbx::dmx;

namespace {

// A whole-grid area with bounds checks: any access outside it is a fault of the code under test.
class GridArea : public AreaModules {
public:
    GridArea(int width, int height, GradingModes modes, std::span<const uint8_t> seed)
        : width_(width), height_(height), modes_(modes), cells_(static_cast<size_t>(width * height))
    {
        for (size_t i = 0; i < cells_.size(); ++i) {
            const uint8_t b = seed.empty() ? 0 : seed[i % seed.size()];
            cells_[i].measured = (b & 1) ? 0 : (b & 2) ? -1 : 127;
            cells_[i].grade = (b >> 2) % 5;
        }
    }
    Result<int8_t> measuredState(int c, int r) override { return cell(c, r).measured; }
    int8_t nominalState(int c, int r) override { return cell(c, r).nominal; }
    void setNominalState(int c, int r, int8_t s) override
    {
        if (s != 0 && s != -1 && s != 127)
            std::abort();
        cell(c, r).nominal = s;
    }
    Result<double> modulationGrade(int c, int r) override { return cell(c, r).grade; }
    Result<double> reflectanceMarginGrade(int c, int r) override { return cell(c, r).grade; }
    void addFlags(int c, int r, uint32_t bits) override { cell(c, r).flags |= bits; }
    GradingModes gradingModes() const override { return modes_; }
    uint32_t flags(int c, int r) override { return cell(c, r).flags; }
    Result<double> modulation(int c, int r) override { return cell(c, r).grade / 8.0; }
    Result<double> gridDeviation(int c, int r, double size) override { return cell(c, r).grade / size; }
    Result<double> gridNonUniformityGrade(int c, int r, double) override { return cell(c, r).grade; }
    Result<double> meanModuleSize() override { return 4.0; }

private:
    struct Cell {
        int8_t measured = 127, nominal = 127;
        double grade = 4;
        uint32_t flags = 0;
    };
    Cell& cell(int c, int r)
    {
        if (c < 0 || r < 0 || c >= width_ || r >= height_)
            std::abort();
        return cells_[static_cast<size_t>(r * width_ + c)];
    }
    int width_, height_;
    GradingModes modes_;
    std::vector<Cell> cells_;
};

GradingModes modesOf(uint8_t flags)
{
    GradingModes m;
    m.continuous = flags & 4;
    m.isDpm = flags & 8;
    m.dpmVariant = (flags & 24) == 24;
    return m;
}

void fill(Matrix& m, std::span<const uint8_t> bits)
{
    size_t bit = 0;
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x, ++bit) {
            const bool dark = bit / 8 < bits.size() && ((bits[bit / 8] >> (bit % 8)) & 1);
            m.at(x, y) = {static_cast<uint8_t>(dark ? 0 : 255), static_cast<double>(x), static_cast<double>(y)};
        }
    m.setGridSampled(true);
}

void run(Matrix& m, uint8_t flags, std::span<const uint8_t> areaSeed)
{
    GridArea area(m.width(), m.height(), modesOf(flags), areaSeed);
    const bool grading = flags & 1;
    if (const Status status = decodeMappingMatrix(m, (flags & 2) ? &area : nullptr, grading); status != StatusOk) {
        if (status != StatusNotAvailable && status != StatusBadCodewords && status != StatusBlockUncorrectable &&
            status != StatusInvalid)
            std::abort();
        return;
    }
    // A decoded symbol has a message whose bytes its segments hold in order.
    if (m.message().empty() || !m.isDecoded())
        std::abort();
    std::vector<uint8_t> joined;
    for (const EncodationSegment& s : m.encodationSegments())
        if (s.mode != ModeEci)
            joined.insert(joined.end(), s.bytes.begin(), s.bytes.end());
    if (joined != m.message())
        std::abort();
    if (m.subSymbology() < 1 || m.subSymbology() > 12)
        std::abort();
    // A decoded symbol has its grades and its codeword list.
    if (grading) {
        const Result<std::pair<double, double>> uec = m.unusedErrorCorrection(modesOf(flags));
        if (!uec.ok())
            std::abort();
        const auto [value, grade] = *uec;
        if (value < 0.0 || value > 1.0 || grade < 0.0 || grade > 4.0)
            std::abort();
    }
    if (!m.codewordList(m.width()).ok())
        std::abort();
    if (flags & 2) {
        const Result<double> worst = m.worstModulation(area);
        const Result<std::pair<double, double>> gnu = m.gridNonUniformity(area);
        if (!worst.ok() || !gnu.ok())
            std::abort();
        const auto [value, grade] = *gnu;
        if (*worst < 0.0 || *worst > 1.0 || value < 0.0 || grade < 0.0 || grade > 4.0)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const auto sizes = symbolSizes();
    const std::span<const uint8_t> in(data, size);
    Matrix m;
    switch (data[0] & 3) {
    case 0: {
        const SymbolSize& s = sizes[data[1] % sizes.size()];
        if (m.resize(s.mappingCols, s.mappingRows) != StatusOk)
            std::abort();
        fill(m, in.subspan(3));
        run(m, data[2], in.subspan(3));
        break;
    }
    case 1: {
        if (m.resize(data[1] % Matrix::kMaxSide + 1, data[2] % Matrix::kMaxSide + 1) != StatusOk)
            std::abort();
        fill(m, in.subspan(4));
        run(m, data[3], in.subspan(4));
        break;
    }
    default: {
        const SymbolSize& s = sizes[data[1] % sizes.size()];
        const size_t flips = data[3] & 15;
        if (size < 4 + 2 * flips)
            return 0;
        std::span<const uint8_t> codewords = in.subspan(4 + 2 * flips);
        const size_t capacity = static_cast<size_t>(s.dataPerBlock * s.blocks - (s.symbolRows == 144 ? 2 : 0));
        if (codewords.size() > capacity)
            codewords = codewords.first(capacity);
        m = hbx::dmx::test::matrixFromDataCodewords(s, std::vector<uint8_t>(codewords.begin(), codewords.end()));
        for (size_t i = 0; i < flips; ++i) {
            MatrixModule& mod = m.at(data[4 + 2 * i] % m.width(), data[5 + 2 * i] % m.height());
            mod.value = mod.value == 0 ? 255 : 0;
        }
        run(m, data[2], codewords);
        break;
    }
    }
    return 0;
}
