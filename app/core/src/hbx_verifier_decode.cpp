// Decoding and verification: the decode thread's start and end, the code records, verification,
// plug-in results, the lookup result, pass grades and user data.
#include "hbx/app/hbx_verifier.h"
#include "verifier_text.h"

#include "decode_thread.h"
#include "hbx/app/engine_errors.h"
#include "hbx/app/param_model.h"
#include "hbx/app/version_text.h"

#include <QCoreApplication>

#include <cmath>

namespace hbx::app {

namespace {

using verifier::text;
using verifier::tr;

QStringList textList(const char* const* list)
{
    QStringList out;
    // The list ends at a null pointer; a null list gives an empty result.
    for (const char* const* p = list; p != nullptr && *p != nullptr; ++p)
        out.append(QString::fromUtf8(*p));
    return out;
}

// Codes whose grade is below this make the failing-parameter text of a code that was not graded.
constexpr double kFailTextPassGrade = 1.5;

constexpr int32_t kCodeBits = 10; // code-at-point: (outline << 10) | code

// The continue callback of one verification: the caller's answer, false for good once given.
struct VerifyAsk {
    // Held by reference, so the caller's function must outlive this object; both last for the
    // length of one Verify call.
    const std::function<bool()>& keepGoing;
    bool stopped = false;

