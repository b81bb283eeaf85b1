// Sheets of symbols as a print shop's sheet inspection photographs them, shared by the finder's
// tests and bench_sheets: each symbol rendered alone (turned as it is printed, slightly blurred and
// noisy) and pasted onto a plain sheet of its paper's grey, with its message.
#pragma once

#include <hbx/sheet.h>
#include <hbx/symbol_render.h>

#include <zint.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace linear_sheets {

namespace ht = hbx::test;

// The paper's grey, and the camera's blur and noise on each symbol.
inline constexpr uint16_t kPaper = 52000;
// Micrometres a pixel of the sheets: a module of 330 um at 3 pixels.
inline constexpr double kPixelUm = 110;

inline ht::Scene symbol_scene()
{
    return {.blur_sigma = 0.6, .noise_sigma = 300, .seed = 3, .supersample = 3};
}

// `symbol` rendered alone at `placement` and pasted with its centre at (cx, cy).
inline void place(ht::Sheet &sheet, const ht::Symbol &symbol, const ht::Placement &placement,
                  const std::string &message, double cx, double cy)
{
    const ht::Rendered r = ht::render_single(symbol, placement, symbol_scene());
    // The image's centre on a whole pixel: rendered pixels are copied as they are.
    ht::paste(sheet, r, message, std::floor(cx) + (r.image.width() % 2) / 2.0,
              std::floor(cy) + (r.image.height() % 2) / 2.0);
}

// Code 128 symbols of 3 pixels a module, one in each cell of 512 x 614 pixels (8 x 5 of them on
// 4096 x 3072), the k-th turned by 9k degrees: every direction on one sheet. A smaller sheet holds
// the symbols of the cells that fit in it whole (2560 x 1842: the first 5 of each of 3 rows).
inline constexpr double kCellWidth = 512, kCellHeight = 614;

inline std::string code128_message(int k)
{
    char text[16];
    std::snprintf(text, sizeof text, "C128-%02d", k + 1);
    return text;
}

inline ht::Sheet code128_sheet(int width = 4096, int height = 3072)
{
    ht::Sheet sheet = ht::blank_sheet(width, height, kPaper);
    for (int k = 0; k < 40; ++k) {
        const int col = k % 8, row = k / 8;
        if ((col + 1) * kCellWidth > width || (row + 1) * kCellHeight > height)
            continue;
        const ht::Symbol s = ht::make_symbol(BARCODE_CODE128, code128_message(k));
        place(sheet, s, {.ppm = 3, .angle_deg = 9.0 * k, .quiet_zone = 10}, code128_message(k),
              (col + 0.5) * kCellWidth, (row + 0.5) * kCellHeight);
    }
    return sheet;
}

// The station's PDF417 sample symbol (error-correction level 2, 7 pixels a module, turned by 2
// degrees) with a message of its own, one in each cell of 1024 x 341 pixels: 2 x 6 on 2048 x 2048.
inline std::string pdf417_message(int k)
{
    char text[40];
    std::snprintf(text, sizeof text, "HBX sheet sample: PDF417 %02d", k + 1);
    return text;
}

inline ht::Sheet pdf417_sheet(int side = 2048)
{
    ht::Sheet sheet = ht::blank_sheet(side, side, kPaper);
    const int across = side / 1024, down = side / 341;
    for (int k = 0; k < across * down; ++k) {
        const ht::Symbol s = ht::make_symbol(BARCODE_PDF417, pdf417_message(k), {.option_1 = 2});
        place(sheet, s, {.ppm = 7, .angle_deg = 2, .quiet_zone = 4}, pdf417_message(k), 512 + 1024 * (k % across),
              170.5 + 341 * (k / across));
    }
    return sheet;
}

