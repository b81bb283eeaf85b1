// Threads through the exports: symbols decoded and graded on several threads at once read and
// grade as they do on one, and an initialisation on one thread sets what every thread reads with.
#include <gtest/gtest.h>

#include <zint.h>

#include <barrier>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/line_decode.h"
#include "support/verify.h"

using namespace lineartest;
namespace ht = hbx::test;

namespace {

constexpr double kX = 330; // micrometres

struct Printed {
    int symbology;
    const char *data;
    int option_2 = 0;
};

// DataBar among them: its decodability votes on characters across the scans of one thread.
const Printed kPrints[] = {
    {BARCODE_EANX, "400638133393"},    {BARCODE_CODE128, "Threads 0042"}, {BARCODE_DBAR_OMN, "2001234567890"},
    {BARCODE_CODE39, "SIDE-BY-SIDE"},  {BARCODE_ITF14, "1540014128876"}, {BARCODE_MSI_PLESSEY, "80527419", 3},
    {BARCODE_CODABAR, "A40156B"},      {BARCODE_UPCE, "0123456"},
};

// Each print read on eight lines at different phases, blurred and noisy, into a polyscan of its
// own, graded through a 0.3-module aperture blur; what each gives: its message and grades.
std::vector<std::string> read_and_grade(const std::vector<ht::ElementRow> &rows)
{
    std::vector<std::string> out;
    for (const ht::ElementRow &row : rows) {
        PolyscanPtr ps = new_polyscan();
        ht::ScanLineOptions o;
        o.samples_per_module = 3.5;
        o.blur_sigma = 0.9;
        o.noise_sigma = 0.02;
        std::vector<LineResult> lines;
        for (int i = 0; i < 8; ++i) {
            o.phase = 0.12 * i;
            o.seed = uint32_t(i + 1);
            LineResult r = decode_line(ps.get(), ht::sample_row(row, o), kX);
            if (r.rc == 0)
                lines.push_back(std::move(r));
        }
        std::string text = message(ps.get());
        if (!lines.empty()) {
            const Verification v = verify(ps.get(), lines, resample(row, o, kX / o.samples_per_module));
            text += " aperture " + std::to_string(v.aperture) + " avg " + std::to_string(v.avg_rc) + ":";
            for (float g : combined_result(ps.get()).grades.grade) {
                char buf[16];
                std::snprintf(buf, sizeof buf, " %.2f", double(g));
                text += buf;
            }
        }
        out.push_back(text);
    }
    return out;
}

std::vector<ht::ElementRow> rows_of(const Printed *begin, const Printed *end)
{
    std::vector<ht::ElementRow> rows;
    for (const Printed *p = begin; p != end; ++p) {
        ht::SymbolOptions so;
        so.option_2 = p->option_2;
        rows.push_back(ht::element_row(ht::make_symbol(p->symbology, p->data, so), 0));
    }
    return rows;
}

} // namespace

// Four threads read and grade the same prints over and over at once; each round gives what the
// same rounds give on one thread (the library once kept one buffer, ring and decoder state for the
// process, which two threads tore apart).
TEST(LinearThreads, LinesReadAndGradeAlikeOnFourThreadsAtOnce)
{
    ASSERT_EQ(hbx_linear_init(nullptr), 0);
    const std::vector<ht::ElementRow> rows = rows_of(std::begin(kPrints), std::end(kPrints));
    constexpr int kRounds = 4;
    std::vector<std::string> alone;
    for (int round = 0; round < kRounds; ++round)
        for (std::string &t : read_and_grade(rows))
            alone.push_back(std::move(t));
    for (size_t i = 0; i < std::size(kPrints); ++i)
        EXPECT_NE(alone[i].find(" avg 0:"), std::string::npos) << kPrints[i].data << ": " << alone[i];

    std::vector<std::vector<std::string>> side_by_side(4);
    std::vector<std::thread> threads;
    for (auto &got : side_by_side)
        threads.emplace_back([&rows, &got] {
            for (int round = 0; round < kRounds; ++round)
                for (std::string &t : read_and_grade(rows))
                    got.push_back(std::move(t));
        });
    for (std::thread &t : threads)
        t.join();
    for (const auto &got : side_by_side)
        EXPECT_EQ(got, alone);
}

// The settings an initialisation reads on one thread are those of every thread: with the MSI
// section naming the MOD 11 check only, a thread that read before it and one started after it both
// refuse a modulo-10 MSI and read a MOD 11 one; with no check named again, both read the
// modulo-10 print.
TEST(LinearThreads, AnInitialisationOnOneThreadHoldsForEvery)
{
    ht::SymbolOptions mod10, mod11;
    mod10.option_2 = 1;
    mod11.option_2 = 3;
    const std::vector<ht::ElementRow> mod10_row{
        ht::element_row(ht::make_symbol(BARCODE_MSI_PLESSEY, "80527499", mod10), 0)};
    const std::vector<ht::ElementRow> mod11_row{
        ht::element_row(ht::make_symbol(BARCODE_MSI_PLESSEY, "80527419", mod11), 0)};
    auto message_of = [](const std::vector<ht::ElementRow> &row) {
        const std::string text = read_and_grade(row).front();
        return text.substr(0, text.find(' '));
    };
    // The worker reads at each step the main thread lets it reach, on the same thread throughout.
    std::barrier sync(2);
    std::vector<std::string> worker;
    std::thread t([&] {
        for (int step = 0; step < 3; ++step) {
            sync.arrive_and_wait();
            worker.push_back(message_of(mod10_row) + " " + message_of(mod11_row));
            sync.arrive_and_wait();
        }
    });
    auto fresh_thread = [&] {
        std::string text;
        std::thread([&] { text = message_of(mod10_row) + " " + message_of(mod11_row); }).join();
        return text;
    };
    const char *sections[] = {"[MSI]\ncdmthd=0,0\n", "[MSI]\ncdmthd=0,1\n", "[MSI]\ncdmthd=0,0\n"};
    const char *want[] = {"80527499 80527419", "<none> 80527419", "80527499 80527419"};
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(sections[step]);
        EXPECT_EQ(init_with_settings(sections[step]), 0);
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        EXPECT_EQ(worker.back(), want[step]);
        EXPECT_EQ(fresh_thread(), want[step]);
    }
    t.join();
}
