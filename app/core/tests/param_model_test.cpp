// The parameter model on trees built with the parameter tree's own constructors, as the plug-ins
// build them: grade letters and statuses, rounding, every value text, array statuses, names, the walk.
#include "hbx/app/app_catalogue.h"
#include "hbx/app/param_model.h"

#include "test_util.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace hbx::app;

namespace {

// Owns a tree for the length of a test.
struct Tree {
    hbx_param p{};
    explicit Tree(const hbx_param& root) : p(root) {}
    ~Tree() { hbx_param_free(&p); }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    // Takes child over: appends a deep copy and frees the original.
    Tree& add(hbx_param child)
    {
        hbx_param_append(&p, &child);
        hbx_param_free(&child);
        return *this;
    }
};

// parent with the children appended (each taken over).
hbx_param with(hbx_param parent, std::vector<hbx_param> kids)
{
    for (hbx_param& k : kids) {
        hbx_param_append(&parent, &k);
        hbx_param_free(&k);
    }
    return parent;
}

class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& l) { QLocale::setDefault(l); }
    ~DefaultLocale() { QLocale::setDefault(old_); }

private:
    QLocale old_;
};

hbx_param_value intValue(int v)
{
    hbx_param_value out;
    return *hbx_value_int(&out, v);
}

hbx_param_value doubleValue(double v, int decimals)
{
    hbx_param_value out;
    return *hbx_value_double(&out, v, decimals);
}

hbx_param base(const hbx_param_value& v, int id = hbx_param_ratio)
{
    hbx_param p;
    return *hbx_param_init_base(&p, id, 1, &v);
}

hbx_param boolParam(bool v, int style)
{
    hbx_param_value b;
    return base(*hbx_value_bool(&b, v, style), hbx_param_qz_ok);
}

hbx_param charParam(int c)
{
    hbx_param_value v;
    return base(*hbx_value_char(&v, char(c)), hbx_param_structure);
}

// grade or value below 0: absent.
hbx_param iso(double grade, double value = -1, int decimals = 1, int id = hbx_param_symbol_contrast)
{
    hbx_param p;
    return *hbx_param_init_iso_double(&p, id, value, grade, decimals);
}

hbx_param dim(const hbx_param_value& v, int unit = hbx_unit_um, int status = hbx_status_na)
{
    hbx_param p;
    hbx_param_init_dim_unit(&p, hbx_param_xdim, 1, unit, &v);
    p.p.dim.status = status;
    return p;
}

hbx_param dimWithLimits(const hbx_param_value& v, const hbx_param_value* min, const hbx_param_value* max,
                        bool percent, const hbx_param_value* second = nullptr)
{
    hbx_param p;
    if (second != nullptr)
        hbx_param_init_dim_unit_pct(&p, hbx_param_xdim, 1, hbx_unit_um, &v, second);
    else
        hbx_param_init_dim_unit(&p, hbx_param_xdim, 1, hbx_unit_um, &v);
    if (min != nullptr)
        hbx_param_set_min(&p, min, percent);
    if (max != nullptr)
        hbx_param_set_max(&p, max, percent);
    return p;
}

hbx_param check(int read, int expected)
{
    hbx_param p;
    return *hbx_param_init_check(&p, hbx_param_cdok, 1, read, expected);
}

hbx_param text(const char* s, bool translatable = false)
{
    hbx_param p;
    hbx_param_init_string_n(&p, hbx_param_encodation, int32_t(std::strlen(s)), s);
    p.p.string.translatable = translatable;
    return p;
}

hbx_param array(int id = hbx_param_params_by_scan, bool plain = true)
{
    hbx_param p;
    return *hbx_param_init_array(&p, id, 0, plain);
}

hbx_param percent(double v)
{
    hbx_param p;
    hbx_param_value d = doubleValue(v, 1);
    return *hbx_param_init_percent(&p, hbx_param_codeword_yield, 1, &d);
}

