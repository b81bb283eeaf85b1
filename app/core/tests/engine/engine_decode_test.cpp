// Decoding and verification through the engine: zint symbols shown by the simulated reader, scanned,
// decoded, verified and checked by the real decode manager and its plug-ins; the lookup key and
// result; and what the engine does when the decode manager fails (through a replaced function).
#include "engine_decode_fixture.h"

#include "hbx/app/param_model.h"

#include <zint.h>

#include <cmath>
#include <limits>

using namespace hbx::app;
using namespace hbx::app::test;

// One GS1 Data Matrix from scan to plug-in results: names, message, a verification with the
// recommended aperture that is not repeated, and the GS1 check run once.
TEST_F(EngineDecode, Gs1DataMatrixEndToEnd)
{
    int verifies = 0, plugins = 0;
    makeEngine(counting(verifies, plugins));
    const ht::Symbol dm = ht::make_symbol(BARCODE_DATAMATRIX, kGs1Data, {.input_mode = GS1_MODE});
    ASSERT_EQ(scanAndDecode({{&dm, at(640, 480)}}), 1);
    EXPECT_EQ(located_.indexes, (std::vector<int32_t>{0, -1}));

    const TDecodeInfo& c = engine_->Codes[0];
    EXPECT_EQ(c.Family, 1);
    EXPECT_EQ(c.SubType, 2);
    EXPECT_EQ(c.KindName, QStringLiteral("Data Matrix"));
    EXPECT_EQ(c.FamilyName, QStringLiteral("GS1 DataMatrix"));
    EXPECT_TRUE(c.SubTypeName.isEmpty());
    EXPECT_EQ(c.Message, kGs1Message);
    EXPECT_EQ(c.Quads.size(), 1u);
    EXPECT_FALSE(c.Verified);
    EXPECT_EQ(c.Grade, -1);
    EXPECT_GT(c.RecommendedAperture, 0);
    EXPECT_EQ(c.SoftwareVersion, engine_->DecMgrVersion());
    EXPECT_GT(c.ScanTime, 0);
    EXPECT_EQ(engine_->LookupKey(0), QStringLiteral("09506000134352"));
    EXPECT_EQ(engine_->CodeAtPoint({640, 480}), (TCodeRef{0, 0}));
    EXPECT_EQ(engine_->CodeAtPoint({5, 5}), TCodeRef{});

    engine_->Verify(0, c.RecommendedAperture);
    EXPECT_EQ(verifies, 1);
    EXPECT_TRUE(c.Verified);
    EXPECT_TRUE(c.Graded);
    EXPECT_DOUBLE_EQ(c.Grade, 4.0);
    EXPECT_EQ(c.Aperture, c.RecommendedAperture);
    EXPECT_FALSE(c.Params.empty());
    EXPECT_TRUE(c.FailText.isEmpty());
    engine_->Verify(0, c.RecommendedAperture);
    EXPECT_EQ(verifies, 1);
    engine_->Verify(1, c.RecommendedAperture); // no such code
    EXPECT_EQ(verifies, 1);

    const TEnabledPluginArray enabled = {{kGs1Check, QStringLiteral("GS1 Check"), false, false},
                                         {QStringLiteral("chosen-by-nobody"), QStringLiteral("Other"), false, true}};
    engine_->RunPlugins(0, enabled);
    EXPECT_EQ(plugins, 1); // the plug-in the operator did not choose is not asked
    ASSERT_EQ(c.PluginResults.size(), 2u);
    const TPluginResult& gs1 = c.PluginResults[0];
    EXPECT_EQ(gs1.Status, psPass) << gs1.ErrorText.toStdString() << gs1.LuaError.toStdString();
    EXPECT_EQ(gs1.Title, QStringLiteral("GS1 Check"));
    EXPECT_EQ(gs1.Message, QStringLiteral("(01)09506000134352(17)491231(10)ABC123"));
    ASSERT_EQ(gs1.Details.size(), 3u);
    EXPECT_EQ(gs1.Details[0].Id, QStringLiteral("01"));
    EXPECT_EQ(gs1.Details[0].Value, QStringLiteral("09506000134352"));
    EXPECT_EQ(c.PluginResults[1].Status, psNA);
    EXPECT_EQ(c.PluginSummary, psPass);
    engine_->RunPlugins(0, {{kGs1Check, QStringLiteral("GS1 Check"), true, false}});
    EXPECT_EQ(plugins, 1);
    EXPECT_EQ(c.PluginResults.size(), 2u);

    // The lookup result: a hit with two columns, values without columns, and misses.
    engine_->AddLookupResult(0, QStringLiteral("09506000134352"), {QStringLiteral("Name"), QStringLiteral("Size")},
                             {QStringLiteral("Aspirin"), QStringLiteral("20")}, QStringLiteral(";"));
    ASSERT_EQ(c.PluginResults.size(), 3u);
    const TPluginResult& hit = c.PluginResults[2];
    EXPECT_EQ(hit.Name, QStringLiteral("lookup"));
    EXPECT_EQ(hit.Title, QStringLiteral("Lookup"));
    EXPECT_EQ(hit.Status, psPass);
    EXPECT_EQ(hit.Message, QStringLiteral("Name: Aspirin; Size: 20"));
    ASSERT_EQ(hit.Details.size(), 2u);
    EXPECT_EQ(hit.Details[1].Element, QStringLiteral("Size"));
    EXPECT_EQ(hit.Details[1].Value, QStringLiteral("20"));

    struct Miss {
        QString key;
        QStringList columns, values;
        QString message;
        int status;
    };
    const Miss misses[] = {
        {QStringLiteral("09506000134352"), {}, {QStringLiteral("x")}, QStringLiteral("Found: 09506000134352"), psPass},
        {QStringLiteral("09506000134352"), {QStringLiteral("Name")}, {}, QStringLiteral("Not found: 09506000134352"),
         psFail},
        {QString(), {}, {}, QStringLiteral("Not found (empty message)"), psFail},
    };
    for (const Miss& m : misses) {
        SCOPED_TRACE(m.message.toStdString());
        engine_->AddLookupResult(0, m.key, m.columns, m.values, QStringLiteral(","));
        EXPECT_EQ(c.PluginResults.back().Message, m.message);
        EXPECT_EQ(c.PluginResults.back().Status, m.status);
        EXPECT_TRUE(c.PluginResults.back().Details.empty());
    }
    EXPECT_EQ(c.PluginSummary, psFail);
}

