/*
 * Corrects one Reed-Solomon block of a symbol and grades it from the modules of its codewords.
 * setUp() must come first, as it binds the codewords and the module area that the other methods
 * work on. correct() runs the codec on a byte copy, writes the corrections back to the codewords
 * and records in the area which state each module should have had. The two grades share one
 * routine, which caches its results in the codewords and in the block.
 */
#include "decode/ecc_blocks.h"

#include "core/dmx_status.h"
#include "decode/module_matrix.h"

#include <hbx/grading/iso15415.hpp>
#include <hbx/rs.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace hbx::dmx {

namespace {

struct CodecDeleter {
    void operator()(rs_codec* c) const { rs_free(c); }
};

int bitCount(unsigned v)
{
    // v &= v - 1 clears the lowest set bit, so the loop runs once per set bit: 1011, 1010, 1000, 0
    // counts 3.
    int n = 0;
    for (; v; v &= v - 1)
        ++n;
    return n;
}

} // namespace

hbx::grading::Formula formulaOf(const GradingModes &modes)
{
    using hbx::grading::Formula;
    // The DPM test comes first, so without the variant it overrides the continuous setting.
    if (modes.isDpm && !modes.dpmVariant)
        return Formula::Dpm;
    return modes.continuous ? Formula::Continuous : Formula::Stepped;
}

Status DMXReedSolomonBlock::setUp(std::vector<MatrixCodeword>& source, std::vector<MatrixCodeword>& destination,
                                  int ecPerBlock, AreaModules* area)
{
    source_ = &source;
    destination_ = &destination;
    area_ = area;
    size_ = static_cast<unsigned>(source.size());
    ecCodewords_ = static_cast<unsigned>(ecPerBlock);
    // The size test keeps the subtraction below from wrapping around, and 255 is the longest
    // Reed-Solomon block over 8-bit symbols.
    if (ecPerBlock < 1 || size_ <= ecCodewords_ || size_ > 255)
        return StatusInvalid;
    dataCodewords_ = size_ - ecCodewords_;
    return StatusOk;
}