hbx_param intArray(std::vector<int> values)
{
    hbx_param p;
    hbx_param_init_int_array(&p, hbx_param_codeword, int32_t(values.size()), nullptr);
    for (size_t i = 0; i < values.size(); ++i)
        p.p.int_array.values[i] = values[i];
    p.valid = 1;
    return p;
}

QString u8(const char* s)
{
    return QString::fromUtf8(s);
}

class ParamModel : public testing::Test {
protected:
    void SetUp() override { InitParamDescriptions(); }
    DefaultLocale c_{QLocale::c()};
};

} // namespace

// Letter bands and their edges; the letter of an "iso" text comes from the unrounded grade while its
// number is rounded to the grade's decimals.
TEST_F(ParamModel, GradeLettersAndIsoTexts)
{
    const struct {
        double grade;
        char letter;
    } letters[] = {{4.0, 'A'}, {3.45, 'A'}, {3.44, 'B'}, {2.45, 'B'}, {2.44, 'C'}, {1.45, 'C'}, {0.45, 'D'},
                   {0.44, 'F'}, {0.0, 'F'}, {-0.01, '?'}, {std::nan(""), '?'}};
    for (const auto& c : letters)
        EXPECT_EQ(GradeLetter(c.grade), QChar(c.letter)) << c.grade;

    const struct {
        hbx_param p;
        const char* text;
    } isos[] = {
        {iso(3.449), "3.4 (B)"},
        {iso(3.45), "3.5 (A)"},
        {iso(4.0, 74.0, 1), "4.0 (A), 74.0%"},
        {iso(-1, 74.0, 0), "74%"},
    };
    for (const auto& c : isos)
        EXPECT_EQ(ParamValueText(c.p, 1.5, true), u8(c.text));

    hbx_param intGrade;
    hbx_param_init_iso_int(&intGrade, hbx_param_decode, -1, 3);
    EXPECT_EQ(ParamValueText(intGrade, 1.5, true), u8("3 (B)"));
    hbx_param provisional = iso(3.5, 74.0, 1);
    provisional.p.iso.trusted = 0;
    EXPECT_EQ(ParamValueText(provisional, 1.5, true), u8("3.5 (A), 74.0% *"));
}

TEST_F(ParamModel, GradeToStatusRoundsToOneDecimalFirst)
{
    const struct {
        double grade, pass, margin;
        hbx_param_status status;
    } cases[] = {
        {2.96, 2.5, 0.5, hbx_status_pass}, {2.94, 2.5, 0.5, hbx_status_warn}, {2.44, 2.5, 0.5, hbx_status_fail},
        {2.45, 2.5, 0.5, hbx_status_warn}, {-0.1, 2.5, 0.5, hbx_status_na},   {3.0, -1.0, 0.5, hbx_status_na},
        {0.0, 0.0, 0.5, hbx_status_warn},  {4.0, 3.5, 0.5, hbx_status_pass},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GradeToStatus(c.grade, c.pass, c.margin), c.status) << c.grade << " " << c.pass;
    // An "iso" parameter is judged with a margin of 0.5.
    EXPECT_EQ(ParamStatus(iso(2.96), 2.5), hbx_status_pass);
    EXPECT_EQ(ParamStatus(iso(2.94), 2.5), hbx_status_warn);
    EXPECT_EQ(ParamStatus(iso(-1, 50), 2.5), hbx_status_na); // no grade: the record's own status
}

