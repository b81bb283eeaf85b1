// Laetus measures on hand-made element sequences: graded widths, structure faults, wide spaces, print
// gain, and the parameter list as the application reads it, by byte offsets.
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "finder.h"
#include "finder_host.h"
#include <hbx/param_list_reader.h>

namespace lf = hbx::linear_finder;

namespace {

enum { NB = 0, WB = 1, NS = 2, WS = 3, LQ = 4, RQ = 5 };

struct El {
    int kind;
    double width;
};

// A standard code owning its elements; element i is drawn as a 10-pixel column from x = 10 i.
struct Code {
    explicit Code(std::vector<El> els, int type = 0)
    {
        for (size_t i = 0; i < els.size(); ++i) {
            hbx_laetus_element e{};
            e.kind = els[i].kind;
            e.width = els[i].width;
            e.reflectance = e.kind == NB || e.kind == WB ? 0.1 : 0.8;
            e.valid = 1;
            const int x = int(10 * i);
            e.quad = {{{x, 0}, {x + 10, 0}, {x + 10, 50}, {x, 50}}};
            elements.push_back(e);
        }
        r.type = type;
        r.standard_read = 42;
        r.inverted_read = 51;
        r.elements = elements.data();
        r.element_count = int32_t(elements.size());
        r.location = {{{-5, -5}, {int(10 * els.size()) + 5, -5}, {int(10 * els.size()) + 5, 55}, {-5, 55}}};
    }
    std::vector<hbx_laetus_element> elements;
    hbx_laetus_result r{};
};

// Kinds after the measures, in element order.
std::vector<int> kinds(const Code &c)
{
    std::vector<int> k;
    for (const hbx_laetus_element &e : c.elements)
        k.push_back(e.kind);
    return k;
}

// A code with a ratio and two trailing wide spaces (wider than the mean space, each before a wide
// bar) and no structure fault.
Code two_wide_spaces()
{
    return Code({{LQ, 6500}, {NB, 500}, {NS, 1000}, {WB, 1500}, {NS, 1000}, {NB, 500}, {NS, 1000},
                 {WB, 1500}, {NS, 1600}, {WB, 1500}, {NS, 1600}, {WB, 1500}, {RQ, 7000}});
}

// Frees the trees of a parameter list.
struct ParamList {
    std::array<THBXTopLevelParam, 14> entries{};
    int n = 0;
    ~ParamList()
    {
        for (int i = 0; i < n; ++i)
            hbx_param_free(&entries[size_t(i)].param);
    }
};

} // namespace

TEST(LaetusMeasures, WidthsAreGradedAgainstTheTypeLimits)
{
    struct Case {
        double x;
        int kind, type, band, status;
    };
    const Case cases[] = {
        {430, NB, 0, 50, hbx_status_pass}, {380, NB, 0, 50, hbx_status_warn}, {340, NB, 0, 50, hbx_status_fail},
        {380, NB, 0, 0, hbx_status_fail},   // without the band a short bar fails outright
        {720, NB, 0, 50, hbx_status_fail},  // a narrow bar too wide has no warning band
        {2500.5, WB, 0, 0, hbx_status_pass}, {2540, WB, 0, 50, hbx_status_warn}, {2560, WB, 0, 50, hbx_status_fail},
        {1250, WB, 0, 50, hbx_status_fail}, // a wide bar too narrow has none either
        {870, NS, 0, 50, hbx_status_warn},  {2540, NS, 0, 50, hbx_status_warn}, {2560, WS, 0, 50, hbx_status_fail},
        {5999.5, LQ, 0, 0, hbx_status_pass}, {5999, LQ, 0, 0, hbx_status_fail}, {90000, RQ, 0, 50, hbx_status_pass},
        {2480, RQ, 3, 0, hbx_status_fail},  {250, NB, 3, 0, hbx_status_pass},  {250, NB, 1, 0, hbx_status_fail},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " um, kind " << c.kind << ", type " << c.type << ", band " << c.band);
        hbx_param node{};
        lf::grade_element(node, c.x, c.kind, c.type, c.band);
        EXPECT_EQ(node.kind, hbx_kind_dim);
        EXPECT_EQ(node.p.dim.unit, hbx_unit_um);
        EXPECT_EQ(node.p.dim.status, c.status);
        EXPECT_DOUBLE_EQ(node.p.dim.value.u.d.value, c.x);
        EXPECT_DOUBLE_EQ(node.p.dim.min.u.d.value, lf::laetus_lower(c.type, c.kind));
        // Quiet zones have a minimum only.
        EXPECT_EQ((node.p.dim.flags & HBX_DIM_MAX) != 0, c.kind < LQ);
    }
    EXPECT_EQ(lf::laetus_nominal(4, NB), -1);
    EXPECT_EQ(lf::laetus_upper(0, 6), -1);
}

