// Turns the data codewords of an ECC 200 symbol into the transmitted message.
#pragma once

#include "core/dmx_status.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace hbx::dmx {

// Encodation modes; a segment's mode is the one its bytes were appended in.
enum EncodationMode : int {
    ModeAscii = 0,
    ModeC40 = 1,
    ModeText = 2,
    ModeX12 = 3,
    ModeEdifact = 4,
    ModeBase256 = 5,
    ModeMacro = 6,
    ModeNumeric = 7, // digit pairs of ASCII
    ModeEci = 8,
};

// Display name of a mode ("ASCII" ... "ECI"); "" for other values.
std::string_view encodationModeName(int mode);

struct EncodationSegment {
    int mode = ModeAscii;
    std::vector<uint8_t> bytes;
};

// The message of one symbol.
class Interpreter {
public:
    virtual ~Interpreter() = default;
    const std::vector<uint8_t>& message() const { return message_; }

protected:
    virtual Result<uint8_t> nextCodeword() = 0;
    virtual Status run() = 0;
    std::vector<uint8_t> message_;
};

// ECC 200 interpretation: ASCII with digit pairs, C40, Text, X12, EDIFACT, Base256, the function
// characters and ECI. A backslash in the data is written twice, FNC1 as a backslash and "1".
class DMXInterpreter : public Interpreter {
public:
    // Interprets the data codewords (the caller keeps them alive for the call).
    // StatusBadCodewords on an invalid sequence; message and segments keep what was appended.
    Status interpret(std::span<const uint8_t> dataCodewords);

    const std::vector<EncodationSegment>& segments() const { return segments_; }
    int variant() const { return variant_; }
    bool structuredAppend() const { return structuredAppend_ != 0; }
    int fnc1Position() const { return fnc1Position_; }

protected:
    // StatusBadCodewords past the last codeword.
    Result<uint8_t> nextCodeword() override;
    Status run() override;

private:
    bool atEnd() const { return cursor_ >= data_.size(); }
    size_t remaining() const { return data_.size() - cursor_; }
    void append(uint8_t byte, int mode);
    void appendData(uint8_t byte, int mode); // a data byte: a backslash is doubled
    void appendFnc1(int mode);
    Status ascii();
    Status c40TextX12();
    Status edifact();
    Status base256();
    void eci();
    void fnc1AtPosition(size_t position);

    int mode_ = ModeAscii;
    std::span<const uint8_t> data_;
    size_t cursor_ = 0;
    int variant_ = 1;
    int structuredAppend_ = 0;
    int fnc1Position_ = 0;
    bool endOfData_ = false;
    bool macro_ = false;
    std::vector<EncodationSegment> segments_;
};

} // namespace hbx::dmx