// Halves away from zero; products beyond the 32-bit range are rounded in double precision, not
// wrapped.
TEST_F(ParamModel, Rounding)
{
    EXPECT_EQ(RoundHalfAway(-2.5, 0), -3.0);
    EXPECT_EQ(RoundHalfAway(2.5, 0), 3.0);
    EXPECT_EQ(RoundHalfAway(2.45, 1), 2.5);
    EXPECT_EQ(RoundHalfAway(-2.45, 1), -2.5);
    EXPECT_EQ(RoundHalfAway(3.449, 1), 3.4);
    EXPECT_DOUBLE_EQ(RoundHalfAway(300000000.25, 1), 300000000.3); // 3000000002.5 after scaling
    EXPECT_DOUBLE_EQ(RoundHalfAway(-300000000.25, 1), -300000000.3);
    EXPECT_EQ(RoundHalfAway(5e15, 3), 5e15);
    EXPECT_TRUE(std::isnan(RoundHalfAway(std::nan(""), 1)));
    EXPECT_EQ(RoundHalfAway(INFINITY, 2), INFINITY);

    EXPECT_EQ(RoundHalfAwayInt(2.5), 3);
    EXPECT_EQ(RoundHalfAwayInt(-2.5), -3);
    EXPECT_EQ(RoundHalfAwayInt(3e9), INT32_MAX);
    EXPECT_EQ(RoundHalfAwayInt(-3e9), INT32_MIN);
    EXPECT_EQ(RoundHalfAwayInt(std::nan("")), 0);

    // A double value with one decimal beyond 2^31 after scaling keeps its digits.
    EXPECT_EQ(BaseValueText(doubleValue(300000000.25, 1)), u8("300000000.3"));
}

