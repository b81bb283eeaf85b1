// The decoded form of one Data Matrix symbol: its mapping matrix and what is read from it.
#pragma once

#include "core/dmx_status.h"
#include "decode/data_interpretation.h"
#include "decode/ecc_blocks.h"

#include <array>
#include <cstdint>
#include <vector>

namespace hbx::dmx {

// One module of the mapping matrix.
struct MatrixModule {
    uint8_t value = 255; // 0 dark, anything else light
    double x = 0.0;      // column and row of the module in the inspection area's grid
    double y = 0.0;
};

struct ModulePosition {
    double x = 0.0;
    double y = 0.0;
};

// One codeword as read from the matrix; correction changes only its value.
struct MatrixCodeword {
    uint8_t value = 0;
    std::array<ModulePosition, 8> positions{}; // bit 1 (most significant) first
    double modulationGrade = -1.0;
    double reflectanceMarginGrade = -1.0;
    bool grading = false;
};

// What correction and grading need of the inspection area's modules, addressed by area grid
// column and row (positions the matrix took from the area). The inspection area implements it;
// states are 0 dark, -1 light, 127 unknown. Measurements give the status of the module's failing
// measurement.
class AreaModules {
public:
    virtual ~AreaModules() = default;
    virtual Result<int8_t> measuredState(int col, int row) = 0;
    virtual int8_t nominalState(int col, int row) = 0;
    virtual void setNominalState(int col, int row, int8_t state) = 0;
    virtual Result<double> modulationGrade(int col, int row) = 0;
    virtual Result<double> reflectanceMarginGrade(int col, int row) = 0;
    virtual void addFlags(int col, int row, uint32_t bits) = 0;
    virtual uint32_t flags(int col, int row) = 0;
    virtual GradingModes gradingModes() const = 0;
    // Module statistics for grading.
    virtual Result<double> modulation(int col, int row) = 0;
    virtual Result<double> gridDeviation(int col, int row, double moduleSize) = 0;
    virtual Result<double> gridNonUniformityGrade(int col, int row, double moduleSize) = 0;
    // Half the sum of the measured X and Y dimension; StatusNotAvailable before measurement.
    virtual Result<double> meanModuleSize() = 0;
};

// Module flags set on the modules of a graded codeword and on those of the lowest modulation.
inline constexpr uint32_t kFlagGradedCodeword = 0x20;
inline constexpr uint32_t kFlagWorstModulation = 0x40;

// One codeword as handed to the plug-in interface.
struct CodewordEntry {
    int raw = 0;
    int corrected = 0;
    std::array<int, 8> modules{}; // area grid index of each bit, most significant first
};

class Matrix {
public:
    using DMXInterpreter = hbx::dmx::DMXInterpreter;

    // Largest mapping matrix side accepted (ECC 200 goes up to 132).
    static constexpr int kMaxSide = 144;

    Matrix() { reset(); }
    virtual ~Matrix() = default;

    // Empties the matrix and every derived value; the interpreter keeps its last result.
    void reset();

    // Sizes the rows (all modules light); StatusInvalid (the matrix unchanged) outside 1..kMaxSide.
    Status resize(int width, int height);
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    // Module at column x (0 = beside the vertical finder leg), row y (0 = beside the horizontal
    // leg), a position the caller has bounded (std::out_of_range outside the matrix).
    MatrixModule& at(int x, int y);
    MatrixModule module(int x, int y) const;
    int width() const { return width_; }
    int height() const { return height_; }

    void setGridSampled(bool v) { gridSampled_ = v; }
    bool gridSampled() const { return gridSampled_; }
    bool blocksCounted() const { return blocksCounted_; }

    // Sets the interleaved block count from the mapping size; StatusNotAvailable unless the grid
    // is sampled.
    Status countBlocks();
    // Reads the codewords by the ECC 200 placement and checks them against the size tables
    // (StatusNotAvailable for a size without codewords or tables).
    Status readCodewords(bool grading);
    Status lookupSize();
    // Splits, corrects and rejoins the Reed-Solomon blocks; area may be null (no module states).
    // StatusBlockUncorrectable when a block cannot be corrected (the others still are).
    Status correctErrors(AreaModules* area, bool grading);
    // Turns the corrected data codewords into the message; StatusNotAvailable for no message,
    // StatusBadCodewords for an invalid codeword sequence.
    Status interpret();

    // Gives the fixed lower-right modules of some square sizes their nominal states.
    void markNominal(AreaModules& area, int col, int row, bool light);

