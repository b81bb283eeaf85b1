// Node constructors and setters: what each writes, what each leaves alone, and the inputs at the
// edge of their ranges.
#include <hbx/param_tree.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Frees the node's payload when a test leaves the scope, also after a failed ASSERT. The zeroed
// start lets the destructor run on a node that was never filled. Do not copy an Owned: both
// destructors would free the same payload.
struct Owned {
    hbx_param p{};
    ~Owned() { hbx_param_free(&p); }
};

TEST(ParamNode, ConstructorsOverwriteEverythingTheyDoNotName)
{
    hbx_param n;
    // The filler makes each byte that the constructor leaves unwritten show up in the memcmp
    // below, which covers all of the record, padding and unused payload included. That is why
    // expected is also built on zeroed memory.
    std::memset(&n, 0xA5, sizeof n);
    hbx_param_value v;
    hbx_param_init_base(&n, hbx_param_qr_version, 1, hbx_value_int(&v, 7));
    hbx_param expected;
    std::memset(&expected, 0, sizeof expected);
    expected.id = hbx_param_qr_version;
    expected.instance = -1;
    expected.valid = 1;
    expected.kind = hbx_kind_base;
    expected.p.base.type = hbx_type_int;
    expected.p.base.u.i = 7;
    EXPECT_EQ(std::memcmp(&n, &expected, sizeof n), 0);

    // A missing value is the zero value.
    hbx_param_init_percent(&n, hbx_param_rmin, 0, nullptr);
    EXPECT_EQ(n.kind, hbx_kind_percent);
    EXPECT_EQ(n.p.percent.type, hbx_type_int);
    EXPECT_EQ(n.p.percent.u.i, 0);
}

TEST(ParamNode, IsoIntRoundsHalvesAwayFromZeroAndKeepsOnlyPresentParts)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A grade of -1 stands for no grade. In rows where has_value is 0, the value column is only a
    // filler and is not compared. A node is valid as soon as one of the two parts is present.
    struct Case {
        double x;
        int grade;
        int has_value, value, has_grade, valid;
    } const cases[] = {
        {2.5, 4, 1, 3, 1, 1},
        {3.5, 0, 1, 4, 1, 1},
        {0.5, -1, 1, 1, 0, 1},
        {0.49999999999999994, -1, 1, 0, 0, 1}, // just below a half: x + 0.5 would round up
        {2.4999, -1, 1, 2, 0, 1},
        {0.0, -1, 1, 0, 0, 1},                 // 0 is a value
        {-0.5, 2, 0, 0, 1, 1},                 // negative: no value
        {-2.0, -1, 0, 0, 0, 0},                // neither part: not valid
        {nan, -1, 0, 0, 0, 0},
        {1e12, -1, 1, INT_MAX, 0, 1},          // beyond the int range: its end
        {std::numeric_limits<double>::infinity(), -1, 1, INT_MAX, 0, 1},
    };
    for (const Case &c : cases) {
        hbx_param n;
        hbx_param_init_iso_int(&n, hbx_param_modulation, c.x, c.grade);
        SCOPED_TRACE(testing::Message() << "x " << c.x << " grade " << c.grade);
        EXPECT_EQ(n.kind, hbx_kind_iso);
        EXPECT_EQ(n.instance, -1);
        EXPECT_EQ(n.p.iso.trusted, 1);
        EXPECT_EQ(n.p.iso.has_value, c.has_value);
        EXPECT_EQ(n.p.iso.has_grade, c.has_grade);
        EXPECT_EQ(n.valid, c.valid);
        // The parts are read only when present; for an absent part this test fixes the flag and
        // nothing else.
        if (c.has_value) {
            EXPECT_EQ(n.p.iso.value.type, hbx_type_int);
            EXPECT_EQ(n.p.iso.value.u.i, c.value);
        }
        if (c.has_grade) {
            EXPECT_EQ(n.p.iso.grade.type, hbx_type_int);
            EXPECT_EQ(n.p.iso.grade.u.i, c.grade);
        }
    }
}

TEST(ParamNode, IsoDoubleKeepsPresentPartsWithTheirDecimals)
{
    hbx_param n;
    // The measured value comes before the grade here, while hbx_param_init_iso takes the grade
    // first. Both are doubles, so the compiler does not notice a swap.
    hbx_param_init_iso_double(&n, hbx_param_growth, 12.34, -1.0, 1);
    EXPECT_EQ(n.valid, 1);
    EXPECT_EQ(n.p.iso.has_value, 1);
    EXPECT_EQ(n.p.iso.has_grade, 0);
    EXPECT_EQ(n.p.iso.value.type, hbx_type_double);
    EXPECT_EQ(n.p.iso.value.u.d.value, 12.34);
    EXPECT_EQ(n.p.iso.value.u.d.decimals, 1);
    // The node is used again on purpose: has_value was 1 after the first call and must be back to
    // 0, so nothing carries over.
    hbx_param_init_iso_double(&n, hbx_param_growth, -2.0, 3.0, 1);
    EXPECT_EQ(n.p.iso.has_value, 0);
    EXPECT_EQ(n.p.iso.has_grade, 1);
    EXPECT_EQ(n.p.iso.grade.u.d.value, 3.0);
}