// Micrometres shown as mils with two more decimals, limits in the ± form only when they are
// symmetric, percentages and percentage limits after the value.
TEST_F(ParamModel, DimensionTexts)
{
    const hbx_param_value v = doubleValue(254.0, 1);
    const hbx_param_value lo = doubleValue(-25.4, 1), hi = doubleValue(25.4, 1), lo2 = doubleValue(-50.8, 1);
    const hbx_param_value pct = doubleValue(100.0, 1), plo = doubleValue(-10.0, 1), phi = doubleValue(10.0, 1);
    const hbx_param_value ratio = doubleValue(2.5, 1), mm = doubleValue(25.4, 1), nm = intValue(500);
    const struct {
        const char* name;
        hbx_param p;
        bool metric;
        const char* text;
    } cases[] = {
        {"symmetric imperial", dimWithLimits(v, &lo, &hi, false), false, "10.000 mil (\u00B11.000)"},
        {"asymmetric imperial", dimWithLimits(v, &lo2, &hi, false), false, "10.000 mil (-2.000..1.000)"},
        {"symmetric metric", dimWithLimits(v, &lo, &hi, false), true, "254.0 \u00B5m (\u00B125.4)"},
        {"asymmetric metric", dimWithLimits(v, &lo2, &hi, false), true, "254.0 \u00B5m (-50.8..25.4)"},
        {"int imperial", dim(intValue(254)), false, "10.00 mil"},
        {"int metric", dim(intValue(254)), true, "254 \u00B5m"},
        {"minimum only", dimWithLimits(v, &lo, nullptr, false), true, "254.0 \u00B5m (min -25.4)"},
        {"maximum only", dimWithLimits(v, nullptr, &hi, false), false, "10.000 mil (max 1.000)"},
        {"percentage", dimWithLimits(v, nullptr, nullptr, false, &pct), false, "10.000 mil, 100.0%"},
        {"percentage limits", dimWithLimits(v, &plo, &phi, true, &pct), false, "10.000 mil, 100.0% (\u00B110.0%)"},
        {"percentage limits apart", dimWithLimits(v, &lo2, &phi, true, &pct), true,
         "254.0 \u00B5m, 100.0% (-50.8%..10.0%)"},
        {"ratio", dim(ratio, hbx_unit_ratio), false, "2.5:1"},
        {"modules", dim(intValue(12), hbx_unit_modules), false, "12x"},
        {"millimetres imperial", dim(mm, hbx_unit_mm), false, "1.000\u2033"},
        {"millimetres metric", dim(mm, hbx_unit_mm), true, "25.4 mm"},
        {"nanometres never converted", dim(nm, hbx_unit_nm), false, "500 nm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParamValueText(c.p, 1.5, c.metric), u8(c.text)) << c.name;
}

TEST_F(ParamModel, CheckBoolCharAndPlainTexts)
{
    EXPECT_EQ(ParamValueText(check(7, 7), 1.5, true), u8("OK: 7"));
    // The computed (expected) value first, the value read from the symbol after the x.
    EXPECT_EQ(ParamValueText(check(3, 7), 1.5, true), u8("Fail: 7 (x3)"));
    EXPECT_EQ(ParamStatus(check(3, 7), 1.5), hbx_status_fail);
    EXPECT_EQ(ParamGrade(check(7, 7)), 4.0);
    hbx_param chars;
    hbx_param_init_check_char(&chars, hbx_param_cdok, 1, 'B', 'A');
    EXPECT_EQ(ParamValueText(chars, 1.5, true), u8("Fail: \u2018A\u2019 (x\u2018B\u2019)"));

    const struct {
        hbx_param p;
        const char* text;
        hbx_param_status status;
    } cases[] = {
        {charParam(65), "\u2018A\u2019", hbx_status_na},
        {charParam(10), "?", hbx_status_na},
        {charParam(20), "?", hbx_status_na},
        {charParam(127), "?", hbx_status_na},
        {charParam(0xE9), "?", hbx_status_na},
        {charParam(32), "\u2018 \u2019", hbx_status_na},
        {boolParam(true, hbx_bool_yes_no), "Yes", hbx_status_na},
        {boolParam(false, hbx_bool_true_false), "False", hbx_status_na},
        {boolParam(true, hbx_bool_pass_fail), "Pass", hbx_status_pass},
        {boolParam(false, hbx_bool_pass_fail), "Fail", hbx_status_fail},
        {boolParam(false, hbx_bool_present_absent), "Absent", hbx_status_fail},
        {boolParam(true, 9), "", hbx_status_na},
        {base(intValue(-42)), "-42", hbx_status_na},
        {base(doubleValue(1.125, 2)), "1.13", hbx_status_na}, // halves away from zero
        {percent(66.66), "66.7%", hbx_status_na},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParamValueText(c.p, 1.5, true), u8(c.text)) << c.text;
        EXPECT_EQ(ParamStatus(c.p, 1.5), c.status) << c.text;
    }
    EXPECT_EQ(StatusText(hbx_status_warn), u8("Warning"));
    EXPECT_EQ(StatusText(4), QString());
}

// Every kind with no value available reads "Invalid" and fails; a text without a value is the
// reason there is none ("Not graded: ..."), and reads as itself.
TEST_F(ParamModel, InvalidParameterOfAnyKind)
{
    std::vector<hbx_param> all{base(intValue(1)), iso(4.0), dim(intValue(3)), percent(5), check(1, 1),
                               array(), array(hbx_param_module_list, false), intArray({1}), text(""),
                               text("Not graded: why")};
    for (hbx_param& p : all) {
        p.valid = 0;
        const bool reason = p.kind == hbx_kind_string && p.p.string.length > 0;
        EXPECT_EQ(ParamValueText(p, 1.5, true), u8(reason ? "Not graded: why" : "Invalid")) << p.kind;
        EXPECT_EQ(ParamStatus(p, 1.5), hbx_status_fail) << p.kind;
        hbx_param_free(&p);
    }
}

TEST_F(ParamModel, ArrayTexts)
{
    Tree strings(array());
    for (const char* s : {"A", "", "B", "", "C"})
        strings.add(text(s));
    EXPECT_EQ(ParamValueText(strings.p, 1.5, true), u8("A B C"));

    Tree grades(array());
    for (int i = 0; i < 10; ++i)
        grades.add(iso(i < 8 ? 4.0 : 0.0));
    EXPECT_EQ(ParamValueText(grades.p, 1.5, true), u8("10 items: 8 Pass, 2 Fail"));
    EXPECT_EQ(FormatItemCounts(3, 0, 0, 0), u8("3 items"));
    EXPECT_EQ(FormatItemCounts(3, 1, 1, 1), u8("3 items: 1 Pass, 1 Warn, 1 Fail"));

    hbx_param ints = intArray({1, -2, 3});
    EXPECT_EQ(ParamValueText(ints, 1.5, true), u8("IntArray, 3 items:  1 -2 3"));
    hbx_param_free(&ints);

    hbx_param doubles;
    hbx_param_init_double_array(&doubles, hbx_param_srp, 3, nullptr, 1, 0.0, 100.0, 0);
    doubles.valid = 1;
    const double values[] = {1.5, 2.254, 99.999};
    std::memcpy(doubles.p.double_array.values, values, sizeof values);
    EXPECT_EQ(ParamValueText(doubles, 1.5, true), u8("DoubleArray, 3 items (0.00-100.00):  1.50 2.25 100.00"));
    {
        DefaultLocale de(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(ParamValueText(doubles, 1.5, true), u8("DoubleArray, 3 items (0,00-100,00):  1,50 2,25 100,00"));
    }
    hbx_param_free(&doubles);
}

// Arrays whose count promises more than the pointer holds are read as empty, never dereferenced.
TEST_F(ParamModel, MissingArraysReadAsEmpty)
{
    hbx_param ints = intArray({});
    ints.p.int_array.count = 5;
    EXPECT_EQ(ParamValueText(ints, 1.5, true), u8("IntArray, 0 items: "));

    hbx_param doubles;
    hbx_param_init_double_array(&doubles, hbx_param_srp, 0, nullptr, 1, 0.0, 1.0, 0);
    doubles.valid = 1;
    doubles.p.double_array.count = 3;
    EXPECT_EQ(ParamValueText(doubles, 1.5, true), u8("DoubleArray, 0 items (0.00-1.00): "));

    hbx_param s = text("");
    hbx_param_free(&s);
    s.p.string.length = 10; // and no text
    EXPECT_EQ(ParamValueText(s, 1.5, true), QString());
    hbx_param cut = text("abcdef");
    cut.p.string.length = 3;
    EXPECT_EQ(ParamStringValue(cut), u8("abc"));
    cut.p.string.length = -1;
    EXPECT_EQ(ParamStringValue(cut), QString());
    hbx_param_free(&cut);

    hbx_param parent = array();
    parent.child_count = 4; // and no child array
    EXPECT_EQ(ParamValueText(parent, 1.5, true), u8("0 items"));
    EXPECT_EQ(ParamArrayStatus(parent, 1.5), hbx_status_na);
    EXPECT_EQ(FindChildParam(parent, hbx_param_params_by_scan).id, -1);
    EXPECT_EQ(IterateParams(parent, [](const hbx_param&) { return true; }, true, false), -1);
}

// A text marked translatable goes through the catalogue and keeps its blanks; any other names them.
TEST_F(ParamModel, StringTextsAreTranslatedAndRendered)
{
    LoadAppCatalogue(QStringLiteral(HBX_TEST_LOCALE), QStringLiteral("de"), QStringLiteral("jexgui"));
    struct {
        hbx_param p;
        const char* text;
    } cases[] = {
        {text("Contrast", true), "Kontrast"},
        {text("Contrast", false), "Contrast"},
        {text("Overall grade", true), "Gesamtnote"},
        {text("no entry here", true), "no entry here"},
        {text("no entry here", false), "no\u00ABSP\u00BBentry\u00ABSP\u00BBhere"},
        {text("\\1010", false), "\u00ABFNC1\u00BB010"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParamValueText(c.p, 1.5, true), u8(c.text)) << c.text;
    UnloadAppCatalogue();
    for (auto& c : cases)
        hbx_param_free(&c.p);
}

TEST_F(ParamModel, DisplayNames)
{
    const struct {
        int id, instance;
        const char* name;
    } cases[] = {
        {hbx_param_module_ok, -1, "module_ok -1 (50)"},
        {hbx_param_module_ok, 3, "module_ok 3 (50)"},
        {hbx_param_gain, 2, "Print Gain 2"},
        {hbx_param_gain, 0, "Print Gain"},
        {hbx_param_gain, -1, "Print Gain"},
        {hbx_param_dmx_fpd_L_left, -1, "Left \u2018L\u2019"},
        {hbx_param_count, -1, "Parametercount"},
        {hbx_param_invalid, -1, "unknown -1 (-1)"},
        {107, 1, "unknown 1 (107)"},
        {-7, 0, "unknown 0 (-7)"},
    };
    for (const auto& c : cases) {
        hbx_param p = base(intValue(0), c.id);
        p.instance = c.instance;
        EXPECT_EQ(ParamDisplayName(p), u8(c.name)) << c.id;
    }
    // A description set later takes the place of the enumeration's name.
    SetParamDescription(hbx_param_module_ok, QStringLiteral("Module OK"));
    hbx_param p = base(intValue(0), hbx_param_module_ok);
    EXPECT_EQ(ParamDisplayName(p), u8("Module OK"));
    SetParamDescription(120, QStringLiteral("Later"));
    p.id = 120;
    EXPECT_EQ(ParamDisplayName(p), u8("Later"));
    EXPECT_EQ(ParamDescription(119), QString());
}

// root: [A: [A1, A2], B]; recursive walks put each child's descendants first, then the child,
// and the parameter itself last. The result names the direct child the walk ended in.
TEST_F(ParamModel, WalkOrderAndResult)
{
    const auto leafWithId = [](int id) { return base(intValue(0), id); };
    Tree root(with(array(100), {with(array(1), {leafWithId(11), leafWithId(12)}), leafWithId(2)}));

    const auto walk = [&](bool recursive, bool self, int stopAt, std::vector<int>& seen) {
        seen.clear();
        return IterateParams(
            root.p,
            [&](const hbx_param& p) {
                seen.push_back(p.id);
                return p.id == stopAt;
            },
            recursive, self);
    };
    std::vector<int> seen;
    EXPECT_EQ(walk(true, true, -5, seen), -1);
    EXPECT_EQ(seen, (std::vector<int>{11, 12, 1, 2, 100}));
    EXPECT_EQ(walk(false, true, -5, seen), -1);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 100}));
    EXPECT_EQ(walk(true, false, -5, seen), -1);
    EXPECT_EQ(seen, (std::vector<int>{11, 12, 1, 2}));
    EXPECT_EQ(walk(true, true, 12, seen), 0);
    EXPECT_EQ(seen, (std::vector<int>{11, 12}));
    EXPECT_EQ(walk(true, true, 2, seen), 1);
    EXPECT_EQ(walk(true, true, 100, seen), 0);

    Tree leaf(base(intValue(0), 7));
    int calls = 0;
    EXPECT_EQ(IterateParams(leaf.p, [&](const hbx_param& p) { return ++calls, p.id == 7; }, true, true), 0);
    EXPECT_EQ(calls, 1);
}