TEST(LaetusMeasures, StructureFaults)
{
    const lf::LaetusSettings s;
    struct Case {
        const char *what;
        std::vector<El> els;
        int bits;
    };
    const Case cases[] = {
        {"sound", {{LQ, 7000}, {NB, 500}, {NS, 1000}, {WB, 1500}, {NS, 1000}, {NB, 500}, {RQ, 7000}}, 0},
        {"narrow bar after a wide space",
         {{LQ, 7000}, {NB, 500}, {NS, 1000}, {WB, 1500}, {WS, 1500}, {NB, 500}, {RQ, 7000}}, 2},
        {"four wide spaces, no narrow bar",
         {{LQ, 7000}, {WB, 1500}, {WS, 1500}, {WB, 1500}, {WS, 1500}, {WB, 1500}, {WS, 1500}, {WB, 1500},
          {WS, 1500}, {WB, 1500}, {RQ, 7000}},
         1 | 8},
        {"two narrow bars", {{LQ, 7000}, {NB, 500}, {NS, 1000}, {NB, 500}, {RQ, 7000}}, 4 | 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lf::check_structure(Code(c.els).r, s), c.bits);
    }
    lf::LaetusSettings none = s;
    none.shortest_code = 0;
    EXPECT_EQ(lf::check_structure(hbx_laetus_result{}, s), 28);
    EXPECT_EQ(lf::check_structure(hbx_laetus_result{}, none), 12);
}

TEST(LaetusMeasures, AutomaticWideSpaces)
{
    lf::LaetusSettings s;
    Code two = two_wide_spaces();
    EXPECT_DOUBLE_EQ(lf::average_dims(two.r, s), 3);
    EXPECT_EQ(two.r.wide_space_count, 2);
    EXPECT_DOUBLE_EQ(two.r.wide_space, 1600);
    EXPECT_DOUBLE_EQ(two.r.narrow_space, 1000);
    EXPECT_DOUBLE_EQ(two.r.narrow_bar, 500);
    EXPECT_DOUBLE_EQ(two.r.wide_bar, 1500);
    EXPECT_EQ(kinds(two), (std::vector<int>{LQ, NB, NS, WB, NS, NB, NS, WB, WS, WB, WS, WB, RQ}));

    // Four trailing wide spaces, at most three taken: the fourth, left a narrow space, is as wide
    // as the taken ones, so they only count when narrow spaces are compared with the wide mean.
    const std::vector<El> four{{LQ, 7000}, {NB, 500}, {NS, 1000}, {NB, 500},  {NS, 1000}, {WB, 1500},
                               {NS, 2000}, {WB, 1500}, {NS, 2000}, {WB, 1500}, {NS, 2000}, {WB, 1500},
                               {NS, 2000}, {WB, 1500}, {RQ, 7000}};
    s.allow_wider_narrow_space = true;
    Code taken(four);
    lf::average_dims(taken.r, s);
    EXPECT_EQ(taken.r.wide_space_count, 3);
    EXPECT_DOUBLE_EQ(taken.r.wide_space, 2000);
    EXPECT_EQ(kinds(taken), (std::vector<int>{LQ, NB, NS, NB, NS, WB, NS, WB, WS, WB, WS, WB, WS, WB, RQ}));
    s.allow_wider_narrow_space = false;
    Code refused(four);
    lf::average_dims(refused.r, s);
    EXPECT_EQ(refused.r.wide_space_count, 0);
    EXPECT_EQ(refused.r.wide_space, 0);

    // A space before a narrow bar only counts with allow_coloured_narrow.
    const std::vector<El> coloured{{LQ, 7000}, {NB, 500}, {NS, 1000}, {WB, 1500}, {NS, 1000},
                                   {WB, 1500}, {NS, 1600}, {NB, 500}, {RQ, 7000}};
    Code plain(coloured);
    lf::average_dims(plain.r, s);
    EXPECT_EQ(plain.r.wide_space_count, 0);
    s.allow_coloured_narrow = true;
    Code allowed(coloured);
    lf::average_dims(allowed.r, s);
    EXPECT_EQ(allowed.r.wide_space_count, 1);

    // Trailing spaces narrower than the type's lowest wide space are no wide spaces.
    Code mini({{LQ, 7000}, {NB, 500}, {NS, 900}, {WB, 1500}, {NS, 1100}, {WB, 1500}, {RQ, 7000}});
    lf::average_dims(mini.r, s);
    EXPECT_EQ(mini.r.wide_space_count, 0);
}