// An aperture above the largest the decode manager grades with (80 % or the DPM share of a module
// above 12.5 mm) is asked as that largest, 10 mm, instead of failing the verification with
// "Invalid parameter".
TEST_F(EngineDecode, ApertureAboveTheLargestIsTheLargest)
{
    int verifies = 0, plugins = 0;
    DecMgrApi api = counting(verifies, plugins);
    std::vector<int32_t> asked;
    api.verify = [&asked, real = api.verify](void* h, int32_t code, int32_t ap) {
        asked.push_back(ap);
        return real(h, code, ap);
    };
    makeEngine(api);
    const ht::Symbol dm = ht::make_symbol(BARCODE_DATAMATRIX, kGs1Data, {.input_mode = GS1_MODE});
    ASSERT_EQ(scanAndDecode({{&dm, at(640, 480)}}), 1);
    EXPECT_NO_THROW(engine_->Verify(0, 12500));
    EXPECT_EQ(asked, std::vector<int32_t>{kMaxApertureUm});
    // Verified (a 10 mm aperture blurs these 255 µm modules away: not graded).
    EXPECT_TRUE(engine_->Codes[0].Verified);
}

// A GS1 QR Code: its own family name, and its GTIN as the lookup key.
TEST_F(EngineDecode, Gs1QrLookupKey)
{
    makeEngine();
    const ht::Symbol qr = ht::make_symbol(BARCODE_QRCODE, "[10]ABC[01]09506000134352", {.input_mode = GS1_MODE});
    ASSERT_EQ(scanAndDecode({{&qr, at(640, 480)}}), 1);
    const TDecodeInfo& c = engine_->Codes[0];
    EXPECT_EQ(c.FamilyName, QStringLiteral("GS1 QR"));
    EXPECT_TRUE(c.SubTypeName.isEmpty());
    EXPECT_EQ(engine_->LookupKey(0), QStringLiteral("09506000134352"));
    EXPECT_TRUE(engine_->LookupKey(1).isEmpty());
    EXPECT_TRUE(engine_->LookupKey(-1).isEmpty());
}