TEST_F(ParamModel, FindChildParam)
{
    Tree root(array());
    root.add(base(intValue(5), hbx_param_rows)).add(base(intValue(6), hbx_param_columns)).add(base(intValue(7), hbx_param_rows));
    const hbx_param found = FindChildParam(root.p, hbx_param_rows);
    EXPECT_EQ(found.p.base.u.i, 5);

    hbx_param expected;
    std::memset(&expected, 0, sizeof expected);
    expected.id = -1;
    for (int id : {int(hbx_param_x), -1}) {
        const hbx_param none = FindChildParam(root.p, id);
        EXPECT_EQ(std::memcmp(&none, &expected, sizeof expected), 0) << id;
    }
    // An identifier -1 never matches, even a child that carries it.
    root.add(base(intValue(1), -1));
    EXPECT_EQ(FindChildParam(root.p, -1).valid, 0);
}

TEST_F(ParamModel, NumericGetters)
{
    EXPECT_EQ(HBXParamGetVal(base(intValue(12))), 12.0);
    EXPECT_EQ(HBXParamGetVal(percent(66.6)), 66.6);
    EXPECT_EQ(HBXParamGetVal(iso(3.0, 74.5)), 74.5);
    EXPECT_EQ(HBXParamGetVal(dim(doubleValue(80.5, 1))), 80.5);
    EXPECT_EQ(HBXParamGetVal(boolParam(true, 0)), 1.0);
    EXPECT_EQ(HBXParamGetVal(charParam(0xE9)), 233.0);
    EXPECT_EQ(HBXParamGetVal(base(intValue(12), hbx_param_unused)), 0.0);
    EXPECT_EQ(HBXParamGetVal(base(intValue(12), hbx_param_count)), 0.0);

    hbx_param arr = array();
    try {
        HBXParamGetVal(arr);
        ADD_FAILURE() << "no error";
    } catch (const ParamError& e) {
        EXPECT_STREQ(e.what(), "Unknown param type 6 in HBXParamGetVal");
    }
    hbx_param_value odd = intValue(1);
    odd.type = 9;
    try {
        HBXBaseParamGetVal(odd);
        ADD_FAILURE() << "no error";
    } catch (const ParamError& e) {
        EXPECT_STREQ(e.what(), "Unknown param type 9 in HBXBaseParamGetVal");
    }

    EXPECT_EQ(BaseValueRounded(doubleValue(2.449, 2)), 2.45);
    EXPECT_EQ(ValueResolution(doubleValue(1, 3)), 0.001);
    EXPECT_EQ(ValueResolution(intValue(1)), 1.0);
    EXPECT_TRUE(IsSymmetricRange(doubleValue(-1.0, 1), doubleValue(1.04, 1)));
    EXPECT_FALSE(IsSymmetricRange(doubleValue(-1.0, 1), doubleValue(1.05, 1)));
}