TEST(LaetusMeasures, WideSpacesNamedBySettings)
{
    lf::LaetusSettings s;
    s.auto_wide_space = false;
    s.coloured_bar_count = 2;
    Code c({{LQ, 7000}, {NB, 500}, {NS, 1000}, {WB, 1500}, {NS, 1200}, {NB, 500}, {NS, 1400}, {WB, 1500}, {RQ, 7000}});
    lf::average_dims(c.r, s);
    EXPECT_EQ(c.r.wide_space_count, 2);
    EXPECT_DOUBLE_EQ(c.r.wide_space, 1300);
    EXPECT_DOUBLE_EQ(c.r.narrow_space, 1000);
    EXPECT_EQ(kinds(c), (std::vector<int>{LQ, NB, NS, WB, WS, NB, WS, WB, RQ}));
    // More named than the code holds: only the spaces there are.
    s.coloured_bar_count = 9;
    Code short_code({{LQ, 7000}, {NB, 500}, {NS, 1000}, {WB, 1500}, {RQ, 7000}});
    lf::average_dims(short_code.r, s);
    EXPECT_EQ(short_code.r.wide_space_count, 1);
}

TEST(LaetusMeasures, PrintGain)
{
    // Bars 50 um too wide, spaces 30 um too narrow; quiet zones never count.
    const std::vector<El> grown{{LQ, 9000}, {NB, 550}, {NS, 970}, {WB, 1550}, {NS, 970}, {NB, 550}, {RQ, 6000}};
    lf::LaetusSettings s;
    s.auto_wide_space = false;
    Code bars_only(grown);
    lf::average_dims(bars_only.r, s);
    EXPECT_DOUBLE_EQ(bars_only.r.gain, 50);
    s.include_space_gain = true;
    Code with_spaces(grown);
    lf::average_dims(with_spaces.r, s);
    EXPECT_DOUBLE_EQ(with_spaces.r.gain, 40);
    EXPECT_NEAR(with_spaces.r.ratio, 1550.0 / 550, 1e-12);
    // Without spaces the bar mean is halved.
    Code no_space({{LQ, 9000}, {WB, 1550}, {RQ, 9000}});
    lf::average_dims(no_space.r, s);
    EXPECT_DOUBLE_EQ(no_space.r.gain, 25);
}

