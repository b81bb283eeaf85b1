#include "decode/module_matrix.h"

#include "core/dmx_status.h"
#include "decode/placement.h"

#include <hbx/grading/iso15415.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace hbx::dmx {

void Matrix::reset()
{
    rows_.clear();
    raw_.clear();
    corrected_.clear();
    blocks_.clear();
    width_ = height_ = 0;
    gridSampled_ = blocksCounted_ = false;
    dataPerBlock_ = 0;
    ecPerBlock_ = 0;
    detectionReserve_ = 0;
    blockCount_ = 1;
    is144_ = codewordsRead_ = correctionFinished_ = blocksAttempted_ = decoded_ = dmre_ = false;
    dataCodewordCount_ = 0;
    unusedEcValue_ = -2.0;
    unusedEcGrade_ = -1.0;
    lowestBlockModulation_ = -1.0;
    lowestBlockReflectanceMargin_ = -1.0;
    worstModulation_ = -2.0;
    gridNonUniformityValue_ = -2.0;
    gridNonUniformityGrade_ = -1.0;
    totalCorrectedCodewords_ = totalCorrectedModules_ = 0;
}

Status Matrix::resize(int width, int height)
{
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return StatusInvalid;
    width_ = width;
    height_ = height;
    rows_.assign(static_cast<size_t>(height), std::vector<MatrixModule>(static_cast<size_t>(width)));
    return StatusOk;
}

MatrixModule& Matrix::at(int x, int y)
{
    if (!contains(x, y))
        throw std::out_of_range("matrix position outside the matrix");
    return rows_[static_cast<size_t>(y)][static_cast<size_t>(x)];
}

MatrixModule Matrix::module(int x, int y) const
{
    if (!contains(x, y))
        throw std::out_of_range("matrix position outside the matrix");
    return rows_[static_cast<size_t>(y)][static_cast<size_t>(x)];
}

Status Matrix::countBlocks()
{
    if (!gridSampled_)
        return StatusNotAvailable;
    // ISO/IEC 16022 Table 7: only the square sizes from 52x52 on are interleaved.
    blockCount_ = 1;
    if (width_ == height_)
        if (const SymbolSize* s = sizeForMapping(height_, width_))
            blockCount_ = static_cast<uint8_t>(s->blocks);
    blocksCounted_ = true;
    return StatusOk;
}

Status Matrix::readCodewords(bool grading)
{
    raw_.clear();
    std::vector<CodewordModules> layout;
    try {
        layout = placeCodewords(height_, width_);
    } catch (const std::out_of_range&) {
        return StatusNotAvailable; // no codeword placement for this size
    }
    raw_.reserve(layout.size());
    for (const CodewordModules& bits : layout) {
        MatrixCodeword cw;
        cw.grading = grading;
        unsigned value = 0;
        for (size_t i = 0; i < bits.size(); ++i) {
            // The standard numbers rows from the top; the matrix keeps the bottom row first.
            const MatrixModule& m = at(bits[i].col, height_ - 1 - bits[i].row);
            value = (value << 1) | (m.value == 0 ? 1u : 0u);
            cw.positions[i] = {m.x, m.y};
        }
        cw.value = static_cast<uint8_t>(value);
        raw_.push_back(cw);
    }
    codewordsRead_ = true;
    return lookupSize();
}

Status Matrix::lookupSize()
{
    if (!codewordsRead_)
        return StatusNotAvailable;
    const SymbolSize* s = sizeForMapping(height_, width_);
    if (!s)
        return StatusNotAvailable;
    dataPerBlock_ = static_cast<unsigned>(s->dataPerBlock);
    ecPerBlock_ = s->ecPerBlock;
    dmre_ = s->dmre;
    // Two codewords of the smallest sizes only detect errors (ISO/IEC 15415 unused error correction).
    const bool small = (width_ == height_ && (width_ == 8 || width_ == 10)) ||
                       (height_ == 6 && (width_ == 16 || width_ == 28));
    detectionReserve_ = small ? 1 : 0;
    const size_t expected = static_cast<size_t>(dataPerBlock_ + static_cast<unsigned>(ecPerBlock_)) * blockCount_;
    const bool square132 = width_ == 132 && height_ == 132;
    if (raw_.size() == expected) {
        dataCodewordCount_ = dataPerBlock_ * blockCount_;
    } else if (!(square132 && raw_.size() + 2 == expected)) {
        return StatusNotAvailable;
    }
    if (square132) {
        // 144x144: the last two of the ten blocks carry 155 data codewords, not 156.
        is144_ = true;
        dataCodewordCount_ = dataPerBlock_ * blockCount_ - 2;
    }
    return StatusOk;
}