// Times are shown and counted in local time: one hour east of UTC, the epoch is 01:00.
TEST_F(ParamModel, TimesInLocalTime)
{
    {
        test::EnvVar tz("TZ", QStringLiteral("CET-1"));
        ::tzset();
        hbx_param_value t;
        hbx_value_time(&t, 86400);
        EXPECT_DOUBLE_EQ(HBXBaseParamGetVal(t), 25570.0 + 1.0 / 24.0);
        EXPECT_TRUE(BaseValueText(t).contains(u8("1:00:00"))) << BaseValueText(t).toStdString();
        EXPECT_FALSE(BaseValueText(t).contains(u8("CET")));
    }
    ::tzset(); // the zone of the environment again
}

TEST_F(ParamModel, Trust)
{
    hbx_param provisional = iso(3.0);
    provisional.p.iso.trusted = 0;
    EXPECT_FALSE(ParamIsTrustworthy(provisional, false));
    provisional.valid = 0; // no value: nothing to distrust
    EXPECT_TRUE(ParamIsTrustworthy(provisional, true));
    provisional.valid = 1;

    Tree root(with(array(1), {with(array(2), {iso(4.0), provisional})}));
    EXPECT_TRUE(ParamIsTrustworthy(root.p, false));
    EXPECT_FALSE(ParamIsTrustworthy(root.p, true));
}