Result<int> DMXReedSolomonBlock::correct(int* correctedModules)
{
    if (correctedModules)
        *correctedModules = 0;
    if (!source_ || !destination_)
        return StatusNotAvailable;
    std::vector<MatrixCodeword>& words = *source_;
    // The codec works on this copy, so an uncorrectable block leaves the codewords as they were
    // read.
    std::vector<uint8_t> word(words.size());
    for (size_t i = 0; i < words.size(); ++i)
        word[i] = words[i].value;

    rs_codec* raw = nullptr;
    const int made = rs_init_dmx(&raw, static_cast<int>(size_), static_cast<int>(dataCodewords_));
    // Takes ownership before the result is checked, so the codec is also released on the failure
    // path.
    std::unique_ptr<rs_codec, CodecDeleter> codec(raw);
    if (made < 0 || !codec)
        return StatusInvalid;
    const int r = rs_decode_u8(codec.get(), word.data());
    if (r < 0)
        return StatusBlockUncorrectable;

    auto areaPos = [](const ModulePosition& p) {
        return std::pair<int, int>{static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
    };
    // First the graded codewords take their measured states as nominal; the corrections below then
    // overwrite the modules that were read wrongly. The reverse order would undo those
    // corrections.
    if (area_) {
        for (const MatrixCodeword& cw : words) {
            if (!cw.grading)
                continue;
            for (const ModulePosition& p : cw.positions) {
                const auto [col, row] = areaPos(p);
                DMX_ASSIGN(const int8_t measured, area_->measuredState(col, row));
                area_->setNominalState(col, row, measured);
            }
        }
    }

    int modules = 0;
    if (r > 0) {
        std::vector<int> positions(static_cast<size_t>(r));
        std::vector<uint8_t> values(static_cast<size_t>(r));
        rs_get_corrections_u8(codec.get(), positions.data(), values.data());
        for (int i = 0; i < r; ++i) {
            const int pos = positions[static_cast<size_t>(i)];
            if (pos < 0 || static_cast<size_t>(pos) >= words.size())
                return StatusInvalid;
            MatrixCodeword& cw = words[static_cast<size_t>(pos)];
            // Must be taken before the value is overwritten. A codeword corrected from 0xA5 to
            // 0x25 gives 0x80: one changed module, at positions[0], since bit 0 here is the most
            // significant.
            const unsigned changed = static_cast<unsigned>(cw.value ^ values[static_cast<size_t>(i)]);
            cw.value = values[static_cast<size_t>(i)];
            modules += bitCount(changed);
            if (!area_)
                continue;
            for (int bit = 0; bit < 8; ++bit) {
                if (!(changed & (0x80u >> bit)))
                    continue;
                const auto [col, row] = areaPos(cw.positions[static_cast<size_t>(bit)]);
                DMX_ASSIGN(const int8_t measured, area_->measuredState(col, row));
                int8_t nominal;
                // A changed bit means that the module was read as its opposite, so dark (0)
                // becomes light (-1) and the reverse.
                if (measured == 0 || measured == -1)
                    nominal = measured == 0 ? int8_t{-1} : int8_t{0};
                else // not measured: the corrected bit says it (1 = dark)
                    nominal = (cw.value & (0x80u >> bit)) ? int8_t{0} : int8_t{-1};
                area_->setNominalState(col, row, nominal);
            }
        }
    }
    if (correctedModules)
        *correctedModules = modules;
    // With one vector for both, the correction has already happened in place. Otherwise the whole
    // block is appended, so the order of the correct() calls sets the order of blocks in the
    // destination.
    if (source_ != destination_)
        destination_->insert(destination_->end(), words.begin(), words.end());
    return r;
}

Result<double> DMXReedSolomonBlock::modulationGrade(const GradingModes& modes)
{
    // A negative value means not computed yet. The modes of the call that fills the cache decide
    // the grade; later calls return it whatever modes they pass.
    if (modulationGrade_ < 0.0) {
        DMX_ASSIGN(modulationGrade_, levelGrade(true, modes));
    }
    return modulationGrade_;
}

Result<double> DMXReedSolomonBlock::reflectanceMarginGrade(const GradingModes& modes)
{
    if (reflectanceMarginGrade_ < 0.0) {
        DMX_ASSIGN(reflectanceMarginGrade_, levelGrade(false, modes));
    }
    return reflectanceMarginGrade_;
}

Result<double> DMXReedSolomonBlock::levelGrade(bool modulation, const GradingModes& modes)
{
    if (!source_ || !area_)
        return StatusNotAvailable;
    // ISO/IEC 15415 codeword-based grading: a codeword takes the lowest grade of its modules, and
    // the block the best level at which the codewords below it still leave error correction over.
    hbx::grading::LevelCounts perLevel{};
    for (MatrixCodeword& cw : *source_) {
        // A reference, so the grade found below is stored in the codeword and its modules need no
        // second pass.
        double& grade = modulation ? cw.modulationGrade : cw.reflectanceMarginGrade;
        if (grade < 0.0) {
            // Starts at the best grade and can only fall: module grades 4, 2 and 3 make the
            // codeword a 2.
            double lowest = 4.0;
            for (const ModulePosition& p : cw.positions) {
                const int col = static_cast<int>(std::lround(p.x)), row = static_cast<int>(std::lround(p.y));
                DMX_ASSIGN(const double moduleGrade, modulation ? area_->modulationGrade(col, row)
                                                                : area_->reflectanceMarginGrade(col, row));
                lowest = std::min(lowest, moduleGrade);
                area_->addFlags(col, row, kFlagGradedCodeword);
            }
            grade = lowest;
        }
        ++perLevel[static_cast<size_t>(hbx::grading::tenths(grade))];
    }
    // Half the error-correction codewords is the number of wrong codewords the block can repair:
    // 10 give 5, and 7 give 3.
    return hbx::grading::iso15415::codeword_level_grade(perLevel, static_cast<int>(ecCodewords_ / 2), formulaOf(modes));
}

} // namespace hbx::dmx