TEST(LaetusExports, SettingsComeFromTheLaetusSection)
{
    const auto &api = lftest::finder();
    const std::vector<El> grown{{LQ, 9000}, {NB, 550}, {NS, 970}, {WB, 1550}, {NS, 970}, {NB, 550}, {RQ, 6000}};
    // Only the lowest bit of a flag counts; the section is read whatever section is named.
    for (const auto &[text, gain] : {std::pair{"[laetus]\ninclude_space_gain = 3\n", 40.0},
                                     std::pair{"[laetus]\ninclude_space_gain = 2\n", 50.0}}) {
        SCOPED_TRACE(text);
        ini *store = ini_parse(text);
        api.initialise(store, "Linear");
        ini_free(store);
        Code c(grown);
        api.average_dims(&c.r);
        EXPECT_DOUBLE_EQ(c.r.gain, gain);
    }
    api.initialise(nullptr, "Linear");
    EXPECT_EQ(api.average_dims(nullptr), -1);
    EXPECT_EQ(api.check_structure(nullptr), 28);
    EXPECT_EQ(api.laetus_get_params(nullptr, nullptr, nullptr), 0);
}

TEST(LaetusExports, NoNarrowBar)
{
    const auto &api = lftest::finder();
    api.initialise(nullptr, "Linear");
    Code c({{LQ, 7000}, {WB, 1500}, {NS, 1000}, {WB, 1500}, {NS, 1000}, {WB, 1500}, {RQ, 7000}});
    EXPECT_EQ(api.average_dims(&c.r), -1);
    EXPECT_EQ(c.r.ratio, -1);
    ParamList list;
    list.n = api.laetus_get_params(list.entries.data(), nullptr, &c.r);
    // No ratio, narrow bar absent, no wide spaces; the structure entry holds the missing narrow bar.
    ASSERT_EQ(list.n, 11);
    param_list_view v;
    ASSERT_EQ(param_list_view_at(list.entries.data(), 3, nullptr, 0, &v), 0);
    EXPECT_EQ(v.id, hbx_param_narrow_bar);
    EXPECT_EQ(v.kind, hbx_kind_base);
    EXPECT_EQ(v.value_type, hbx_type_bool);
    EXPECT_EQ(v.value, 0);
    ASSERT_EQ(param_list_view_at(list.entries.data(), 8, nullptr, 0, &v), 0);
    EXPECT_EQ(v.id, hbx_param_structure);
    EXPECT_EQ(v.child_count, 1);
    const int first[] = {0};
    ASSERT_EQ(param_list_view_at(list.entries.data(), 8, first, 1, &v), 0);
    EXPECT_EQ(v.id, hbx_param_laetus_no_narrow_bar);
}