TEST(ParamNode, StringsFromBytesAndFromText)
{
    // Whatever the input, the node ends up with a text that is not NULL and is terminated. A NULL
    // pointer or a negative length gives the empty text, even when the other argument looks
    // usable.
    struct Case {
        const char *what;
        const char *bytes;
        int length, expected_length;
    } const cases[] = {
        {"bytes", "abcdef", 3, 3},
        {"inner NUL", "a\0b", 3, 3},
        {"NULL pointer", nullptr, 5, 0},
        {"negative length", "abc", -1, 0},
        {"most negative length", "abc", INT_MIN, 0},
        {"zero length", "abc", 0, 0},
    };
    for (const Case &c : cases) {
        Owned n;
        hbx_param_init_string_n(&n.p, hbx_param_encodation, c.length, c.bytes);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(n.p.kind, hbx_kind_string);
        EXPECT_EQ(n.p.valid, 1);
        EXPECT_EQ(n.p.instance, -1);
        EXPECT_EQ(n.p.p.string.translatable, 0);
        EXPECT_EQ(n.p.p.string.length, c.expected_length);
        ASSERT_NE(n.p.p.string.text, nullptr);
        // The NULL pointer row has an expected length of 0, so this test also keeps memcmp from
        // being given a NULL source.
        if (c.expected_length > 0) {
            EXPECT_EQ(std::memcmp(n.p.p.string.text, c.bytes, c.expected_length), 0);
        }
        EXPECT_EQ(n.p.p.string.text[c.expected_length], '\0');
    }
    // The cast gives the list one element type; a bare nullptr would stop the compiler from
    // deducing it.
    for (const char *text : {"Unknown", "", static_cast<const char *>(nullptr)}) {
        Owned n;
        hbx_param_init_string(&n.p, hbx_param_xdim, text);
        EXPECT_EQ(n.p.p.string.translatable, 1);
        EXPECT_STREQ(n.p.p.string.text, text ? text : "");
        EXPECT_EQ(n.p.p.string.length, text ? static_cast<int>(std::strlen(text)) : 0);
    }
}

