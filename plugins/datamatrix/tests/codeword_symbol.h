// Test helper: a mapping matrix built from chosen data codewords, with its Reed-Solomon codewords
// and the standard placement, so that sequences no encoder writes can be tested whole.
#pragma once

#include "decode/ecc_blocks.h"
#include "decode/module_matrix.h"
#include "decode/placement.h"

#include <hbx/rs.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace hbx::dmx::test {

// All codewords of the symbol in symbol order; data beyond the given ones are pad codewords 129.
inline std::vector<uint8_t> symbolCodewords(const SymbolSize& s, std::vector<uint8_t> data)
{
    const int blocks = s.blocks;
    const bool is144 = s.symbolRows == 144;
    const size_t dataCount = static_cast<size_t>(s.dataPerBlock * blocks - (is144 ? 2 : 0));
    if (data.size() > dataCount)
        throw std::invalid_argument("too many data codewords");
    data.resize(dataCount, 129);
    std::vector<std::vector<uint8_t>> blockData(static_cast<size_t>(blocks));
    for (size_t i = 0; i < dataCount; ++i)
        blockData[i % static_cast<size_t>(blocks)].push_back(data[i]);
    std::vector<std::vector<uint8_t>> parity(static_cast<size_t>(blocks));
    for (int b = 0; b < blocks; ++b) {
        const auto& d = blockData[static_cast<size_t>(b)];
        rs_codec* codec = nullptr;
        rs_init_dmx(&codec, static_cast<int>(d.size()) + s.ecPerBlock, static_cast<int>(d.size()));
        parity[static_cast<size_t>(b)].resize(static_cast<size_t>(s.ecPerBlock));
        rs_encode_u8(codec, d.data(), parity[static_cast<size_t>(b)].data());
        rs_free(codec);
    }
    std::vector<uint8_t> all = data;
    const size_t total = dataCount + static_cast<size_t>(s.ecPerBlock * blocks);
    for (size_t i = dataCount; i < total; ++i) {
        const size_t b = i % static_cast<size_t>(blocks);
        const size_t j = (i - dataCount) / static_cast<size_t>(blocks);
        all.push_back(parity[b][j]);
    }
    return all;
}

// A sampled matrix of size s carrying these data codewords; module x, y are the matrix column and row.
inline Matrix matrixFromDataCodewords(const SymbolSize& s, const std::vector<uint8_t>& data)
{
    const std::vector<uint8_t> all = symbolCodewords(s, data);
    Matrix m;
    if (m.resize(s.mappingCols, s.mappingRows) != StatusOk)
        throw std::invalid_argument("no mapping matrix of that size");
    for (int y = 0; y < s.mappingRows; ++y)
        for (int x = 0; x < s.mappingCols; ++x)
            m.at(x, y) = {255, static_cast<double>(x), static_cast<double>(y)};
    const auto layout = placeCodewords(s.mappingRows, s.mappingCols);
    for (size_t i = 0; i < layout.size(); ++i)
        for (size_t b = 0; b < 8; ++b)
            if ((all[i] >> (7 - b)) & 1)
                m.at(layout[i][b].col, s.mappingRows - 1 - layout[i][b].row).value = 0;
    m.setGridSampled(true);
    return m;
}

// Three C40/Text/X12 values packed into their two codewords (ISO/IEC 16022 5.2.5.2).
inline std::vector<uint8_t> packTriple(int a, int b, int c)
{
    const int v = 1600 * a + 40 * b + c + 1;
    return {static_cast<uint8_t>(v / 256), static_cast<uint8_t>(v % 256)};
}

// Four 6-bit EDIFACT values packed into three codewords.
inline std::vector<uint8_t> packEdifact(int a, int b, int c, int d)
{
    const uint32_t v = (uint32_t(a & 63) << 18) | (uint32_t(b & 63) << 12) | (uint32_t(c & 63) << 6) | uint32_t(d & 63);
    return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// A Base256 codeword: value randomised at its 1-based data position (ISO/IEC 16022 Annex B).
inline uint8_t randomise255(int value, int position)
{
    const int pseudo = (149 * position) % 255 + 1;
    const int r = value + pseudo;
    return static_cast<uint8_t>(r <= 255 ? r : r - 256);
}

} // namespace hbx::dmx::test