// A DataBar Stacked with its upper row covered: its lower row is located, not decoded. Such a code
// is named for what is known, a linear symbol not decoded, and without data the GS1 check has no
// result to give. (Before, it was named "GS1 Databar", what the failed read took it for, and its
// GS1 check failed on an empty page.)
TEST_F(EngineDecode, ALocatedCodeWithoutAMessageIsNamedForWhatIsKnown)
{
    makeEngine();
    const ht::Symbol databar = ht::make_symbol(BARCODE_DBAR_OMNSTK, "0952123454321");
    ht::Placement p = at(640, 480);
    p.ppm = 6;
    p.marks.push_back({-1, -0.3, databar.cols + 1.0, databar.row_height[0] + 0.3, 0, false});
    ASSERT_GE(scanAndDecode({{&databar, p}}), 1);
    const TDecodeInfo& c = engine_->Codes[0];
    ASSERT_TRUE(c.Message.isEmpty()) << c.Message.toStdString();
    EXPECT_EQ(c.FamilyName, QStringLiteral("Linear"));
    EXPECT_EQ(c.SubTypeName, QStringLiteral("Not decoded"));
    engine_->Verify(0, 250);
    engine_->RunPlugins(0, {{kGs1Check, QStringLiteral("GS1 Check"), true, false}});
    ASSERT_EQ(c.PluginResults.size(), 1u);
    EXPECT_EQ(c.PluginResults[0].Status, psNA);
    EXPECT_TRUE(c.PluginResults[0].Details.empty());
}

TEST(LookupKey, FamilySubSymbologyAndMessage)
{
    struct Case {
        int family, subType;
        QByteArray message;
        QString key;
    };
    const Case cases[] = {
        {2, 4, "5012345678900", "05012345678900"},                     // EAN-13
        {2, 20, "\\10105012345678900", "05012345678900"},              // GS1-128
        {2, 20, "\\199ABC", ""},                                       // AI 99 without a separator
        {2, 20, "\\199ABC\\10105012345678900", "05012345678900"},      // AI 99 up to the separator
        {2, 1, "96385074", "00000096385074"},                          // EAN-8
        {2, 3, "9638507412345", "00000096385074"},                     // EAN-8+5: the first 8
        {2, 10, "0361234567892", "00361234567892"},                    // UPC-A as 13 digits
        {2, 17, "15012345678907", "15012345678907"},                   // ITF-14
        {2, 26, "1501234567890799", "15012345678907"},                 // Databar Limited: the first 14
        {2, 25, "\\11749123110ABC\\10109506000134352", "09506000134352"}, // fixed 17, variable 10
        {2, 20, "\\13103000123\\10209506000134352", "09506000134352"},  // 31nn skipped, AI 02
        {2, 20, "\\1000123456789012345678\\10109506000134352", "09506000134352"}, // SSCC skipped
        {2, 20, "\\1X", ""},                                           // not an AI
        {2, 20, "\\101095", "00000000000095"},                         // GTIN cut short: what there is
        {2, 19, "0105012345678900", ""},                               // plain Code 128
        {1, 2, "\\1010950600013435217491231", "09506000134352"},       // GS1 Data Matrix
        {1, 1, "\\1010950600013435217491231", ""},                     // plain Data Matrix
        {0, 3, "10ABC\\10109506000134352", "09506000134352"},          // GS1 QR
        {0, 1, "0109506000134352", ""},                                // plain QR
        {4, 30, "0109506000134352", ""},                               // PDF417
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        EXPECT_EQ(LookupKeyOf(c.family, c.subType, c.message), c.key);
    }
}

