// Sheets of EAN-13 symbols through the decode manager, as a print shop's sheet inspection decodes
// them: every symbol of the frame is read once, however many; a stop, wherever it is answered,
// keeps the symbols found, transmitting only reads confirmed by then; and while one handle
// searches or confirms its reads, a handle on another thread decodes.
#include "scan_fixture.h"

#include <hbx/sheet.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace decmgr_test;

// A module of 330 um at 3 pixels, each symbol with 12 modules of quiet zone all round.
constexpr double kPixelUm = 110, kPpm = 3, kZone = 12;

// An EAN-13 of its own digits for the k-th symbol of a sheet: twelve digits and the check digit
// zint adds, weighted 1 and 3 from the left.
struct Ean {
    std::string digits, message;
    explicit Ean(int k)
    {
        char text[16];
        std::snprintf(text, sizeof text, "590%09d", 1000 + 37 * k);
        digits = text;
        int sum = 0;
        for (size_t i = 0; i < digits.size(); ++i)
            sum += (digits[i] - '0') * (i % 2 == 0 ? 1 : 3);
        message = digits + char('0' + (10 - sum % 10) % 10);
    }
};

ht::Scene camera()
{
    return {.blur_sigma = 0.6, .noise_sigma = 300, .seed = 3, .supersample = 3};
}

// `across` x `down` EAN-13 symbols, each rendered alone and pasted into a cell of its own, the
// cells `kBorder` pixels inside the frame's edges.
constexpr int kBorder = 40;

struct EanSheet {
    ht::Sheet sheet;
    std::multiset<std::string> messages;

    EanSheet(int across, int down)
    {
        std::vector<ht::Rendered> symbols;
        int cell_w = 0, cell_h = 0;
        for (int k = 0; k < across * down; ++k) {
            const Ean ean(k);
            symbols.push_back(ht::render_single(ht::make_symbol(BARCODE_EANX, ean.digits),
                                                {.ppm = kPpm, .quiet_zone = kZone}, camera()));
            cell_w = std::max(cell_w, symbols.back().image.width());
            cell_h = std::max(cell_h, symbols.back().image.height());
            messages.insert(ean.message);
        }
        sheet = ht::blank_sheet(across * cell_w + 2 * kBorder, down * cell_h + 2 * kBorder, 52000);
        for (int k = 0; k < across * down; ++k) {
            const ht::Rendered &r = symbols[size_t(k)];
            // Centred on a whole pixel of the image: pasted as rendered.
            ht::paste(sheet, r, Ean(k).message, kBorder + (k % across) * cell_w + r.image.width() / 2.0,
                      kBorder + (k / across) * cell_h + r.image.height() / 2.0);
        }
    }
    const img &image() const { return *sheet.image.get(); }
};

// A decode that counts the host's asks, noting how many codes were located at each, and answers
// stop at ask `stop_at` (0: never).
struct SheetDecode {
    int stop_at = 0;
    int asks = 0;
    std::vector<int> located_at; // asks made before each code was reported
    int codes = 0;
    std::vector<std::string> messages;
    int undecoded = 0;

    static int32_t ask(void *user)
    {
        auto *r = static_cast<SheetDecode *>(user);
        return ++r->asks == r->stop_at ? 0 : 1;
    }
    static void locate(void *user, int32_t, const iquad *)
    {
        auto *r = static_cast<SheetDecode *>(user);
        r->located_at.push_back(r->asks);
    }
    void decode(void *h, const img &image)
    {
        hand_over(h, image, kPixelUm);
        ASSERT_EQ(hbx_dec_mgr_set_continue_callback(h, ask, this), 0);
        ASSERT_EQ(hbx_dec_mgr_set_locate_callback(h, locate, this), 0);
        codes = hbx_dec_mgr_decode(h, 0);
        hbx_dec_mgr_set_continue_callback(h, nullptr, nullptr);
        hbx_dec_mgr_set_locate_callback(h, nullptr, nullptr);
        for (int i = 0; i < codes; ++i) {
            TDecMgrDecodeInfo d{};
            ASSERT_EQ(hbx_dec_mgr_get_decode_info(h, &d, i), 0);
            if (d.MessageLength > 0)
                messages.push_back(message_of(h, i));
            else
                ++undecoded;
        }
    }
};