    bool isDecoded() const { return decoded_; }
    void clearDecoded() { decoded_ = false; }
    bool codewordsRead() const { return codewordsRead_; }
    bool correctionFinished() const { return correctionFinished_; }
    bool blocksAttempted() const { return blocksAttempted_; }
    bool is144() const { return is144_; }
    bool isDmre() const { return dmre_; }

    // Both StatusNotAvailable before the codewords are read.
    Result<unsigned> dataPerBlock() const;
    Result<int> ecPerBlock() const;
    unsigned detectionReserve() const { return detectionReserve_; }
    unsigned blockCount() const { return blockCount_; }
    unsigned dataCodewordCount() const { return dataCodewordCount_; }
    unsigned rawCodewordCount() const { return static_cast<unsigned>(raw_.size()); }
    int totalCorrectedCodewords() const { return totalCorrectedCodewords_; }
    int totalCorrectedModules() const { return totalCorrectedModules_; }

    const std::vector<MatrixCodeword>& rawCodewords() const { return raw_; }
    const std::vector<MatrixCodeword>& correctedCodewords() const { return corrected_; }
    const std::vector<DMXReedSolomonBlock>& blocks() const { return blocks_; }

    // Copies the values of the raw (or corrected) codewords into dst; 0, or -1 (nothing copied)
    // when count is not the number of codewords.
    int copyCodewordValues(bool corrected, uint8_t* dst, unsigned count) const;

    // Unused error correction (value, grade); the grade is computed on first use.
    // StatusNotAvailable while not measured; the same for the block grades while a block has none.
    Result<std::pair<double, double>> unusedErrorCorrection(const GradingModes& modes);
    Result<double> lowestBlockModulationGrade();
    Result<double> lowestBlockReflectanceMarginGrade();
    // Lowest modulation over the modules of graded codewords (flags them), computed once.
    Result<double> worstModulation(AreaModules& area);
    // Largest grid deviation over the matrix modules and its grade (value, grade), computed once.
    Result<std::pair<double, double>> gridNonUniformity(AreaModules& area);

    // The codeword list of the plug-in interface; StatusNotAvailable before the codewords are read.
    Result<std::vector<CodewordEntry>> codewordList(int gridWidth) const;
    const std::vector<EncodationSegment>& encodationSegments() const { return interpreter_.segments(); }
    const std::vector<uint8_t>& message() const { return interpreter_.message(); }
    int messageLength() const { return static_cast<int>(interpreter_.message().size()); }
    int copyMessage(char* dst, unsigned len) const;
    int subSymbology() const;
    const DMXInterpreter& interpreter() const { return interpreter_; }

private:
    Status deinterleave(std::vector<std::vector<MatrixCodeword>>& blocks, size_t first, size_t count,
                        bool short144) const;
    Status reinterleave(const std::vector<std::vector<MatrixCodeword>>& blocks, std::vector<size_t>& cursors,
                      size_t first, size_t count, bool short144);

    std::vector<std::vector<MatrixModule>> rows_;
    int width_ = 0;
    int height_ = 0;
    bool gridSampled_ = false;
    bool blocksCounted_ = false;
    DMXInterpreter interpreter_;
    std::vector<MatrixCodeword> raw_;
    std::vector<MatrixCodeword> corrected_;
    std::vector<DMXReedSolomonBlock> blocks_;
    unsigned dataPerBlock_ = 0;
    int ecPerBlock_ = 0;
    unsigned detectionReserve_ = 0;
    uint8_t blockCount_ = 1;
    bool is144_ = false;
    bool codewordsRead_ = false;
    bool correctionFinished_ = false;
    bool blocksAttempted_ = false;
    bool decoded_ = false;
    bool dmre_ = false;
    unsigned dataCodewordCount_ = 0;
    double unusedEcValue_ = -2.0;
    double unusedEcGrade_ = -1.0;
    double lowestBlockModulation_ = -1.0;
    double lowestBlockReflectanceMargin_ = -1.0;
    double worstModulation_ = -2.0;
    double gridNonUniformityValue_ = -2.0;
    double gridNonUniformityGrade_ = -1.0;
    int totalCorrectedCodewords_ = 0;
    int totalCorrectedModules_ = 0;
};

} // namespace hbx::dmx

namespace hbx::dmx {

// The whole chain on a filled matrix: block count, codeword placement, correction and
// interpretation. The status of the failing step.
Status decodeMappingMatrix(Matrix& m, AreaModules* area, bool grading);

} // namespace hbx::dmx