Result<unsigned> Matrix::dataPerBlock() const
{
    if (!codewordsRead_)
        return StatusNotAvailable;
    return dataPerBlock_;
}

Result<int> Matrix::ecPerBlock() const
{
    if (!codewordsRead_)
        return StatusNotAvailable;
    return ecPerBlock_;
}

Status Matrix::deinterleave(std::vector<std::vector<MatrixCodeword>>& blocks, size_t first, size_t count,
                            bool short144) const
{
    // ISO/IEC 16022 5.8.2: codeword i of the symbol belongs to block i mod blocks. Counting from
    // the symbol's first codeword, not the stretch's, matters only for 144x144: its 1558 data
    // codewords end two blocks short, so its first error-correction codeword belongs to block 9.
    const size_t n = blocks.size();
    if (first + count > raw_.size() || (count % n != 0 && !short144))
        return StatusNotAvailable;
    for (size_t i = first; i < first + count; ++i)
        blocks[i % n].push_back(raw_[i]);
    return StatusOk;
}

Status Matrix::reinterleave(const std::vector<std::vector<MatrixCodeword>>& blocks, std::vector<size_t>& cursors,
                            size_t first, size_t count, bool short144)
{
    const size_t n = blocks.size();
    if (count % n != 0 && !short144)
        return StatusNotAvailable;
    for (size_t i = first; i < first + count; ++i) {
        const size_t b = i % n;
        if (cursors[b] >= blocks[b].size())
            return StatusNotAvailable;
        corrected_.push_back(blocks[b][cursors[b]++]);
    }
    return StatusOk;
}

Status Matrix::correctErrors(AreaModules* area, bool grading)
{
    if (!codewordsRead_)
        return StatusNotAvailable;
    const GradingModes modes = area ? area->gradingModes() : GradingModes{};
    if (grading)
        unusedEcValue_ = 1.0;
    blocks_.clear();
    corrected_.clear();

    const size_t n = blockCount_;
    const size_t ecCount = n * static_cast<size_t>(ecPerBlock_);
    std::vector<std::vector<MatrixCodeword>> words(n);
    Status split = StatusNotAvailable;
    if (n != 0 && dataCodewordCount_ + ecCount == raw_.size()) {
        split = deinterleave(words, 0, dataCodewordCount_, is144_);
        if (split == StatusOk)
            split = deinterleave(words, dataCodewordCount_, ecCount, false);
    }
    if (split != StatusOk) {
        unusedEcValue_ = -2.0;
        return split;
    }

    // One block: its correction and, when grading, its grades; the status of the first failing step.
    const auto correctBlock = [&](DMXReedSolomonBlock& block, std::vector<MatrixCodeword>& blockWords,
                                  bool gradeBlock) -> Status {
        DMX_TRY(block.setUp(blockWords, blockWords, ecPerBlock_, area));
        int modules = 0;
        DMX_ASSIGN(const int c, block.correct(&modules));
        totalCorrectedCodewords_ += c;
        totalCorrectedModules_ += modules;
        if (grading) {
            // No erasures here; the codewords kept against misdecodes do not count.
            unusedEcValue_ = std::min(unusedEcValue_, hbx::grading::iso15415::unused_error_correction(
                                                          c, 0, ecPerBlock_ - static_cast<int>(detectionReserve_)));
            if (gradeBlock && area) {
                DMX_TRY(block.modulationGrade(modes));
                DMX_TRY(block.reflectanceMarginGrade(modes));
            }
        }
        return StatusOk;
    };
    bool failed = false;
    for (size_t b = 0; b < n; ++b) {
        DMXReedSolomonBlock block;
        const Status status = correctBlock(block, words[b], !failed);
        block.unbind();
        blocks_.push_back(block);
        if (status == StatusOk)
            continue;
        if (status != StatusBlockUncorrectable) {
            unusedEcValue_ = -2.0;
            return status;
        }
        failed = true;
    }

    std::vector<size_t> cursors(n, 0);
    DMX_TRY(reinterleave(words, cursors, 0, dataCodewordCount_, is144_));
    DMX_TRY(reinterleave(words, cursors, dataCodewordCount_, ecCount, false));
    blocksAttempted_ = true;

    if (failed) {
        unusedEcValue_ = 0.0;
        unusedEcGrade_ = 0.0;
        return StatusBlockUncorrectable;
    }

    // ISO/IEC 16022 Annex F.3: the sizes whose mapping leaves four modules over fill the lower
    // right corner with a fixed pattern (dark on the diagonal).
    if (area && width_ == height_ && (width_ == 10 || width_ == 14 || width_ == 18 || width_ == 22)) {
        markNominal(*area, width_ - 1, 0, false);
        markNominal(*area, width_ - 2, 1, false);
        markNominal(*area, width_ - 2, 0, true);
        markNominal(*area, width_ - 1, 1, true);
    }
    if (grading && unusedEcGrade_ == -1.0)
        unusedEcGrade_ = hbx::grading::iso15415::unused_error_correction_grade(unusedEcValue_, formulaOf(modes));
    correctionFinished_ = true;
    return StatusOk;
}