// The GS1 check digit of a string of digits (weights 3 and 1 from its right end).
inline char gs1_check_digit(const std::string &digits)
{
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i)
        sum += (digits[digits.size() - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    return char('0' + (10 - sum % 10) % 10);
}

// A label sheet of 24 symbols of seven kinds in turn (QR Code, Data Matrix, Code 128, Code 39,
// PDF417, EAN-13, GS1 DataBar), each with its own data, one in each cell of 512 x 512 pixels (6 x 4
// of them on 3072 x 2048), turned by -20 to 19 degrees; matrix symbols at 5 pixels a module, the
// others at 3.
inline ht::Sheet mixed_sheet()
{
    ht::Sheet sheet = ht::blank_sheet(3072, 2048, kPaper);
    for (int k = 0; k < 24; ++k) {
        char id[8];
        std::snprintf(id, sizeof id, "%02d", k + 1);
        ht::Symbol s;
        std::string message;
        double ppm = 3;
        switch (k % 7) {
        case 0:
            message = std::string("HBX mixed QR ") + id;
            s = ht::make_symbol(BARCODE_QRCODE, message);
            ppm = 5;
            break;
        case 1:
            message = std::string("HBX mixed DM ") + id;
            s = ht::make_symbol(BARCODE_DATAMATRIX, message);
            ppm = 5;
            break;
        case 2:
            message = std::string("M128-") + id;
            s = ht::make_symbol(BARCODE_CODE128, message);
            break;
        case 3:
            message = std::string("M39-") + id;
            s = ht::make_symbol(BARCODE_CODE39, message);
            break;
        case 4:
            message = std::string("HBX mixed PDF417 ") + id;
            s = ht::make_symbol(BARCODE_PDF417, message, {.option_1 = 2, .option_2 = 3});
            break;
        case 5: {
            const std::string digits = std::string("5901234123") + id;
            message = digits + gs1_check_digit(digits);
            s = ht::make_symbol(BARCODE_EANX, digits);
            break;
        }
        default: {
            const std::string digits = std::string("09521234543") + id;
            message = digits + gs1_check_digit(digits);
            s = ht::make_symbol(BARCODE_DBAR_OMN, digits);
            break;
        }
        }
        place(sheet, s, {.ppm = ppm, .angle_deg = double((k * 13) % 40 - 20), .quiet_zone = ppm == 3 ? 10.0 : 4.0},
              message, 256 + 512 * (k % 6), 256 + 512 * (k / 6));
    }
    return sheet;
}

// MicroPDF417 symbols of 3 pixels a module packed `gap` pixels apart, each rendered without a quiet
// zone of its own, across x down from (left, top) of a width x height sheet (those that fit whole),
// each column `stagger` pixels lower than the one on its left.
inline std::string micropdf417_message(int k)
{
    char text[16];
    std::snprintf(text, sizeof text, "MPDF%03d", k + 1);
    return text;
}

inline ht::Sheet micropdf417_sheet(int across, int down, int gap, int width, int height, int left = 20, int top = 20,
                                   int stagger = 0)
{
    ht::Sheet sheet = ht::blank_sheet(width, height, kPaper);
    for (int k = 0; k < across * down; ++k) {
        const std::string message = micropdf417_message(k);
        const ht::Symbol s = ht::make_symbol(BARCODE_MICROPDF417, message);
        const ht::Rendered r = ht::render_single(s, {.ppm = 3, .quiet_zone = 0}, symbol_scene(), 0);
        const int w = r.image.width(), h = r.image.height();
        const int x = left + (k % across) * (w + gap), y = top + (k / across) * (h + gap) + (k % across) * stagger;
        if (x + w <= width && y + h <= height)
            ht::paste(sheet, r, message, x + w / 2.0, y + h / 2.0);
    }
    return sheet;
}

// Stripes `stripe` pixels wide, dark and light in turn: bars without a symbol. Across the rows of
// pixels (vertical) or along them, with a little noise (seeded, about a percent of the contrast
// either way) where asked.
inline ht::Image stripes_frame(int width, int height, int stripe, bool vertical = true, bool noisy = false)
{
    ht::Image image(width, height);
    uint32_t state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int at = vertical ? x : y;
            int v = (at / stripe) % 2 == 0 ? 6000 : kPaper;
            if (noisy) {
                state = state * 1664525u + 1013904223u;
                v += int(state >> 22) - 512; // up to 512 either way
            }
            image.get()->data[size_t(y) * size_t(width) + size_t(x)] = uint16_t(v);
        }
    return image;
}

} // namespace linear_sheets