TEST(ParamNode, ArraysOfValuesStartZeroedOnTheirLine)
{
    const hbx_param_line line{1, 2, 3, 4};
    Owned d;
    hbx_param_init_double_array(&d.p, hbx_param_srp, 6, &line, 2, 0, 100, 17);
    // The array is only prepared at this point, so the node is not valid until its builder has
    // filled in the values and says so.
    EXPECT_EQ(d.p.valid, 0);
    EXPECT_EQ(d.p.location_type, hbx_location_line);
    EXPECT_EQ(d.p.location.line.x1, 3);
    // Stops the test before the loop could read past a shorter array.
    ASSERT_EQ(d.p.p.double_array.count, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(d.p.p.double_array.values[i], 0.0);
    EXPECT_EQ(d.p.p.double_array.ref_index, 17);

    for (int n : {0, -4}) {
        Owned a;
        hbx_param_init_int_array(&a.p, hbx_param_codeword, n, &line);
        EXPECT_EQ(a.p.p.int_array.count, 0);
        EXPECT_EQ(a.p.p.int_array.values, nullptr);
        Owned b;
        hbx_param_init_double_array(&b.p, hbx_param_srp, n, &line, 2, 0, 100, 0);
        EXPECT_EQ(b.p.p.double_array.count, 0);
        EXPECT_EQ(b.p.p.double_array.values, nullptr);
    }
    // Without a line there is no location.
    Owned u;
    hbx_param_init_int_array(&u.p, hbx_param_codeword, 2, nullptr);
    EXPECT_EQ(u.p.location_type, hbx_location_none);
}

// A child slot that its builder has already placed: the setters must not disturb these fields.
hbx_param placed_slot()
{
    // The placement values differ from what the constructors write, such as instance 3 against -1,
    // so a setter that resets one of them is caught.
    hbx_param n;
    std::memset(&n, 0, sizeof n);
    n.id = 1;
    n.instance = 3;
    n.valid = 1;
    n.kind = hbx_kind_unset;
    n.location_type = hbx_location_line;
    n.location.line = {10, 20, 30, 40};
    return n;
}

// The id and the kind are left out because the setters are meant to change them.
void expect_placement_kept(const hbx_param &n)
{
    EXPECT_EQ(n.instance, 3);
    EXPECT_EQ(n.valid, 1);
    EXPECT_EQ(n.location_type, hbx_location_line);
    EXPECT_EQ(n.location.line.y1, 40);
}

TEST(ParamNode, SettersWriteOnlyTheirFields)
{
    hbx_param n = placed_slot();
    // The last argument becomes the trusted flag. It is 0 here because the placed slot is marked
    // valid, which shows that the two are independent.
    hbx_param_set_iso_grade(&n, hbx_param_decode, 2.75, 2, 0);
    expect_placement_kept(n);
    EXPECT_EQ(n.id, hbx_param_decode);
    EXPECT_EQ(n.kind, hbx_kind_iso);
    EXPECT_EQ(n.p.iso.has_grade, 1);
    EXPECT_EQ(n.p.iso.has_value, 0);
    EXPECT_EQ(n.p.iso.grade.u.d.value, 2.75);
    EXPECT_EQ(n.p.iso.grade.u.d.decimals, 2);
    EXPECT_EQ(n.p.iso.trusted, 0);

    n = placed_slot();
    hbx_param_set_iso_value(&n, hbx_param_rmax, 81.3, 1);
    expect_placement_kept(n);
    EXPECT_EQ(n.p.iso.has_grade, 0);
    EXPECT_EQ(n.p.iso.has_value, 1);
    EXPECT_EQ(n.p.iso.value.u.d.decimals, 1);

    n = placed_slot();
    hbx_param_init_iso(&n, hbx_param_symbol_contrast, 4.0, 70.5, 0, 1);
    expect_placement_kept(n);
    // Both flags are 0 or 1, so a sum of 2 means that both parts are present.
    EXPECT_EQ(n.p.iso.has_grade + n.p.iso.has_value, 2);
    EXPECT_EQ(n.p.iso.grade.u.d.decimals, 0);
    EXPECT_EQ(n.p.iso.value.u.d.decimals, 1);
    EXPECT_EQ(n.p.iso.value.u.d.value, 70.5);

    n = placed_slot();
    hbx_param_init_ratio(&n, hbx_param_ratio, 2.6);
    expect_placement_kept(n);
    EXPECT_EQ(n.p.dim.unit, hbx_unit_ratio);
    EXPECT_EQ(n.p.dim.value.u.d.decimals, 1);
}

TEST(ParamNode, DimensionFlagsFollowTheLastLimitCall)
{
    hbx_param_value lo, hi;
    hbx_value_int(&lo, 80);
    hbx_value_int(&hi, 200);
    hbx_param n = placed_slot();
    hbx_param_init_dim(&n, hbx_param_xdim, 250, 1);
    EXPECT_EQ(n.p.dim.unit, hbx_unit_um);
    EXPECT_EQ(n.p.dim.flags, 0);

    // One flag bit says for both limits whether they are percentages, so the last call decides for
    // the pair. The maximum set here as a percentage loses that meaning when the minimum is set
    // with 0, and gets it back when the minimum is set again with 1. The MIN and MAX bits
    // themselves stay set.
    hbx_param_set_max(&n, &hi, 1);
    EXPECT_EQ(n.p.dim.flags, HBX_DIM_MAX | HBX_DIM_LIMITS_PCT);
    hbx_param_set_min(&n, &lo, 0);
    EXPECT_EQ(n.p.dim.flags, HBX_DIM_MAX | HBX_DIM_MIN);
    EXPECT_EQ(n.p.dim.min.u.i, 80);
    EXPECT_EQ(n.p.dim.max.u.i, 200);
    hbx_param_set_min(&n, &lo, 1);
    EXPECT_EQ(n.p.dim.flags, HBX_DIM_MAX | HBX_DIM_MIN | HBX_DIM_LIMITS_PCT);

    // The percentage form sets the flags to exactly "second value present".
    hbx_param_init_dim_pct(&n, hbx_param_xdim, 250, 1, 75.76, 0);
    // The earlier MIN and MAX bits are gone, so limits have to be set after this call, not before
    // it.
    EXPECT_EQ(n.p.dim.flags, HBX_DIM_SECOND);
    EXPECT_EQ(n.p.dim.second.u.d.value, 75.76);
    expect_placement_kept(n);

    // Limits belong to dimensions only: a text keeps its pointer and length.
    Owned s;
    hbx_param_init_string(&s.p, hbx_param_xdim, "Unknown");
    // This is a plain byte copy for comparison; the text still belongs to s and must not be freed
    // through it. Text and dimension share the same payload bytes, so a limit written here would
    // overwrite string fields.
    const hbx_param before = s.p;
    hbx_param_set_min(&s.p, &lo, 1);
    hbx_param_set_max(&s.p, &hi, 1);
    EXPECT_EQ(std::memcmp(&s.p, &before, sizeof before), 0);
}

TEST(ParamNode, ValuesCarryTheirTypeAndOnlyTheirBytes)
{
    hbx_param_value v;
    // With all bits set beforehand, each byte that the value function fails to clear shows up in
    // the comparison.
    std::memset(&v, 0xFF, sizeof v);
    hbx_value_char(&v, 'Z');
    unsigned char expected[24] = {};
    // The type sits at byte 0 and the payload at byte 8 of the 24-byte value. Writing the type as
    // a single byte assumes a little-endian machine.
    expected[0] = hbx_type_char;
    expected[8] = 'Z';
    EXPECT_EQ(std::memcmp(&v, expected, sizeof expected), 0);

    hbx_value_bool(&v, -7, hbx_bool_present_absent);
    EXPECT_EQ(v.u.b.value, 1);
    EXPECT_EQ(v.u.b.style, hbx_bool_present_absent);
    hbx_value_bool(&v, 0, hbx_bool_yes_no);
    EXPECT_EQ(v.u.b.value, 0);
}

} // namespace
