// Name tables: every enumerator of the public header names its table entry and reads back to its
// code, and the lookups answer the codes and names outside the tables as the callers expect.
#include <hbx/param_tree.h>

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace {

// Enumerators "<prefix><name> = <code>" of one enum of the public header.
std::map<int, std::string> header_enum(const std::string &type, const std::string &prefix)
{
    // The header is read as text at run time, so the expected names come from the enum
    // declarations and not from a second list kept in this test.
    std::ifstream in(std::string(HBX_SOURCE_DIR) + "/linear/paramtree/include/hbx/param_tree.h");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    const size_t begin = text.find("typedef enum " + type + " {");
    // If the opening line is missing, begin is npos and this search also gives npos. Both
    // expectations then fail, and the early return keeps substr from throwing on a bad position.
    const size_t end = text.find("} " + type + ";", begin);
    EXPECT_NE(begin, std::string::npos) << type;
    EXPECT_NE(end, std::string::npos) << type;
    std::map<int, std::string> out;
    if (begin == std::string::npos || end == std::string::npos)
        return out;
    std::istringstream body(text.substr(begin, end - begin));
    for (std::string line; std::getline(body, line);) {
        // A line without the prefix or without an explicit " = " is skipped, so an enumerator that
        // relies on its implied value would be reported later as missing.
        const size_t at = line.find(prefix);
        const size_t eq = line.find(" = ", at);
        if (at == std::string::npos || eq == std::string::npos)
            continue;
        // For "hbx_kind_string = 9," with prefix "hbx_kind_", the key is 9, since stoi stops at
        // the comma, and the name is "string". If two enumerators share a code, the later line
        // wins.
        out[std::stoi(line.substr(eq + 3))] = line.substr(at + prefix.size(), eq - at - prefix.size());
    }
    return out;
}

// One name table under test: the enum and prefix to look up in the header, and the two lookups
// that must be inverse to each other over first to last, both ends included.
struct Table {
    const char *type, *prefix;
    std::function<const char *(int)> name;
    std::function<int(const char *)> code;
    int first, last; // the codes the table holds
};

// The variant lookups also take a symbol family, so small lambdas fix that argument.
// hbx_linear_subsymb is listed twice because families 2 and 4 must both answer from it. When a
// table grows, its last code here must grow too, or the check just past the end fails.
const Table tables[] = {
    {"THBXParamID", "hbx_param_", hbx_param_id_name, hbx_param_id_code, 0, 105},
    {"hbx_param_category", "hbx_category_", hbx_param_category_name, hbx_param_category_code, 0, 6},
    {"hbx_param_kind", "hbx_kind_", hbx_param_kind_name, hbx_param_kind_code, 0, 9},
    {"hbx_value_type", "hbx_type_", hbx_value_type_name, hbx_value_type_code, 0, 4},
    {"hbx_param_status", "hbx_status_", hbx_param_status_name, hbx_param_status_code, 0, 3},
    {"hbx_param_unit", "hbx_unit_", hbx_param_unit_name, hbx_param_unit_code, 0, 4},
    {"hbx_bool_style", "hbx_bool_", hbx_bool_style_name, hbx_bool_style_code, 0, 3},
    {"hbx_location_type", "hbx_location_", hbx_location_type_name, hbx_location_type_code, 0, 3},
    {"hbx_symbol_family", "hbx_family_", hbx_symbol_family_name, hbx_symbol_family_code, 0, 5},
    {"hbx_qr_variant", "hbx_qr_variant_", [](int c) { return hbx_symbol_variant_name(0, c); },
     [](const char *n) { return hbx_symbol_variant_code(0, n); }, 0, 6},
    {"hbx_dmx_variant", "hbx_dmx_variant_", [](int c) { return hbx_symbol_variant_name(1, c); },
     [](const char *n) { return hbx_symbol_variant_code(1, n); }, 0, 12},
    {"hbx_linear_subsymb", "hbx_subsymb_", [](int c) { return hbx_symbol_variant_name(2, c); },
     [](const char *n) { return hbx_symbol_variant_code(2, n); }, 0, 35},
    {"hbx_linear_subsymb", "hbx_subsymb_", [](int c) { return hbx_symbol_variant_name(4, c); },
     [](const char *n) { return hbx_symbol_variant_code(4, n); }, 0, 35},
    {"hbx_laetus_type", "hbx_laetus_type_", [](int c) { return hbx_symbol_variant_name(5, c); },
     [](const char *n) { return hbx_symbol_variant_code(5, n); }, 0, 3},
};

TEST(ParamNames, EveryEnumeratorRoundTripsThroughItsTable)
{
    for (const Table &t : tables) {
        SCOPED_TRACE(t.type);
        const auto names = header_enum(t.type, t.prefix);
        for (int code = t.first; code <= t.last; ++code) {
            const char *name = t.name(code);
            // These two checks must stop the test: a NULL name cannot be compared with a string,
            // and names.at would throw for a code that the header does not have.
            ASSERT_NE(name, nullptr) << code;
            ASSERT_TRUE(names.count(code)) << "no enumerator for " << code;
            EXPECT_EQ(names.at(code), name) << code;
            EXPECT_EQ(t.code(name), code) << name;
        }
        // Just past the end and at both ends of the int range the lookup must answer NULL and not
        // read outside its table.
        EXPECT_EQ(t.name(t.last + 1), nullptr);
        EXPECT_EQ(t.name(INT_MAX), nullptr);
        EXPECT_EQ(t.name(INT_MIN), nullptr);
    }
}

TEST(ParamNames, IdentifiersOutsideTheTable)
{
    // The invalid id has an empty name, while other codes outside the table have none at all.
    // Callers can therefore not treat NULL and "" alike.
    EXPECT_STREQ(hbx_param_id_name(hbx_param_invalid), "");
    EXPECT_EQ(hbx_param_id_name(hbx_param_count), nullptr);
    EXPECT_EQ(hbx_param_id_name(-2), nullptr);
    EXPECT_EQ(hbx_param_id_code(nullptr), -1);
    EXPECT_EQ(hbx_param_id_code(""), -1);
    EXPECT_EQ(hbx_param_id_code("count"), -1);
    EXPECT_EQ(hbx_param_id_code("Overall"), -1); // names are exact
    // The enumeration's members are the names with the prefix, so the prefixed name is no name.
    EXPECT_EQ(hbx_param_id_code("hbx_param_overall"), -1);
}

TEST(ParamNames, NameToCodeFallbacks)
{
    // The fallback differs by lookup. An unknown category gives 0, and an unknown kind, unit or
    // family gives -1. A status that is no known name is read as a number: leading blanks are
    // skipped, "1pass" gives 1, text without digits gives 0, and a number too large for int gives
    // INT_MAX.
    struct Case {
        const char *what;
        std::function<int(const char *)> code;
        const char *name;
        int expected;
    } const cases[] = {
        {"category NULL", hbx_param_category_code, nullptr, 0},
        {"category empty", hbx_param_category_code, "", 0},
        {"category unknown name", hbx_param_category_code, "results", 0},
        {"status by name", hbx_param_status_code, "warn", 2},
        {"status as number", hbx_param_status_code, "2", 2},
        {"status without digits", hbx_param_status_code, "x", 0},
        {"status number with blanks", hbx_param_status_code, " 3", 3},
        {"status number then text", hbx_param_status_code, "1pass", 1},
        {"status out of the int range", hbx_param_status_code, "99999999999999", INT_MAX},
        {"status NULL", hbx_param_status_code, nullptr, 0},
        {"kind unknown", hbx_param_kind_code, "array", -1},
        {"kind NULL", hbx_param_kind_code, nullptr, -1},
        {"unit unknown", hbx_param_unit_code, "mil", -1},
        {"family unknown", hbx_symbol_family_code, "aztec", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.code(c.name), c.expected) << c.what;
}

TEST(ParamNames, VariantsByFamily)
{
    // Linear and PDF417 share one table; the text family has one variant for any code.
    EXPECT_STREQ(hbx_symbol_variant_name(hbx_family_pdf417, hbx_subsymb_micro_pdf417), "micro_pdf417");
    EXPECT_STREQ(hbx_symbol_variant_name(hbx_family_linear, hbx_subsymb_gs1_128), "gs1_128");
    // The code is ignored for this family, even when negative. The way back does not exist: "ocr"
    // gives -1, so this family does not round-trip and has no row in the tables above.
    for (int code : {0, 7, -1, INT_MAX})
        EXPECT_STREQ(hbx_symbol_variant_name(hbx_family_text, code), "ocr");
    EXPECT_EQ(hbx_symbol_variant_code(hbx_family_text, "ocr"), -1);
    // A name belongs to its own family's table only.
    EXPECT_EQ(hbx_symbol_variant_code(hbx_family_dmx, "2005"), -1);
    EXPECT_EQ(hbx_symbol_variant_code(hbx_family_qr, "2005"), hbx_qr_variant_2005);
    // The valid families are 0 to 5, so -1 and 6 lie just outside each end.
    for (int family : {-1, 6, 100}) {
        EXPECT_EQ(hbx_symbol_variant_name(family, 0), nullptr);
        EXPECT_EQ(hbx_symbol_variant_code(family, "ecc_200"), -1);
    }
    EXPECT_EQ(hbx_symbol_variant_code(hbx_family_dmx, nullptr), -1);
}

} // namespace