void Matrix::markNominal(AreaModules& area, int col, int row, bool light)
{
    const MatrixModule m = module(col, row);
    const int ac = static_cast<int>(std::lround(m.x)), ar = static_cast<int>(std::lround(m.y));
    if (area.nominalState(ac, ar) == 127)
        area.setNominalState(ac, ar, light ? int8_t{-1} : int8_t{0});
}

Status Matrix::interpret()
{
    if (!codewordsRead_ || corrected_.size() < dataCodewordCount_)
        return StatusNotAvailable;
    std::vector<uint8_t> data(dataCodewordCount_);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = corrected_[i].value;
    DMX_TRY(interpreter_.interpret(data));
    if (interpreter_.message().empty())
        return StatusNotAvailable;
    decoded_ = true;
    return StatusOk;
}

int Matrix::copyCodewordValues(bool corrected, uint8_t* dst, unsigned count) const
{
    const std::vector<MatrixCodeword>& run = corrected ? corrected_ : raw_;
    if (count != run.size() || (count > 0 && dst == nullptr))
        return -1;
    for (size_t i = 0; i < run.size(); ++i)
        dst[i] = run[i].value;
    return 0;
}

Result<std::pair<double, double>> Matrix::unusedErrorCorrection(const GradingModes& modes)
{
    if (unusedEcValue_ < 0.0)
        return StatusNotAvailable;
    if (unusedEcGrade_ == -1.0)
        unusedEcGrade_ = hbx::grading::iso15415::unused_error_correction_grade(unusedEcValue_, formulaOf(modes));
    return std::pair{unusedEcValue_, unusedEcGrade_};
}

Result<double> Matrix::lowestBlockModulationGrade()
{
    if (lowestBlockModulation_ >= 0.0)
        return lowestBlockModulation_;
    if (!blocksAttempted_ || blocks_.empty())
        return StatusNotAvailable;
    double lowest = 4.0;
    for (const DMXReedSolomonBlock& b : blocks_) {
        if (b.cachedModulationGrade() < 0.0)
            return StatusNotAvailable;
        lowest = std::min(lowest, b.cachedModulationGrade());
    }
    return lowestBlockModulation_ = lowest;
}