    // Called by the decode manager during a verification, with the VerifyAsk as its user pointer:
    // 1 goes on, 0 stops. After one refusal the caller is not asked again, so a later "yes" cannot
    // revive the run.
    static int32_t Ask(void* user)
    {
        auto* ask = static_cast<VerifyAsk*>(user);
        if (!ask->stopped && !ask->keepGoing())
            ask->stopped = true;
        return ask->stopped ? 0 : 1;
    }
};

} // namespace

// ---- Decoding -----------------------------------------------------------------------------------

void HbxVerifier::Decode(int32_t param, bool dpm)
{
    // The thread object stays until EndDecode collects it, so a new decode is ignored even when
    // the earlier one has finished but has not been collected.
    if (DecodeThread_)
        return;
    ClearCodes();
    ScanLoaded_ = false; // its codes are decoded here now
    DecodeThread_ = std::make_unique<DecodeThread>(options_.decMgr, DecMgr, param, dpm, OnLocate);
    DecodeThread_->start();
}

// Cancels the decode if it is still running, waits for it, and turns its result into code records.
// Without a decode to collect, it returns the count of the codes already there, so it may be
// called repeatedly.
int32_t HbxVerifier::EndDecode()
{
    if (!DecodeThread_)
        return int32_t(Codes.size());
    DecodeThread_->Cancel = true;
    DecodeThread_->wait();
    ClearCodes();
    // The result is copied out before the thread is freed, and the thread is freed before the
    // check can throw. Otherwise a failed decode would leave its thread behind, and Decode would
    // refuse to start again.
    const int32_t result = DecodeThread_->Result;
    DecodeThread_.reset();
    CheckDecMgrResult(result, tr("Decode failed"));
    // The result of a successful decode is the number of codes; FillDecodeInfo then fills that
    // many records by index.
    Codes.resize(size_t(result));
    FillDecodeInfo();
    return int32_t(Codes.size());
}

// Fills all the records or none: any failure empties the list and is thrown on, so callers never
// see a partly filled one. The scan time, version and platform data belong to the whole scan and
// are fetched once, then copied into each code.
void HbxVerifier::FillDecodeInfo()
{
    try {
        const int64_t scanTime = options_.decMgr.get_scan_time(DecMgr);
        TDecMgrVersion v{};
        // A marker: if the call leaves Major at -1, there is no loaded version, and the decode
        // manager's own version and build time stand in for it.
        v.Major = -1;
        options_.decMgr.get_loaded_version(DecMgr, &v);
        const bool loaded = v.Major >= 0;
        const QString version =
            loaded ? SoftwareVersionText(v.Major, v.Minor, text(v.Build)) : DecMgrVersion_;
        const int64_t buildTime = loaded ? v.BuildTime : DecMgrBuildTime_;
        TDecMgrPlatformInfo platform{};
        options_.decMgr.get_platforminfo(DecMgr, &platform);

        for (size_t i = 0; i < Codes.size(); ++i) {
            TDecodeInfo& c = Codes[i];
            c = TDecodeInfo{};
            TDecMgrDecodeInfo rec{};
            rec.MessageLength = 0;
            rec.Family = -1;
            CheckDecMgrResult(options_.decMgr.get_decode_info(DecMgr, &rec, int32_t(i)), tr("Get decode info failed"));
            c.Kind = rec.Kind;
            c.KindName = KindName(rec.Kind);
            // Copied, so that the record does not depend on memory owned by the decode manager.
            if (rec.Quads != nullptr && rec.QuadCount > 0)
                c.Quads.assign(rec.Quads, rec.Quads + rec.QuadCount);
            c.Family = rec.Family;
            c.FamilyName = FamilyName(rec.Family);
            c.SubType = rec.SubType;
            c.SubTypeName = SubSymbologyName(rec.Family, rec.SubType);
            // These two sub-types get one full name, so the sub-type text is emptied to avoid
            // showing it twice. The numeric Family and SubType stay as they were, and LookupKey
            // and Gradable work from those.
            if (rec.Family == hbx_family_dmx && rec.SubType == 2) {
                c.FamilyName = QStringLiteral("GS1 DataMatrix");
                c.SubTypeName.clear();
            } else if (rec.Family == hbx_family_qr && rec.SubType == 3) {
                c.FamilyName = QStringLiteral("GS1 QR");
                c.SubTypeName.clear();
            } else if ((rec.Family == hbx_family_linear || rec.Family == hbx_family_pdf417) && rec.SubType != 0) {
                // "EAN-13" says more than "Linear"; a code located but not decoded (sub-symbology 0)
                // stays "Linear" (or "PDF417"), "Not decoded".
                c.FamilyName = c.SubTypeName;
                c.SubTypeName.clear();
            }
            c.ModuleSize = rec.ModuleSize;
            if (rec.MessageLength > 0) {
                // Room for the message and its NUL, and exactly that size handed over: a message
                // that does not fit is the library's error, never a short copy.
                QByteArray buf(qsizetype(rec.MessageLength) + 1, '\0');
                CheckDecMgrResult(options_.decMgr.get_transmitted_msg(DecMgr, buf.data(), int32_t(buf.size()), int32_t(i)),
                                  tr("Get transmitted message failed"));
                // Drops the NUL again: a message of 5 bytes is read into 6 and kept as 5. The
                // length comes from the record, so zero bytes within the message survive.
                buf.truncate(rec.MessageLength);
                c.Message = buf;
            }
            c.Dpm = rec.DpmReference > 0;
            c.RecommendedAperture = rec.RecommendedAperture;
            c.ScanTime = scanTime;
            c.DecodeTime = rec.DecodeTime;
            c.SoftwareVersion = version;
            c.SoftwareBuildTime = buildTime;
            c.UserName = text(platform.UserName);
            c.ComputerName = text(platform.ComputerName);
            c.OSVersion = text(platform.OSVersion);
        }
    } catch (...) {
        ClearCodes();
        throw;
    }
}

TCodeRef HbxVerifier::CodeAtPoint(const ipoint& point)
{
    // A result of 3077 is 3 * 1024 + 5, which means code 5, outline 3. A negative result means
    // that no code was hit.
    const int r = options_.decMgr.get_code_at_point(DecMgr, &point);
    if (r < 0)
        return {};
    return {r & ((1 << kCodeBits) - 1), r >> kCodeBits};
}

// Gives the DPM image of a code if there is a usable one, otherwise the current scan. The
// reference points to a member of the engine: the next DPM image overwrites DpmImage, so a caller
// that needs to keep the pixels must copy them.
const ScanBuffer& HbxVerifier::GetImage(bool dpm, int32_t codeIndex)
{
    if (dpm) {
        uint32_t count = 0;
        const uint16_t* px = options_.decMgr.get_dpm_image(DecMgr, codeIndex, &count);
        const size_t expected = size_t(DecMgrReaderInfo_.width) * DecMgrReaderInfo_.height;
        // The count must match the reader's full image, since exactly that many pixels are copied
        // into a buffer set up from the same reader info.
        if (px != nullptr && count == expected) {
            DpmImage.Init(DecMgrReaderInfo_);
            std::copy_n(px, expected, DpmImage.Pixels().data());
            return DpmImage;
        }
    }
    return ScanBuffers_[CurrentBuffer_];
}

// ---- Verification -------------------------------------------------------------------------------

TApertureRecArray HbxVerifier::RecommendApertures(int32_t codeIndex, const TEnabledPluginArray& plugins)
{
    TApertureRecArray out;
    if (!ValidCode(codeIndex) || Codes[size_t(codeIndex)].FromFile)
        return out;
    for (const TEnabledPlugin& p : plugins) {
        // The same test as in RunPlugins: a plug-in that needs the user's choice and is not always
        // shown takes no part.
        if (p.AskUser && !p.AlwaysShow)
            continue;
        // Starting at 0 also leaves out a plug-in that reports success without writing an
        // aperture.
        int32_t ap = 0;
        const QByteArray name = p.Name.toUtf8();
        // A plug-in without a recommendation for this code, or failing, is left out.
        if (options_.decMgr.plugin_recommend(DecMgr, &ap, codeIndex, name.constData()) == 0 && ap >= 1)
            out.push_back({p.Title, GradedAperture(ap)});
    }
    return out;
}

int32_t HbxVerifier::GradedAperture(int32_t um) const
{
    // As the decode manager takes it: the larger of the two, in whole micrometres.
    const int32_t least = LeastGradedAperture();
    // With a least aperture of 50, a request for 30 becomes 50 and one for 80 stays 80;
    // MeasurableAperture then has the last word.
    return MeasurableAperture(least > um ? least : um);
}

int32_t HbxVerifier::LeastGradedAperture() const
{
    int32_t least = 0;
    // Should the decode manager give no answer, the base aperture of the reader serves as the
    // least.
    if (options_.decMgr.least_aperture(DecMgr, &least) == 0)
        return least;
    return int32_t(DecMgrReaderInfo_.base_aperture);
}

bool HbxVerifier::Gradable(const TDecodeInfo& code) const
{
    // Linear codes and PDF417 count as gradable only when the reader info has a wavelength; other
    // families do not depend on it.
    const bool linear = code.Family == hbx_family_linear || code.Family == hbx_family_pdf417;
    return !linear || DecMgrReaderInfo_.wavelength != 0;
}

// Verifies one code at one aperture and fetches the outcome into its record. It returns false only
// when keepGoing stopped it; an invalid index, a code from a file or an aperture already done
// returns true without any work, and a failure throws.
bool HbxVerifier::Verify(int32_t codeIndex, int32_t apertureUm, const std::function<bool()>& keepGoing)
{
    if (!ValidCode(codeIndex))
        return true;
    TDecodeInfo& c = Codes[size_t(codeIndex)];
    // Never above what the decode manager grades with: it would refuse the verification.
    apertureUm = MeasurableAperture(apertureUm);
    // Compared after the limit above, so two requests that end at the same aperture count as one.
    // The aperture is recorded only for a graded result, so repeating an ungraded verification
    // runs it again.
    if (c.FromFile || c.Aperture == apertureUm)
        return true;
    // Lives on this stack frame, and the decode manager holds a pointer to it while it verifies.
    VerifyAsk ask{keepGoing};
    if (keepGoing)
        options_.decMgr.set_continue_callback(DecMgr, &VerifyAsk::Ask, &ask);
    const int32_t r = options_.decMgr.verify(DecMgr, codeIndex, apertureUm);
    // Taken back before the result check can throw; otherwise the decode manager would keep a
    // pointer to an object that is gone.
    if (keepGoing)
        options_.decMgr.set_continue_callback(DecMgr, nullptr, nullptr);
    CheckDecMgrResult(r, tr("Verification failed"));
    if (ask.stopped) {
        // The decode manager has dropped what an earlier verification left (its parameters with it)
        // and holds only why it stopped: the code is as it was after the decode.
        c.Params.clear();
        c.Verified = false;
        c.Graded = false;
        c.Grade = -1;
        c.Wavelength = -1;
        c.Aperture = 0;
        c.FailReason = 0;
        c.FailText.clear();
        return false;
    }
    // The parameters come first, because FetchVerificationInfo builds the fail text from them when
    // the code was not graded.
    FetchParams(codeIndex);
    FetchVerificationInfo(codeIndex);
    return true;
}

void HbxVerifier::FetchParams(int32_t codeIndex)
{
    TDecodeInfo& c = Codes[size_t(codeIndex)];
    // A null buffer asks for the count alone; the second call fills an array of exactly that size.
    // For a count of 0 the second call is left out and the list is empty.
    const int n = options_.decMgr.get_param_list(DecMgr, nullptr, codeIndex);
    CheckDecMgrResult(n, tr("Get parameter list failed"));
    c.Params.assign(size_t(n), THBXTopLevelParam{});
    if (n > 0)
        CheckDecMgrResult(options_.decMgr.get_param_list(DecMgr, c.Params.data(), codeIndex),
                          tr("Get parameter list failed"));
}

// Reads the verdict for one code. It serves both Verify and RunPlugins, so it must stay
// repeatable. A graded code gets its aperture, grade, wavelength and pass grade; one that was not
// graded gets a reason and a text made from the parameters last fetched.
void HbxVerifier::FetchVerificationInfo(int32_t codeIndex)
{
    TDecodeInfo& c = Codes[size_t(codeIndex)];
    TDecMgrVerificationInfo v{};
    CheckDecMgrResult(options_.decMgr.get_verification_info(DecMgr, &v, codeIndex), tr("Get verification info failed"));
    c.Verified = true;
    c.Dpm = v.DpmReference > 0;
    c.Graded = v.Graded != 0;
    if (c.Graded) {
        c.Aperture = v.Aperture;
        c.Grade = v.Grade;
        c.Wavelength = v.Wavelength;
        c.PassGrade = v.PassGrade;
    } else {
        c.FailReason = v.FailReason;
        c.FailText = FailingParamsText(c.Params);
    }
}

// Makes one line for each parameter that warns or fails. A child's line carries the name of its
// top-level parameter in front, as in "Top: Child, value", so it can be told apart from a
// like-named child elsewhere. The fixed limit kFailTextPassGrade is used, not the pass grade of
// the code.
QString HbxVerifier::FailingParamsText(const THBXParamArray& params) const
{
    QString out;
    const auto add = [&](const hbx_param& p, const QString& prefix) {
        const hbx_param_status s = ParamStatus(p, kFailTextPassGrade);
        if (s == hbx_status_warn || s == hbx_status_fail)
            out += QStringLiteral("%1%2, %3\n").arg(prefix, ParamDisplayName(p), ParamValueText(p, kFailTextPassGrade, Metric_));
    };
    for (const THBXTopLevelParam& top : params) {
        add(top.param, QString());
        const QString prefix = ParamDisplayName(top.param) + QStringLiteral(": ");
        IterateParams(top.param, [&](const hbx_param& child) {
            add(child, prefix);
            return false;
        }, true, false);
    }
    return out;
}

// ---- Plug-ins -----------------------------------------------------------------------------------

QString HbxVerifier::LuaErrorText()
{
    return text(options_.decMgr.lua_error(DecMgr));
}

void HbxVerifier::ScriptErrorTexts(int32_t r, QString& errorText, QString& luaError)
{
    errorText = DecMgrErrorText(r);
    // The Lua text is written only for a Lua error and is otherwise left alone, so callers must
    // hand in an empty string.
    if (r == HBX_DEC_MGR_ELUA)
        luaError = LuaErrorText();
}

// Runs the enabled plug-ins on one code and stores a result for each, then updates the summary and
// the verdict. A failing plug-in becomes a failed result rather than an exception, so the ones
// after it still run.
void HbxVerifier::RunPlugins(int32_t codeIndex, const TEnabledPluginArray& plugins)
{
    if (!ValidCode(codeIndex))
        return;
    TDecodeInfo& c = Codes[size_t(codeIndex)];
    // Results are made once per code. A lookup result counts too, so AddLookupResult must come
    // after this call, or the plug-ins are not run.
    if (c.FromFile || !c.PluginResults.empty())
        return;
    // One entry per plug-in, in the same order, so that index i means the same in both lists even
    // for plug-ins that are skipped.
    c.PluginResults.assign(plugins.size(), TPluginResult{});
    for (size_t i = 0; i < plugins.size(); ++i) {
        const TEnabledPlugin& p = plugins[i];
        TPluginResult& out = c.PluginResults[i];
        if (p.AskUser && !p.AlwaysShow)
            continue; // not chosen: N/A
        TDecMgrPluginResult res{};
        const QByteArray name = p.Name.toUtf8();
        const int r = options_.decMgr.plugin_result(DecMgr, &res, codeIndex, name.constData(), p.AlwaysShow ? 1 : 0);
        // This one error code means that the plug-in has nothing to do with the code, so it must
        // not count as a failure in the summary.
        if (r == HBX_DEC_MGR_EPLUGIN) {
            out.Name = p.Name; // does not apply: N/A
        } else if (r != 0) {
            out.Status = psFail;
            ScriptErrorTexts(r, out.ErrorText, out.LuaError);
            out.Name = p.Name;
        } else {
            out = PluginResultOf(res);
        }
    }
    UpdatePluginSummary(codeIndex);
    FetchVerificationInfo(codeIndex); // a plug-in may change the verification result
}

// Copies all the texts and details out of the library's record, so the result does not depend on
// how long that record lives.
TPluginResult HbxVerifier::PluginResultOf(const TDecMgrPluginResult& res)
{
    TPluginResult out;
    out.Status = res.Status;
    out.Name = text(res.Name);
    out.Title = text(res.Title);
    out.Message = text(res.Message);
    out.Grade = res.Grade;
    // A null detail array is read as no details, whatever its count says.
    for (int32_t d = 0; res.Details != nullptr && d < res.DetailCount; ++d) {
        const TDecMgrPluginDetailsField& f = res.Details[d];
        out.Details.push_back({text(f.Id), text(f.Element), text(f.Value), f.Status, text(f.Description),
                               text(f.Notes), textList(f.Errors), textList(f.Warnings)});
    }
    return out;
}

void HbxVerifier::UpdatePluginSummary(int32_t codeIndex)
{
    TDecodeInfo& c = Codes[size_t(codeIndex)];
    const auto any = [&](int32_t status) {
        return std::any_of(c.PluginResults.begin(), c.PluginResults.end(),
                           [status](const TPluginResult& r) { return r.Status == status; });
    };
    // The worst status wins, and N/A counts only when there is nothing else: pass, warn and N/A
    // give warn. Without any results the summary is N/A.
    c.PluginSummary = any(psFail) ? psFail : any(psWarn) ? psWarn : any(psPass) ? psPass : psNA;
}

QString HbxVerifier::LookupKey(int32_t codeIndex) const
{
    if (!ValidCode(codeIndex))
        return {};
    const TDecodeInfo& c = Codes[size_t(codeIndex)];
    return LookupKeyOf(c.Family, c.SubType, c.Message);
}

// Adds the outcome of a lookup to the code as if a plug-in had produced it. Empty values mean not
// found and make a failed result; otherwise columns and values are paired into details and a
// message. The result goes to the decode manager first and into the code's record only if it is
// accepted there, which keeps the two in step.
void HbxVerifier::AddLookupResult(int32_t codeIndex, const QString& key, const QStringList& columns,
                                  const QStringList& values, const QString& separator)
{
    if (!ValidCode(codeIndex))
        return;
    TPluginResult out;
    out.Name = QStringLiteral("lookup");
    out.Title = tr("Lookup");
    if (!values.isEmpty()) {
        out.Status = psPass;
        // The shorter list decides: 3 columns with 2 values make 2 pairs, and what is left over is
        // dropped.
        const qsizetype n = std::min(columns.size(), values.size());
        QStringList pairs;
        for (qsizetype i = 0; i < n; ++i) {
            TPluginResultDetailsField d;
            d.Status = psNA;
            d.Element = columns[i];
            d.Value = values[i];
            out.Details.push_back(d);
            pairs.append(QStringLiteral("%1: %2").arg(columns[i], values[i]));
        }
        // With ";" as the separator, the message reads "A: 1; B: 2".
        out.Message = pairs.join(separator + u' ');
        // Values without any columns make no pairs, so the message falls back to the key that was
        // found.
        if (out.Message.isEmpty())
            out.Message = tr("Found: %1").arg(key);
    } else {
        out.Status = psFail;
        out.Message = key.isEmpty() ? tr("Not found (empty message)") : tr("Not found: %1").arg(key);
    }

    // The record lives for this call only; its texts with it.
    const QByteArray name = out.Name.toUtf8(), title = out.Title.toUtf8(), message = out.Message.toUtf8();
    std::vector<QByteArray> texts;
    // Room for both texts of each detail is taken at once, so the list does not regrow while the
    // records below point into its texts.
    texts.reserve(out.Details.size() * 2);
    std::vector<TDecMgrPluginDetailsField> details(out.Details.size());
    for (size_t i = 0; i < out.Details.size(); ++i) {
        details[i] = TDecMgrPluginDetailsField{};
        texts.push_back(out.Details[i].Element.toUtf8());
        details[i].Element = texts.back().constData();
        texts.push_back(out.Details[i].Value.toUtf8());
        details[i].Value = texts.back().constData();
        // Fields that a lookup does not have are passed as empty texts, not as null pointers.
        details[i].Id = "";
        details[i].Description = "";
        details[i].Notes = "";
        details[i].Status = psNA;
    }
    TDecMgrPluginResult res{};
    res.Status = out.Status;
    res.Name = name.constData();
    res.Title = title.constData();
    res.Message = message.constData();
    res.DetailCount = int32_t(details.size());
    res.Details = details.empty() ? nullptr : details.data();
    // A lookup has no grade; -1 also stands for that in the code records.
    res.Grade = -1;
    if (options_.decMgr.add_plugin_result(DecMgr, codeIndex, &res) != 0)
        return;
    Codes[size_t(codeIndex)].PluginResults.push_back(std::move(out));
    UpdatePluginSummary(codeIndex);
}

void HbxVerifier::SetPassGrade(int32_t codeIndex, double grade)
{
    if (!ValidCode(codeIndex))
        return;
    TDecodeInfo& c = Codes[size_t(codeIndex)];
    // NaN compares unequal to everything, so a NaN on either side counts as a change.
    if (grade == c.PassGrade)
        return;
    // The decode manager gets the same value, so that both sides judge the code by one pass grade.
    c.PassGrade = grade;
    options_.decMgr.set_pass_grade(DecMgr, codeIndex, grade);
}

// Has three outcomes: an error fills the error texts, a success without a record leaves the other
// fields as they were, and a success with a record fills them. The error texts are cleared first,
// so they always belong to this call.
void HbxVerifier::GetPluginInfo(TPluginInfo& info, const QString& name)
{
    info.ErrorText.clear();
    info.LuaError.clear();
    TDecMgrPluginInfo* p = nullptr;
    const QByteArray n = name.toUtf8();
    const int r = options_.decMgr.plugin_info(DecMgr, &p, n.constData());
    if (r != 0) {
        ScriptErrorTexts(r, info.ErrorText, info.LuaError);
        return;
    }
    if (p == nullptr)
        return;
    info.Title = text(p->Title);
    info.Description = text(p->Description);
    info.DefaultOn = p->DefaultOn;
    // The record came from the decode manager and goes back to it, after its texts have been
    // copied.
    options_.decMgr.free_plugin_info(DecMgr, p);
}

// ---- User data ----------------------------------------------------------------------------------

int32_t HbxVerifier::UserDataCount()
{
    char** ids = options_.decMgr.get_user_data_id_list(DecMgr);
    int32_t n = 0;
    for (char** p = ids; p != nullptr && *p != nullptr; ++p)
        ++n;
    // The list was allocated by the library and must be released by the library's own function,
    // even when it holds no ids.
    if (ids != nullptr)
        options_.decMgr.free_user_data_id_list(DecMgr, ids);
    return n;
}

// Finds the id at the given position, then asks for the datum by that id. A negative index, one
// past the end or a datum that cannot be read gives a null pointer.
std::unique_ptr<UserDatumTemplate> HbxVerifier::GetUserDatumTemplate(int32_t index)
{
    char** ids = options_.decMgr.get_user_data_id_list(DecMgr);
    QByteArray id;
    // Walks up to the closing null pointer instead of indexing directly, because the length of the
    // list is not known and a large index would read beyond it.
    for (int32_t i = 0; ids != nullptr && ids[i] != nullptr; ++i)
        if (i == index) {
            // A copy, as the list is freed before the id is used.
            id = ids[i];
            break;
        }
    const bool found = ids != nullptr && index >= 0 && !id.isNull();
    if (ids != nullptr)
        options_.decMgr.free_user_data_id_list(DecMgr, ids);
    if (!found)
        return nullptr;
    TDecMgrUserDatum d{};
    if (options_.decMgr.get_user_datum(DecMgr, &d, id.constData()) != 0)
        return nullptr;
    auto t = std::make_unique<UserDatumTemplate>();
    t->Id = text(d.Id);
    t->Title = text(d.Title);
    t->Value = text(d.Value);
    t->Default = text(d.Default);
    t->PassValue = text(d.PassValue);
    t->Status = d.Status;
    t->PresetValues = textList(d.PresetValues);
    // The record has no such flag; a status other than N/A shows that the value was checked. The
    // three settings below do not come from the record either and are given fixed values.
    t->CheckValue = d.Status != psNA;
    t->AllowBlank = true;
    t->AllowEdit = true;
    t->DefaultOnNew = false;
    return t;
}

// Works out the status, then hands the datum over as C strings; it returns whether the decode
// manager accepted it. The byte arrays are locals, so the pointers hold only until the call
// returns.
bool HbxVerifier::AddUserDatum(const UserDatumTemplate& datum)
{
    int32_t status = psNA;
    // The comparison is exact, including case and spaces. Without a check the status stays N/A.
    if (datum.CheckValue)
        status = datum.Value == datum.PassValue ? psPass : psFail;
    const QByteArray id = datum.Id.toUtf8(), title = datum.Title.toUtf8(), value = datum.Value.toUtf8(),
                     def = datum.Default.toUtf8(), pass = datum.PassValue.toUtf8();
    std::vector<QByteArray> presets;
    // Keeps the byte arrays in place while presetPtrs collects pointers into them.
    presets.reserve(size_t(datum.PresetValues.size()));
    std::vector<const char*> presetPtrs;
    for (const QString& p : datum.PresetValues) {
        presets.push_back(p.toUtf8());
        presetPtrs.push_back(presets.back().constData());
    }
    // The decode manager gets no count, so the null pointer marks the end; an empty list is passed
    // as this one entry.
    presetPtrs.push_back(nullptr);
    // A null pointer says that there is no pass value. When the value is checked, an empty pass
    // value is a real one, meaning the value must be empty, and is passed as an empty text.
    const char* passValue = datum.PassValue.isEmpty() && !datum.CheckValue ? nullptr : pass.constData();
    return options_.decMgr.add_user_datum(DecMgr, id.constData(), title.constData(), value.constData(), status,
                                          def.constData(), datum.DefaultOnNew ? 1 : 0, passValue, presetPtrs.data()) == 0;
}

void HbxVerifier::ResetUserData()
{
    options_.decMgr.reset_user_data_list(DecMgr);
}

} // namespace hbx::app