// A decode of an `across` x `down` sheet gives each symbol's message once and nothing else.
void expect_each_read_once(int across, int down)
{
    const EanSheet sheet(across, down);
    Handle h;
    SheetDecode run;
    run.decode(h, sheet.image());
    EXPECT_EQ(run.codes, across * down);
    EXPECT_EQ(std::multiset<std::string>(run.messages.begin(), run.messages.end()), sheet.messages);
}

} // namespace

// A sheet of 104 symbols, 8 to a row, each of which reads alone, reads 104: the decode manager
// once asked the finder for 64 symbols at most, and the rest of the sheet was never looked for.
TEST(LinearSheet, EverySymbolOfASheetOf104IsReadOnce)
{
    expect_each_read_once(8, 13);
}

// Rows of 12 symbols read whole: a line along a row reads the first symbol along it and is read
// again past it, and past 8 symbols the symbols at the row's far end were never reached.
TEST(LinearSheet, RowsOfTwelveSymbolsReadWhole)
{
    expect_each_read_once(12, 2);
}

// The host is asked between the lines that confirm each read, and a stop answered anywhere keeps
// every symbol the finder found: those confirmed before it with their messages, the others located
// and not decoded (an unconfirmed read is no message). Once told to stop, the decode asks no more.
// A stop answered within the finder's search or at the last ask kept no symbol at all.
TEST(LinearSheet, AStopKeepsTheSymbolsFound)
{
    const EanSheet sheet(3, 2);
    Handle h;
    SheetDecode full;
    full.decode(h, sheet.image());
    ASSERT_EQ(full.codes, 6);
    ASSERT_EQ(full.messages.size(), 6u);
    ASSERT_EQ(full.located_at.size(), 6u);
    // Each symbol's confirmation asks alike: the same lines over the same geometry.
    const int per_symbol = full.located_at[1] - full.located_at[0];
    EXPECT_GE(per_symbol, 2) << "asked within a symbol's confirmation";
    for (size_t i = 1; i < full.located_at.size(); ++i)
        EXPECT_EQ(full.located_at[i] - full.located_at[i - 1], per_symbol);
    EXPECT_EQ(full.asks, full.located_at.back());

    const struct {
        const char *where;
        int stop_at;
        size_t messages;
    } stops[] = {
        {"the finder's last ask", full.located_at[0] - per_symbol, 0},
        {"the first ask of the second symbol's confirmation", full.located_at[0] + 1, 1},
        {"the last ask", full.asks, 5},
    };
    for (const auto &stop : stops) {
        SCOPED_TRACE(stop.where);
        SheetDecode run;
        run.stop_at = stop.stop_at;
        run.decode(h, sheet.image());
        EXPECT_EQ(run.asks, stop.stop_at);
        EXPECT_EQ(run.codes, 6);
        EXPECT_EQ(run.messages.size(), stop.messages);
        EXPECT_EQ(run.undecoded, run.codes - int(run.messages.size()));
        for (const std::string &m : run.messages)
            EXPECT_EQ(sheet.messages.count(m), 1u) << m;
    }
}

