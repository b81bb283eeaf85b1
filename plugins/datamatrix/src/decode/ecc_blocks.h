// Interleaved Reed-Solomon blocks of an ECC 200 symbol, their codeword-based grades, and the
// grading modes the grades follow.
#pragma once

#include <hbx/grading/grade.hpp>

#include "core/dmx_status.h"
#include "tracks/symbol_sizes.h"

#include <cstdint>
#include <span>
#include <vector>

namespace hbx::dmx {

class AreaModules;
struct MatrixCodeword;

// The grading modes an inspection area applies, as the reader's settings give them.
struct GradingModes {
    bool isDpm = false;
    bool continuous = false;
    bool dpmVariant = false;
};

// The grade formula of the modes: a direct part mark without the DPM variant rounds to tenths,
// else continuous grades or the bands.
hbx::grading::Formula formulaOf(const GradingModes &modes);

// One interleaved Reed-Solomon block of a symbol: corrects its codewords and keeps its two
// codeword-based grades.
class DMXReedSolomonBlock {
public:
    virtual ~DMXReedSolomonBlock() = default;

    // Binds the block to its codewords (read from source, written to destination; both stay the
    // caller's and must outlive correct()) and takes the per-block error-correction count;
    // StatusInvalid for a count the block size cannot carry.
    Status setUp(std::vector<MatrixCodeword>& source, std::vector<MatrixCodeword>& destination, int ecPerBlock,
               AreaModules* area);

    // Corrects the block in place; returns the number of corrected codewords and their changed
    // modules through correctedModules. StatusBlockUncorrectable when the codec gives up.
    Result<int> correct(int* correctedModules);

    // Grades from the codeword grades of the block (computed once; the codewords must still be
    // bound, else StatusNotAvailable).
    Result<double> modulationGrade(const GradingModes& modes);
    Result<double> reflectanceMarginGrade(const GradingModes& modes);
    // The cached grades, -1 when not computed.
    double cachedModulationGrade() const { return modulationGrade_; }
    double cachedReflectanceMarginGrade() const { return reflectanceMarginGrade_; }

    // Drops the references to the codeword vectors once they are gone.
    void unbind() { source_ = destination_ = nullptr; area_ = nullptr; }

    unsigned size() const { return size_; }
    unsigned dataCodewords() const { return dataCodewords_; }
    unsigned ecCodewords() const { return ecCodewords_; }

private:
    Result<double> levelGrade(bool modulation, const GradingModes& modes);

    unsigned size_ = 0;
    unsigned dataCodewords_ = 0;
    unsigned ecCodewords_ = 0;
    std::vector<MatrixCodeword>* source_ = nullptr;
    std::vector<MatrixCodeword>* destination_ = nullptr;
    AreaModules* area_ = nullptr;
    double modulationGrade_ = -1.0;
    double reflectanceMarginGrade_ = -1.0;
};

} // namespace hbx::dmx