TEST(DecodeNames, KindsFamiliesAndSubSymbologies)
{
    EXPECT_EQ(KindName(3), QStringLiteral("Human Readable"));
    EXPECT_TRUE(KindName(5).isEmpty());
    EXPECT_EQ(FamilyName(5), QStringLiteral("Laetus"));
    EXPECT_TRUE(FamilyName(-1).isEmpty());
    EXPECT_EQ(SubSymbologyName(0, 6), QStringLiteral("2005, FNC1 implied in 2nd position, ECI"));
    EXPECT_EQ(SubSymbologyName(1, 12), QStringLiteral("DMRE, FNC1 in 2nd or 6th position, ECI"));
    EXPECT_EQ(SubSymbologyName(2, 4), QStringLiteral("EAN-13"));
    EXPECT_EQ(SubSymbologyName(4, 35), QStringLiteral("Unknown"));
    EXPECT_EQ(SubSymbologyName(5, 3), QStringLiteral("Microcode"));
    EXPECT_TRUE(SubSymbologyName(0, 7).isEmpty());
    EXPECT_TRUE(SubSymbologyName(3, 0).isEmpty());
    EXPECT_TRUE(SubSymbologyName(2, -1).isEmpty());
}

// Decode-manager failures: a failed decode leaves no codes and the next Decode starts afresh; the
// message is read with a buffer of its length and NUL, and a refusal is an error, never a short copy.
TEST_F(EngineDecode, FailuresLeaveNoCodes)
{
    int decodes = 0, failDecodes = 1;
    std::vector<int32_t> messageSizes;
    bool refuseMessage = false;
    DecMgrApi api;
    api.decode = [&, real = api.decode](void* h, int32_t param) {
        ++decodes;
        return failDecodes-- > 0 ? int(HBX_DEC_MGR_ENOIMG) : real(h, param);
    };
    api.get_transmitted_msg = [&, real = api.get_transmitted_msg](void* h, char* buf, int32_t size, int32_t code) {
        messageSizes.push_back(size);
        return refuseMessage ? int(HBX_DEC_MGR_EINVAL) : real(h, buf, size, code);
    };
    makeEngine(api);
    const ht::Symbol dm = ht::make_symbol(BARCODE_DATAMATRIX, kGs1Data, {.input_mode = GS1_MODE});
    EXPECT_EQ(raised([&] { scanAndDecode({{&dm, at(640, 480)}}); }), "Decode failed: Image not valid");
    EXPECT_TRUE(engine_->Codes.empty());
    EXPECT_FALSE(engine_->Decoding());

    ASSERT_EQ(decode(), 1);
    EXPECT_EQ(decodes, 2);
    EXPECT_EQ(messageSizes, std::vector<int32_t>{int32_t(kGs1Message.size()) + 1});
    EXPECT_EQ(engine_->Codes[0].Message, kGs1Message);

    refuseMessage = true;
    EXPECT_EQ(raised([&] { decode(); }), "Get transmitted message failed: Invalid parameter");
    EXPECT_TRUE(engine_->Codes.empty());
}

// A decode cancelled at once ends with one (-1, null); a code at point is (code, outline) of the
// packed answer.
// A new scan drops the last scan's codes with the decode manager's: their parameter lists were its
// memory, which the scan's start frees.
TEST_F(EngineDecode, ScanStartDropsTheCodes)
{
    int verifies = 0, plugins = 0;
    makeEngine(counting(verifies, plugins));
    const ht::Symbol dm = ht::make_symbol(BARCODE_DATAMATRIX, "DROPPED", {});
    ASSERT_EQ(scanAndDecode({{&dm, at(640, 480)}}), 1);
    engine_->Verify(0, engine_->Codes[0].RecommendedAperture);
    ASSERT_FALSE(engine_->Codes[0].Params.empty());

    engine_->StartScanning();
    EXPECT_TRUE(engine_->Codes.empty());
    engine_->Verify(0, 200); // no code left to verify
    EXPECT_EQ(verifies, 1);
    engine_->StopScanning(true);
}

// A grading told to stop (the caller's answer asked through the decode manager) leaves the code not
// verified, also one graded before with another aperture, whose grades the decode manager has
// dropped; asked again, it is graded in full.
TEST_F(EngineDecode, AStoppedGradingLeavesTheCodeNotVerified)
{
    makeEngine();
    const ht::Symbol dm = ht::make_symbol(BARCODE_DATAMATRIX, "STOPPED", {});
    ASSERT_EQ(scanAndDecode({{&dm, at(640, 480)}}), 1);
    const TDecodeInfo& c = engine_->Codes[0];
    ASSERT_TRUE(engine_->Verify(0, 200));
    ASSERT_TRUE(c.Verified && c.Graded);

    int asks = 0;
    EXPECT_FALSE(engine_->Verify(0, 250, [&] { return ++asks < 2; }));
    EXPECT_EQ(asks, 2); // not asked again once it said stop
    EXPECT_FALSE(c.Verified);
    EXPECT_FALSE(c.Graded);
    EXPECT_EQ(c.Aperture, 0);
    EXPECT_TRUE(c.Params.empty());

    EXPECT_TRUE(engine_->Verify(0, 250, [] { return true; }));
    EXPECT_TRUE(c.Verified && c.Graded);
    EXPECT_EQ(c.Aperture, 250);
    EXPECT_DOUBLE_EQ(c.Grade, 4.0);
}