// One handle decoding a sheet holds no other: a second handle on another thread decodes a symbol
// while the first is parked in its continue callback: in the Data Matrix search, at the linear
// finder's last ask and between two lines of a confirmation. The Data Matrix search, the finder's search and the
// confirmation each once held a process-wide lock throughout.
TEST(LinearSheet, AnotherHandleDecodesWhileOneSearchesOrConfirms)
{
    const EanSheet sheet(3, 2);
    const Ean one(500);
    const ht::Rendered single = ht::render_single(ht::make_symbol(BARCODE_EANX, one.digits),
                                                  {.ppm = kPpm, .quiet_zone = kZone}, camera());
    const ht::Rendered matrix = ht::render_single(ht::make_symbol(BARCODE_DATAMATRIX, "SHEET-0042"),
                                                  {.ppm = 6, .quiet_zone = 2}, camera());
    const std::multiset<std::string> matrix_message{"SHEET-0042"};
    Handle h;
    SheetDecode full, alone;
    full.decode(h, sheet.image());
    ASSERT_EQ(full.located_at.size(), 6u);
    const int per_symbol = full.located_at[1] - full.located_at[0];
    alone.decode(h, *matrix.image.get());
    ASSERT_EQ(alone.located_at.size(), 1u);
    const struct {
        const char *where;
        const img &frame;
        const std::multiset<std::string> &messages;
        int park_at;
    } parks[] = {
        // The plug-in asks as it goes on to look for a next symbol.
        {"the Data Matrix search's ask after its symbol", *matrix.image.get(), matrix_message,
         alone.located_at[0] + 1},
        {"the finder's last ask", sheet.image(), sheet.messages, full.located_at[0] - per_symbol},
        {"between two lines of the second confirmation", sheet.image(), sheet.messages, full.located_at[0] + 1},
    };
    for (const auto &park : parks) {
        SCOPED_TRACE(park.where);
        std::mutex m;
        std::condition_variable changed;
        struct Parking {
            std::mutex &m;
            std::condition_variable &changed;
            int park_at;
            int asks = 0;
            bool parked = false, first_done = false, second_done = false, second_done_while_parked = false;
        } parking{m, changed, park.park_at};
        const auto ask = [](void *user) -> int32_t {
            auto *p = static_cast<Parking *>(user);
            std::unique_lock lock(p->m);
            if (++p->asks != p->park_at)
                return 1;
            p->parked = true;
            p->changed.notify_all();
            // Released by the second handle's end; the bound only ends a deadlock as a failure.
            p->changed.wait_for(lock, std::chrono::minutes(2), [p] { return p->second_done; });
            p->second_done_while_parked = p->second_done;
            return 1;
        };

        std::string second_message;
        std::thread second([&] {
            {
                std::unique_lock lock(m);
                changed.wait(lock, [&] { return parking.parked || parking.first_done; });
            }
            Handle other;
            hand_over(other, *single.image.get(), kPixelUm);
            if (hbx_dec_mgr_decode(other, 0) == 1)
                second_message = message_of(other, 0);
            const std::lock_guard lock(m);
            parking.second_done = true;
            changed.notify_all();
        });
        hand_over(h, park.frame, kPixelUm);
        ASSERT_EQ(hbx_dec_mgr_set_continue_callback(h, ask, &parking), 0);
        const int codes = hbx_dec_mgr_decode(h, 0);
        hbx_dec_mgr_set_continue_callback(h, nullptr, nullptr);
        {
            const std::lock_guard lock(m);
            parking.first_done = true;
            changed.notify_all();
        }
        second.join();
        EXPECT_TRUE(parking.parked);
        EXPECT_TRUE(parking.second_done_while_parked);
        EXPECT_EQ(second_message, one.message);
        std::multiset<std::string> read;
        for (int i = 0; i < codes; ++i)
            read.insert(message_of(h, i));
        EXPECT_EQ(read, park.messages);
    }
}

// Handles on four threads decoding at once, each its own frame (two sheets of EAN-13, a Data Matrix,
// a Code 128), read what each reads alone: no stage shares its working state between handles.
TEST(LinearSheet, HandlesOnFourThreadsReadWhatEachReadsAlone)
{
    const EanSheet sheet(3, 2), small_sheet(2, 1);
    const ht::Rendered matrix = ht::render_single(ht::make_symbol(BARCODE_DATAMATRIX, "SHEET-0042"),
                                                  {.ppm = 6, .quiet_zone = 2}, camera());
    const ht::Rendered code128 = ht::render_single(ht::make_symbol(BARCODE_CODE128, "SIDE BY SIDE 7"),
                                                   {.ppm = kPpm, .quiet_zone = kZone}, camera());
    const img *frames[] = {&sheet.image(), &small_sheet.image(), matrix.image.get(), code128.image.get()};
    auto read = [](const img &frame) {
        Handle h;
        SheetDecode run;
        run.decode(h, frame);
        std::multiset<std::string> messages(run.messages.begin(), run.messages.end());
        messages.insert(std::to_string(run.undecoded) + " not decoded");
        return messages;
    };
    std::vector<std::multiset<std::string>> alone;
    for (const img *f : frames)
        alone.push_back(read(*f));
    EXPECT_EQ(alone[0].size(), 7u);
    EXPECT_EQ(alone[2].count("SHEET-0042"), 1u);
    EXPECT_EQ(alone[3].count("SIDE BY SIDE 7"), 1u);

    std::vector<std::multiset<std::string>> together(std::size(frames));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(frames); ++i)
        threads.emplace_back([&, i] {
            // Twice, so that one handle's search overlaps another's confirmation.
            together[i] = read(*frames[i]);
            if (read(*frames[i]) != together[i])
                together[i].insert("a second decode differs");
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(together, alone);
}