// One case per rule of an array's status: base children by score, dimensions, nested arrays by
// their worst descendant, and mixed kinds by their worst child.
TEST_F(ParamModel, ArrayStatusRules)
{
    const auto pf = [](bool v) { return boolParam(v, hbx_bool_pass_fail); };
    const auto dimStatus = [](int s) { return dim(intValue(1), hbx_unit_um, s); };
    struct Case {
        const char* name;
        std::vector<hbx_param> kids;
        double pass;
        hbx_param_status status;
    };
    std::vector<Case> cases;
    cases.push_back({"no children", {}, 2.5, hbx_status_na});
    // Rule 4: score (pass + warn) x 4 / n = 3.0.
    cases.push_back({"base score passes", {pf(true), pf(true), pf(true), pf(false)}, 2.5, hbx_status_pass});
    cases.push_back({"base score warns", {pf(true), pf(true), pf(true), pf(false)}, 3.0, hbx_status_warn});
    cases.push_back({"base score fails", {pf(true), pf(false), pf(false), pf(false)}, 2.5, hbx_status_fail});
    cases.push_back({"base without statuses", {boolParam(true, hbx_bool_yes_no)}, 2.5, hbx_status_na});
    // Rule 5: with a failure the score is judged with a margin of 4.
    cases.push_back({"dim failure, score reaches pass grade",
                     {dimStatus(1), dimStatus(1), dimStatus(1), dimStatus(3)}, 3.0, hbx_status_warn});
    cases.push_back({"dim failure below pass grade",
                     {dimStatus(1), dimStatus(1), dimStatus(1), dimStatus(3)}, 3.5, hbx_status_fail});
    cases.push_back({"dim warning", {dimStatus(1), dimStatus(2)}, 2.5, hbx_status_warn});
    cases.push_back({"dim all pass", {dimStatus(1), dimStatus(1)}, 2.5, hbx_status_pass});
    cases.push_back({"dim none judged", {dimStatus(0), dimStatus(0)}, 2.5, hbx_status_na});
    cases.push_back({"dim some judged", {dimStatus(1), dimStatus(0)}, 2.5, hbx_status_warn});
    cases.push_back({"dim status beyond the scale", {dimStatus(7)}, 2.5, hbx_status_na});
    // Rule 7: mixed kinds, the worst direct child.
    cases.push_back({"mixed with a failure", {iso(4.0), check(1, 2)}, 2.5, hbx_status_fail});
    cases.push_back({"mixed with a warning", {iso(2.7), percent(1)}, 2.5, hbx_status_warn});
    cases.push_back({"mixed passing", {iso(4.0), percent(1)}, 2.5, hbx_status_pass});
    cases.push_back({"mixed unjudged", {percent(1), intArray({1})}, 2.5, hbx_status_na});
    for (Case& c : cases) {
        Tree root(array());
        for (const hbx_param& k : c.kids)
            root.add(k);
        EXPECT_EQ(ParamArrayStatus(root.p, c.pass), c.status) << c.name;
    }

    // Rule 6: arrays of arrays (and of texts) take the worst status of any descendant, however deep.
    Tree root(with(array(1), {with(array(2), {with(array(3), {iso(4.0), iso(0.0)})}), array(4)}));
    EXPECT_EQ(ParamArrayStatus(root.p, 2.5), hbx_status_fail);
    EXPECT_EQ(ParamStatus(root.p, 2.5), hbx_status_fail);

    Tree texts(array(1));
    hbx_param labelled = text("label");
    hbx_param_append(&labelled, &root.p.children[0]);
    texts.add(labelled).add(text("plain"));
    EXPECT_EQ(ParamArrayStatus(texts.p, 2.5), hbx_status_fail);
    Tree quiet(array(1));
    quiet.add(text("a")).add(text("b"));
    EXPECT_EQ(ParamArrayStatus(quiet.p, 2.5), hbx_status_na);
}

TEST_F(ParamModel, GermanLocale)
{
    DefaultLocale de(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ParamValueText(iso(3.5), 1.5, true), u8("3,5 (A)"));
    EXPECT_EQ(ParamValueText(dim(doubleValue(1234.5, 1)), 1.5, true), u8("1234,5 \u00B5m"));
    EXPECT_EQ(ApertureMilText(127), u8("5,0 mil"));
}

TEST_F(ParamModel, ApertureTexts)
{
    const struct {
        int um;
        const char* mil;
        const char* ref;
    } cases[] = {{127, "5.0 mil", "05"}, {254, "10.0 mil", "10"}, {75, "3.0 mil", "03"},
                 {38, "1.5 mil", "01"},  {0, "0.0 mil", "00"},   {2540, "100.0 mil", "100"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ApertureMilText(c.um), u8(c.mil)) << c.um;
        EXPECT_EQ(ApertureRefText(c.um), u8(c.ref)) << c.um;
    }
    EXPECT_EQ(ApertureText(127, true), u8("127 \u00B5m (05)"));
    EXPECT_EQ(ApertureText(127, false), u8("5.0 mil (05)"));
}