TEST_F(EngineDecode, CancelAndCodeAtPoint)
{
    DecMgrApi api;
    api.get_code_at_point = [](void*, const ipoint* p) { return p->x == 1 ? 2053 : -1; };
    makeEngine(api);
    activeReader();
    scanFrames(1);
    engine_->SetOnLocate(LocateEvent::bind<&Located::locate>(&located_));
    engine_->Decode(0, false);
    engine_->Decode(0, false); // a decode runs: nothing
    engine_->EndDecode();
    EXPECT_EQ(located_.ends, 1);
    EXPECT_FALSE(engine_->Decoding());
    EXPECT_EQ(engine_->EndDecode(), int32_t(engine_->Codes.size()));
    EXPECT_EQ(engine_->CodeAtPoint({1, 0}), (TCodeRef{5, 2}));
    EXPECT_EQ(engine_->CodeAtPoint({0, 0}), (TCodeRef{-1, -1}));
}

// The pass grade reaches the decode manager only when it changes; NaN is a change every time.
TEST_F(EngineDecode, PassGradeAndUserData)
{
    std::vector<double> passGrades;
    DecMgrApi api;
    api.set_pass_grade = [&](void*, int32_t, double g) {
        passGrades.push_back(g);
        return 0;
    };
    makeEngine(api);
    const ht::Symbol dm = ht::make_symbol(BARCODE_DATAMATRIX, kGs1Data, {.input_mode = GS1_MODE});
    ASSERT_EQ(scanAndDecode({{&dm, at(640, 480)}}), 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double g : {2.0, 2.0, nan, nan, 1.5})
        engine_->SetPassGrade(0, g);
    engine_->SetPassGrade(3, 2.5); // no such code
    ASSERT_EQ(passGrades.size(), 4u);
    EXPECT_EQ(passGrades[0], 2.0);
    EXPECT_TRUE(std::isnan(passGrades[1]) && std::isnan(passGrades[2]));
    EXPECT_EQ(passGrades[3], 1.5);

    // User data: checked against the pass value, then read back as a template.
    UserDatumTemplate lot;
    lot.Id = QStringLiteral("Lot");
    lot.Title = QStringLiteral("Lot");
    lot.Value = QStringLiteral("A17");
    lot.PassValue = QStringLiteral("A18");
    lot.CheckValue = true;
    lot.PresetValues = {QStringLiteral("A17"), QStringLiteral("A18")};
    UserDatumTemplate op;
    op.Id = QStringLiteral("Operator");
    op.Title = QStringLiteral("Operator");
    op.Value = QStringLiteral("Kim");
    ASSERT_TRUE(engine_->AddUserDatum(lot));
    ASSERT_TRUE(engine_->AddUserDatum(op));
    EXPECT_EQ(engine_->UserDataCount(), 2);
    const auto first = engine_->GetUserDatumTemplate(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Id, QStringLiteral("Lot"));
    EXPECT_EQ(first->Status, psFail);
    EXPECT_TRUE(first->CheckValue);
    EXPECT_EQ(first->PassValue, QStringLiteral("A18"));
    EXPECT_EQ(first->PresetValues, lot.PresetValues);
    EXPECT_TRUE(first->AllowBlank && first->AllowEdit);
    const auto second = engine_->GetUserDatumTemplate(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Status, psNA);
    EXPECT_FALSE(second->CheckValue);
    EXPECT_EQ(engine_->GetUserDatumTemplate(2), nullptr);
    UserDatumTemplate noId;
    EXPECT_FALSE(engine_->AddUserDatum(noId));
    engine_->ResetUserData();
    EXPECT_EQ(engine_->UserDataCount(), 0);
}