Result<double> Matrix::lowestBlockReflectanceMarginGrade()
{
    if (lowestBlockReflectanceMargin_ >= 0.0)
        return lowestBlockReflectanceMargin_;
    if (!blocksAttempted_ || !correctionFinished_ || blocks_.empty())
        return StatusNotAvailable;
    double lowest = 4.0;
    for (const DMXReedSolomonBlock& b : blocks_) {
        if (b.cachedReflectanceMarginGrade() < 0.0)
            return StatusNotAvailable;
        lowest = std::min(lowest, b.cachedReflectanceMarginGrade());
    }
    return lowestBlockReflectanceMargin_ = lowest;
}

Result<double> Matrix::worstModulation(AreaModules& area)
{
    if (worstModulation_ != -2.0)
        return worstModulation_;
    // Modulations compare at the precision the grades are reported in.
    const double scale = area.gradingModes().continuous ? 1000.0 : 100.0;
    long lowest = std::lround(1.0 * scale);
    double result = 1.0;
    std::vector<std::pair<int, int>> worst;
    for (const auto& row : rows_)
        for (const MatrixModule& m : row) {
            const int col = static_cast<int>(std::lround(m.x)), r = static_cast<int>(std::lround(m.y));
            if (!(area.flags(col, r) & kFlagGradedCodeword))
                continue;
            DMX_ASSIGN(const double modulation, area.modulation(col, r));
            const long rounded = std::lround(modulation * scale);
            if (rounded < lowest) {
                lowest = rounded;
                result = modulation;
                worst.clear();
                worst.emplace_back(col, r);
            } else if (rounded == lowest) {
                worst.emplace_back(col, r);
            }
        }
    for (auto [col, r] : worst)
        area.addFlags(col, r, kFlagWorstModulation);
    return worstModulation_ = result;
}

Result<std::pair<double, double>> Matrix::gridNonUniformity(AreaModules& area)
{
    if (gridNonUniformityValue_ != -2.0)
        return std::pair{gridNonUniformityValue_, gridNonUniformityGrade_};
    DMX_ASSIGN(const double moduleSize, area.meanModuleSize());
    double value = 0.0, grade = 4.0;
    for (const auto& row : rows_)
        for (const MatrixModule& m : row) {
            const int col = static_cast<int>(std::lround(m.x)), r = static_cast<int>(std::lround(m.y));
            DMX_ASSIGN(const double deviation, area.gridDeviation(col, r, moduleSize));
            if (deviation > value) {
                value = deviation;
                DMX_ASSIGN(grade, area.gridNonUniformityGrade(col, r, moduleSize));
            }
        }
    gridNonUniformityValue_ = value;
    gridNonUniformityGrade_ = grade;
    return std::pair{value, grade};
}

Result<std::vector<CodewordEntry>> Matrix::codewordList(int gridWidth) const
{
    if (!codewordsRead_)
        return StatusNotAvailable;
    std::vector<CodewordEntry> out(raw_.size());
    for (size_t i = 0; i < raw_.size(); ++i) {
        out[i].raw = raw_[i].value;
        out[i].corrected = i < corrected_.size() ? corrected_[i].value : raw_[i].value;
        for (size_t b = 0; b < 8; ++b)
            out[i].modules[b] = static_cast<int>(std::lround(raw_[i].positions[b].x) +
                                                 gridWidth * std::lround(raw_[i].positions[b].y));
    }
    return out;
}

int Matrix::copyMessage(char* dst, unsigned len) const
{
    const std::vector<uint8_t>& m = interpreter_.message();
    if (len != m.size() || (len > 0 && dst == nullptr))
        return -1;
    if (len > 0)
        std::memcpy(dst, m.data(), len);
    return 0;
}

int Matrix::subSymbology() const
{
    return interpreter_.variant() + (dmre_ ? 6 : 0);
}

Status decodeMappingMatrix(Matrix& m, AreaModules* area, bool grading)
{
    m.setGridSampled(true);
    DMX_TRY(m.countBlocks());
    DMX_TRY(m.readCodewords(grading));
    DMX_TRY(m.correctErrors(area, grading));
    return m.interpret();
}

} // namespace hbx::dmx