TEST(LaetusExports, ParameterListReadByOffsets)
{
    const auto &api = lftest::finder();
    api.initialise(nullptr, "Linear");
    Code c = two_wide_spaces();
    api.average_dims(&c.r);
    struct Expect {
        int id, category;
    };
    const std::vector<Expect> sound{{103, 1}, {104, 1}, {3, 1}, {1, 1}, {63, 1}, {64, 1}, {65, 1},
                                    {66, 1},  {67, 1},  {7, 1}, {8, 1}, {62, 5}, {51, 5}};
    {
        ParamList list;
        list.n = api.laetus_get_params(list.entries.data(), nullptr, &c.r);
        ASSERT_EQ(list.n, 13);
        param_list_view v;
        for (int i = 0; i < list.n; ++i) {
            ASSERT_EQ(param_list_view_at(list.entries.data(), i, nullptr, 0, &v), 0);
            EXPECT_EQ(v.id, sound[size_t(i)].id) << i;
            EXPECT_EQ(v.category, sound[size_t(i)].category) << i;
            EXPECT_EQ(v.valid, 1) << i;
        }
        param_list_view_at(list.entries.data(), 0, nullptr, 0, &v);
        EXPECT_EQ(v.value, 42);
        param_list_view_at(list.entries.data(), 2, nullptr, 0, &v); // gain 0 um, 0 % of the narrow bar
        EXPECT_EQ(v.kind, hbx_kind_dim);
        EXPECT_EQ(v.flags & HBX_DIM_SECOND, HBX_DIM_SECOND);
        param_list_view_at(list.entries.data(), 3, nullptr, 0, &v);
        EXPECT_DOUBLE_EQ(v.value, 3);
        param_list_view_at(list.entries.data(), 7, nullptr, 0, &v);
        EXPECT_DOUBLE_EQ(v.value, 1600);
        EXPECT_EQ(v.status, hbx_status_pass);
        param_list_view_at(list.entries.data(), 8, nullptr, 0, &v);
        EXPECT_EQ(v.value, 2);

        // Per element: graded widths (band 50) and reflectances, located by their outlines, a bar
        // sharing its instance with the space after it.
        param_list_view_at(list.entries.data(), 11, nullptr, 0, &v);
        EXPECT_EQ(v.kind, hbx_kind_param_loc_array);
        ASSERT_EQ(v.child_count, 13);
        for (int i = 0; i < 13; ++i) {
            SCOPED_TRACE(i);
            const int path[] = {i};
            ASSERT_EQ(param_list_view_at(list.entries.data(), 11, path, 1, &v), 0);
            EXPECT_EQ(v.kind, hbx_kind_dim);
            EXPECT_DOUBLE_EQ(v.value, c.elements[size_t(i)].width);
            EXPECT_EQ(v.status, hbx_status_pass);
            EXPECT_EQ(v.instance, i < 12 ? (i + 1) / 2 : -1);
            EXPECT_EQ(v.location_type, hbx_location_area);
            EXPECT_EQ(v.x0, 10 * i);
            EXPECT_EQ(v.y2, 50);
            EXPECT_EQ(v.valid, 1);
            ASSERT_EQ(param_list_view_at(list.entries.data(), 12, path, 1, &v), 0);
            EXPECT_EQ(v.kind, hbx_kind_percent);
            EXPECT_DOUBLE_EQ(v.value, c.elements[size_t(i)].reflectance * 100);
        }
        const int ids[] = {7, 63, 65, 64, 65, 63, 65, 64, 66, 64, 66, 64, 8};
        for (int i = 0; i < 13; ++i) {
            const int path[] = {i};
            param_list_view_at(list.entries.data(), 12, path, 1, &v);
            EXPECT_EQ(v.id, ids[i]) << i;
        }
    }
    {
        // A narrow bar after the wide spaces: the structure entry joins, the rest moves to details.
        c.elements[11] = {500, NB, {}, 0.1, 1, {}, c.elements[11].quad};
        ParamList list;
        list.n = api.laetus_get_params(list.entries.data(), nullptr, &c.r);
        ASSERT_EQ(list.n, 14);
        param_list_view v;
        param_list_view_at(list.entries.data(), 10, nullptr, 0, &v);
        EXPECT_EQ(v.id, hbx_param_right_qz);
        EXPECT_EQ(v.category, 1);
        param_list_view_at(list.entries.data(), 11, nullptr, 0, &v);
        EXPECT_EQ(v.id, hbx_param_structure);
        EXPECT_EQ(v.category, 5);
        EXPECT_EQ(v.kind, hbx_kind_param_array);
        EXPECT_EQ(v.location_type, hbx_location_area);
        EXPECT_EQ(v.x0, -5);
        ASSERT_EQ(v.child_count, 1);
        const int first[] = {0};
        param_list_view_at(list.entries.data(), 11, first, 1, &v);
        EXPECT_EQ(v.id, hbx_param_laetus_narrow_coloured_bar);
        EXPECT_EQ(v.value_type, hbx_type_bool);
        EXPECT_EQ(v.valid, 1);
        param_list_view_at(list.entries.data(), 13, nullptr, 0, &v);
        EXPECT_EQ(v.id, hbx_param_reflectance);
    }
}
