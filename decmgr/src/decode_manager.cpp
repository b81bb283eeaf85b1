#include "decode_manager.h"

#include "dpm_reference.h"
#include "qr_param_list.h"
#include "scan_record.h"

#include <hbx/aperture_code.h>
#include <hbx/file_read.h>
#include <hbx/ini_range.hpp>
#include <hbx/one_line.h>
#include <hbx/platform.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

namespace hbx::decmgr {

namespace {

DecodeManager &owner_of(DecodeContext *ctx)
{
    return *reinterpret_cast<PluginContext *>(ctx)->owner;
}

int dmx_continue(DecodeContext *ctx, int)
{
    return owner_of(ctx).keep_going() ? 1 : 0;
}

void dmx_area(DecodeContext *ctx, int, int n, const iquad *outline, const iquad *)
{
    Code c;
    c.kind = HBX_DEC_MGR_KIND_DATAMATRIX;
    c.family = hbx_family_dmx;
    c.plugin_index = n;
    c.quads.push_back(*outline);
    c.dpm_reference = ctx->dpm_ref.reference;
    owner_of(ctx).add_code(std::move(c));
}

int qr_continue(void *user)
{
    return static_cast<DecodeManager *>(user)->keep_going() ? 1 : 0;
}

// A text of hbxutil (malloc'ed, possibly NULL) as a string.
std::string take(char *s)
{
    std::string out = s ? s : "";
    std::free(s);
    return out;
}

// The overall grade of a Data Matrix list: its grade when the verification measured the symbol
// (the matrix size is known only then), else -1.
double dmx_overall(const ParamList &list)
{
    const hbx_param *size = list.find(hbx_param_matrix_size);
    const hbx_param *overall = list.find(hbx_param_overall);
    if (!size || !size->valid || !overall || overall->kind != hbx_kind_iso || !overall->p.iso.has_grade)
        return -1;
    const hbx_param_value &g = overall->p.iso.grade;
    return g.type == hbx_type_int ? double(g.u.i) : g.u.d.value;
}

// A limit of the "lua" section: a whole number from 1 to 2^31 - 1. Anything else keeps the default
// and says so on standard error: "1e15" read as far as it goes was a cap of 1 MB that failed every
// report.
int lua_limit(ini *settings, const char *key, int def)
{
    return ini_int_in(settings, "lua", key, def, {1, std::numeric_limits<int>::max()});
}

// "pixel_size" of section "general", the pixel size of a plain image without pHYs: one a scan keeps
// (scan_record.h), else the default, said once on standard error as for the plug-ins' settings.
double plain_pixel_size(ini *settings)
{
    return ini_double_in(settings, "general", "pixel_size", 10, {kMinPixelUm, kMaxPixelUm});
}

// "stick_len" of section "dmx" for a DPM verification, within the range the plug-in reads it in (the
// plug-in reports a value outside).
int dmx_stick_len(ini *settings)
{
    return ini_number_in<int>(settings, "dmx", "stick_len", {-1, 1000}).value_or(0);
}

} // namespace

TDecMgrVersion library_version()
{
    TDecMgrVersion v{};
    v.Major = HBX_DECMGR_VERSION_MAJOR;
    v.Minor = HBX_DECMGR_VERSION_MINOR;
    v.Build = HBX_DECMGR_BUILD;
    v.BuildTime = HBX_DECMGR_BUILD_TIME;
    return v;
}

DecodeManager::DecodeManager(IniStore settings, const std::filesystem::path &plugin_folder)
    : settings_(std::move(settings)), aperture_settings_(ApertureSettings::read(settings_.get())),
      plugins_(load_plugins(plugin_folder)), context_(std::make_unique<PluginContext>())
{
    // The program folder's scripts until the application names the common folder.
    lua_common_dir_ = plugin_folder.parent_path() / "scripts" / "common";
    // Limits of one script call ("lua" section): generous for reports over large symbols, small
    // enough that a runaway script ends within a second or so; the time limit stops what the
    // budget does not see.
    sandbox_limits_.instructions = lua_limit(settings_.get(), "max_instructions", 50'000'000);
    sandbox_limits_.memory_bytes = std::size_t(lua_limit(settings_.get(), "max_memory_mb", 64)) << 20;
    sandbox_limits_.time = std::chrono::milliseconds(lua_limit(settings_.get(), "max_milliseconds", 2000));
    plain_pixel_um_ = plain_pixel_size(settings_.get());
    context_->owner = this;
    context_->ctx.store = settings_.get();
    context_->ctx.dpm_ref.stick_len = -1;
    if (plugins_.qr) {
        const QrApi &q = plugins_.qr->api;
        if (q.init(&qr_) != 0 || !qr_) {
            qr_ = nullptr;
            plugins_.qr.reset();
        } else {
            q.load_settings(qr_, settings_.get(), "qr");
            q.set_continue_cb(qr_, qr_continue, this);
        }
    }
    if (plugins_.dmx) {
        dmx_ = plugins_.dmx->api.init(&context_->ctx, 0, "dmx", nullptr);
        if (dmx_)
            plugins_.dmx->api.set_callbacks(dmx_, dmx_continue, dmx_area);
        else
            plugins_.dmx.reset();
    }
    if (plugins_.linear)
        init_linear_library();
}

DecodeManager::~DecodeManager()
{
    if (dmx_)
        plugins_.dmx->api.free(dmx_);
    if (qr_)
        plugins_.qr->api.exit(qr_);
}

std::optional<IniStore> DecodeManager::read_settings(const char *path)
{
    if (!path)
        return IniStore(ini_new());
    const auto refuse = [path](const std::string &why) {
        std::fprintf(stderr, "decode.ini %s not read: %s\n", one_line_text(path).c_str(), why.c_str());
        return std::nullopt;
    };
    // Only a name with nothing at it is absent: a link to nothing, or one that loops, names a file the
    // station was set up to read, and its defaults would hide that it is not there.
    std::error_code ec;
    const auto link = std::filesystem::symlink_status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        return refuse(ec.message());
    if (link.type() == std::filesystem::file_type::not_found)
        return IniStore(ini_new());
    if (link.type() == std::filesystem::file_type::symlink) {
        (void)std::filesystem::status(path, ec);
        if (ec == std::errc::no_such_file_or_directory)
            return refuse("a link to a file that does not exist");
        if (ec == std::errc::too_many_symbolic_link_levels)
            return refuse("a link that loops");
        if (ec)
            return refuse(ec.message());
    }
    const FileRead file = read_regular_file(path, kMaxSettingsBytes);
    if (file.error != FileReadError::none)
        return refuse(file.reason);
    // The store is parsed from text: a NUL byte would end it there (a file saved as UTF-16 is all
    // NUL bytes between its letters).
    if (file.bytes.find('\0') != std::string::npos)
        return refuse("a NUL byte: not a text file");
    IniStore s(ini_parse(settings_text(file.bytes).c_str()));
    if (!s)
        return refuse("a line that is not a [section], a key=value or a comment");
    return s;
}

std::string DecodeManager::settings_text(std::string bytes)
{
    // A UTF-8 byte-order mark, as editors write one, is no part of the first line.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    // A file written with CR alone at its line ends would be one line.
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
            bytes[i] = '\n';
    return bytes;
}

int DecodeManager::set_option(const std::string &plugin, const std::string &key, const std::string &value)
{
    if (plugin != "qr" || key != "qz_size")
        return HBX_DEC_MGR_EINVAL;
    int modules = 0;
    const auto [end, err] = std::from_chars(value.data(), value.data() + value.size(), modules);
    if (err != std::errc() || end != value.data() + value.size() || modules < 1 || modules > 4)
        return HBX_DEC_MGR_EINVAL;
    if (!ini_set_int(settings_.get(), "qr", "qz_size", modules))
        return HBX_DEC_MGR_EINVAL;
    if (qr_)
        plugins_.qr->api.load_settings(qr_, settings_.get(), "qr");
    return HBX_DEC_MGR_OK;
}

img DecodeManager::image_record(std::vector<uint16_t> &px)
{
    if (px.empty())
        return img{};
    return img{px.data(), reader_.width, reader_.height};
}

int DecodeManager::set_reader(const hbxr_info &info)
{
    const size_t n = size_t(info.width) * size_t(info.height);
    if (n > kMaxPixels)
        return HBX_DEC_MGR_EINVAL;
    // What a scan keeps holds where the record enters: a pixel size of 0 read no code, a base
    // aperture of 1e300 graded at an aperture of INT_MIN, and only a save refused the scan later.
    if (const char *outside = reader_out_of_range(info)) {
        std::fprintf(stderr, "reader record refused: %s out of range\n", outside);
        return HBX_DEC_MGR_EINVAL;
    }
    codes_.clear();
    loaded_version_.reset();
    load_notice_.clear();
    assumed_.clear();
    adopt_image(info, std::vector<uint16_t>(n, 0));
    return HBX_DEC_MGR_OK;
}

void DecodeManager::adopt_image(const hbxr_info &info, std::vector<uint16_t> pixels)
{
    reader_ = info;
    image_ = std::move(pixels);
    filtered_.assign(image_.size(), 0);
    dpm_.clear();
    DecodeContext &ctx = context_->ctx;
    ctx.reader = info;
    ctx.raw = image_record(image_);
    ctx.filtered = image_record(filtered_);
    ctx.dpm = ctx.raw;
}

TDecMgrVersion DecodeManager::loaded_version() const
{
    if (!loaded_version_)
        return TDecMgrVersion{-1, 0, "", 0};
    return {loaded_version_->major, loaded_version_->minor, loaded_version_->build.c_str(),
            loaded_version_->build_time};
}

void DecodeManager::update_scan_metadata()
{
    loaded_version_.reset();
    scan_time_ = int64_t(std::time(nullptr));
    read_platform();
}

void DecodeManager::read_platform()
{
    user_name_ = take(get_username());
    computer_name_ = take(get_hostname());
    os_version_ = take(get_osversion());
}

TDecMgrPlatformInfo DecodeManager::platform() const
{
    return {user_name_.c_str(), computer_name_.c_str(), os_version_.c_str()};
}

Code *DecodeManager::code(int index)
{
    return index >= 0 && size_t(index) < codes_.size() ? &codes_[size_t(index)] : nullptr;
}

bool DecodeManager::keep_going()
{
    if (!cancelled_ && continue_.fn && continue_.fn(continue_.user) == 0)
        cancelled_ = true;
    return !cancelled_ && (verifying_ || codes_.size() < kMaxCodes);
}

bool DecodeManager::add_code(Code c)
{
    if (codes_.size() >= kMaxCodes)
        return false;
    c.decode_time = int64_t(std::time(nullptr));
    c.verification = unverified();
    codes_.push_back(std::move(c));
    const Code &added = codes_.back();
    if (locate_.fn)
        locate_.fn(locate_.user, int32_t(codes_.size() - 1), &added.quads.front());
    return true;
}

// The aperture of the decode passes: "decode_aperture" of section "general" when above 0 and from
// 2 to 8 pixels of the scan, else five pixels, a light smoothing that keeps every module of a
// readable symbol (the Data Matrix search missed the samples' 8-pixel modules below 1.3 pixels and
// above 10).
int DecodeManager::decode_aperture() const
{
    const int five = int(5 * reader_.pixel_size);
    const int a = aperture_settings_.decode_aperture;
    if (a <= 0)
        return five;
    const double px = a / reader_.pixel_size;
    if (px >= kMinDecodeAperturePx && px <= kMaxDecodeAperturePx)
        return a;
    char pixels[64];
    std::snprintf(pixels, sizeof pixels, "%.4g pixels of %.4g", px, reader_.pixel_size);
    if (detail::first_report("general", "decode_aperture", pixels))
        std::fprintf(stderr,
                     "decode.ini: [general] decode_aperture=%d is %s µm, not %g to %g pixels; five pixels (%d µm) "
                     "are used\n",
                     a, pixels, kMinDecodeAperturePx, kMaxDecodeAperturePx, five);
    return five;
}

int DecodeManager::decode(bool dpm)
{
    if (image_.empty())
        return HBX_DEC_MGR_ENOIMG;
    codes_.clear();
    hints_.clear();
    cancelled_ = false;
    verifying_ = false;
    DecodeContext &ctx = context_->ctx;
    ctx.hints = nullptr;
    ctx.hint_count = 0;
    ctx.dpm_ref = hbx_dpm_ref{};
    ctx.dpm_ref.stick_len = -1;
    if (dpm) {
        img raw = image_record(image_);
        dpm_gain_ = dpm_gain(raw, nullptr);
        dpm_.resize(image_.size());
        apply_gain(dpm_, image_, dpm_gain_);
        ctx.dpm = image_record(dpm_);
        ctx.dpm_ref = dpm_reference(ctx.dpm, nullptr, dpm_gain_, reader_.pixel_max);
    } else {
        dpm_.clear();
        ctx.dpm = ctx.raw;
    }
    if (plugins_.qr)
        run_qr(dpm);
    if (plugins_.dmx && keep_going())
        run_dmx(dpm);
    if (plugins_.linear && keep_going())
        run_linear(dpm);
    // Numbered by place once every plug-in ran: the QR hints and each plug-in's own walk over its
    // results keep the order found, and the locate callback went with each code as it was found.
    order_by_place(codes_);
    return int(codes_.size());
}

void DecodeManager::run_qr(bool dpm)
{
    const QrApi &q = plugins_.qr->api;
    const uint16_t *pixels = dpm ? dpm_.data() : image_.data();
    const int n = q.locate(qr_, pixels, &reader_, dpm ? 1 : 0);
    for (int i = 0; i < n && keep_going(); ++i) {
        if (q.decode(qr_, i) != 0) // -2: the same symbol found again
            continue;
        Code c;
        c.kind = HBX_DEC_MGR_KIND_QR;
        c.family = hbx_family_qr;
        c.plugin_index = i;
        iquad quad{};
        hbxqr_decode_info info{};
        q.get_location(qr_, i, &quad, nullptr);
        q.get_decode_info(qr_, i, &info);
        c.quads.push_back(quad);
        c.sub_type = info.aim_modifier;
        c.module_size = info.nominal_x_dim;
        c.recommended_aperture = aperture_code(info.nominal_x_dim);
        c.dpm_reference = context_->ctx.dpm_ref.reference;
        int32_t length = 0;
        if (info.status == HBXQR_SUCCESS && q.get_data_length(qr_, i, &length) == 0 && length >= 0) {
            c.message.resize(size_t(length));
            c.decoded = q.get_data(qr_, i, c.message.data()) == 0;
            if (!c.decoded)
                c.message.clear();
        }
        // The Data Matrix search leaves a read symbol and its quiet zone alone (hint type 0). A
        // locate that read nothing is no QR Code for certain: finder-like corners of the Data Matrix
        // symbols of a sheet made one over half the sheet, and the search left all of them alone.
        if (c.decoded) {
            RegionHint hint{};
            hint.outline = quad;
            hint.type = 0;
            hints_.push_back(hint);
        }
        if (!add_code(std::move(c)))
            break;
    }
}

void DecodeManager::run_dmx(bool dpm)
{
    const DmxApi &d = plugins_.dmx->api;
    DecodeContext &ctx = context_->ctx;
    ctx.hints = hints_.empty() ? nullptr : hints_.data();
    ctx.hint_count = int32_t(hints_.size());
    const int aperture = decode_aperture();
    if (d.need_decode_blur(dmx_)) {
        img source = dpm ? ctx.dpm : ctx.raw;
        img filtered = image_record(filtered_);
        if (!apply_aperture_in_bands(&filtered, &source,
                                     aperture_blur(aperture_settings_, aperture, reader_.pixel_size,
                                                   reader_.base_aperture),
                                     [this] { return keep_going(); }))
            return;
    }
    const size_t first = codes_.size();
    if (!dpm) {
        d.decode(dmx_, aperture, nullptr);
    } else {
        // Dots joined into bars first; a reduced, smoothed copy when that finds nothing.
        d.decode_stick(dmx_, aperture, nullptr);
        if (codes_.size() == first && !cancelled_)
            d.decode_big(dmx_);
    }
    for (size_t k = first; k < codes_.size(); ++k) {
        Code &c = codes_[k];
        TDecMgrDecodeInfo info{};
        info.Family = -1;
        // -1 for a symbol that was located but not decoded: it stays a code without a message.
        if (d.get_dec_info(dmx_, &info, c.plugin_index) != 0)
            continue;
        c.family = info.Family;
        c.sub_type = info.SubType;
        c.module_size = info.ModuleSize;
        c.recommended_aperture = info.RecommendedAperture;
        std::string message(size_t(std::max(0, info.MessageLength)), '\0');
        if (d.get_tx_msg(dmx_, message.data(), c.plugin_index) == 0) {
            c.message = std::move(message);
            c.decoded = true;
        }
    }
}

int DecodeManager::code_at_point(const ipoint &p) const
{
    for (size_t i = 0; i < codes_.size(); ++i)
        for (size_t k = 0; k < codes_[i].quads.size(); ++k)
            if (xy_in_iquad(p.x, p.y, &codes_[i].quads[k]))
                return int((k << 10) | i);
    return -1;
}

std::vector<uint16_t> *DecodeManager::dpm_image(int index)
{
    const Code *c = code(index);
    return c && c->dpm_reference > 0 && !dpm_.empty() ? &dpm_ : nullptr;
}

bool DecodeManager::filter_around(const Code &c, std::vector<uint16_t> &source_px, const ApertureBlur &blur)
{
    img source = image_record(source_px);
    img filtered = image_record(filtered_);
    std::memcpy(filtered.data, source.data, source_px.size() * sizeof(uint16_t));
    const iquad blurred = bounds_of(c.quads);
    return apply_aperture_in_bands(&filtered, &source, blur, [this] { return keep_going(); }, &blurred);
}

int DecodeManager::least_aperture() const
{
    return aperture_blur(aperture_settings_, 0, reader_.pixel_size, reader_.base_aperture).effective_um;
}

int DecodeManager::verify(int index, int aperture_um)
{
    Code *c = code(index);
    // A code of a loaded scan arrives verified; no plug-in holds its symbol.
    if (!c || aperture_um <= 0 || aperture_um > kMaxApertureUm || c->from_file)
        return HBX_DEC_MGR_EINVAL;
    // The host may set its continue callback again around its verifications: each stage of one
    // asks it (a large symbol's took seconds of CPU). Stopped, the code is left not graded, its list
    // holding only why, never the grades of the stages that ran.
    cancelled_ = false;
    verifying_ = true;
    const int status = verify_code(*c, aperture_um);
    verifying_ = false;
    if (status == HBX_DEC_MGR_OK && cancelled_) {
        c->params.clear();
        c->verification.Graded = 0;
        c->verification.Grade = -1;
        c->verification.FailReason = hbx_status_fail;
        add_not_graded(*c, "stopped");
    }
    return status;
}

int DecodeManager::verify_code(Code &c, int aperture_um)
{
    const double pass_grade = c.verification.PassGrade;
    c.params.clear();
    c.verification = unverified();
    TDecMgrVerificationInfo &v = c.verification;
    v.PassGrade = pass_grade;
    v.Wavelength = reader_.wavelength > 0 ? reader_.wavelength : -1;
    v.FailReason = hbx_status_fail;
    v.DpmReference = c.dpm_reference;
    const ApertureBlur blur = aperture_blur(aperture_settings_, aperture_um, reader_.pixel_size, reader_.base_aperture);
    v.Aperture = blur.effective_um;
    if (!c.decoded) {
        add_not_graded(c, "the symbol was located but not decoded");
        return HBX_DEC_MGR_OK;
    }
    // A pharmacode is judged on the widths the finder measured: no image work here.
    if (c.family == hbx_family_laetus) {
        if (plugins_.linear)
            verify_laetus(c, aperture_um);
        return HBX_DEC_MGR_OK;
    }
    // A linear symbol is graded at its reader's wavelength: without one its decode grade fails, and
    // every code read F with "reference decode algorithm failed". Not graded, with the real cause.
    const bool linear = c.kind == HBX_DEC_MGR_KIND_LINEAR || c.kind == HBX_DEC_MGR_KIND_PDF417;
    if (linear && reader_.wavelength == 0) {
        add_not_graded(c, std::string("Wavelength unknown: ") +
                              (assumed_.empty() ? "the reader record has none" : "the image has no scan record") +
                              ", and a linear symbol is graded at its reader's wavelength");
        return HBX_DEC_MGR_OK;
    }

    // Graded on the image it was found in, blurred to the aperture around the symbol only.
    const bool dpm = c.dpm_reference > 0 && !dpm_.empty();
    std::vector<uint16_t> &source_px = dpm ? dpm_ : image_;
    const img source = image_record(source_px);
    if (!filter_around(c, source_px, blur) || !keep_going())
        return HBX_DEC_MGR_OK;
    hbx_dpm_ref ref{};
    ref.stick_len = -1;
    if (dpm) {
        ref = dpm_reference(source, &c.quads.front(), dpm_gain_, reader_.pixel_max);
        v.DpmReference = ref.reference;
    }

    // Whatever leaves a decoded symbol without a grade is said with it, never a bare "Fail".
    std::string why;
    if (c.kind == HBX_DEC_MGR_KIND_DATAMATRIX && plugins_.dmx)
        verify_dmx(c, blur.effective_um, ref);
    else if (c.kind == HBX_DEC_MGR_KIND_QR && plugins_.qr)
        verify_qr(c, dpm ? &ref : nullptr);
    else if (linear && plugins_.linear)
        why = verify_linear(c, blur.effective_um);
    else
        why = "no plug-in grades this kind of symbol";
    if (!v.Graded)
        add_not_graded(c, !why.empty()           ? why
                          : c.params.size() == 0 ? "its plug-in could not grade it"
                                                 : "its parameters give no overall grade");
    if (!assumed_.empty())
        add_scan_info(c, assumed_, true);
    return HBX_DEC_MGR_OK;
}

void DecodeManager::add_scan_info(Code &c, const std::string &text, bool valid, int32_t category)
{
    hbx_param *p = c.params.add(category);
    hbx_param_init_string_n(p, hbx_param_scan_info, int32_t(text.size()), text.data());
    p->valid = valid ? 1 : 0;
}

void DecodeManager::add_not_graded(Code &c, const std::string &reason)
{
    // On the details page, which is the one left to show when there is no grade.
    add_scan_info(c, "Not graded: " + reason, false, hbx_category_details);
}

void DecodeManager::verify_dmx(Code &c, int aperture_um, const hbx_dpm_ref &ref)
{
    const DmxApi &d = plugins_.dmx->api;
    context_->ctx.dpm_ref = ref;
    const int stick = ref.reference > 0 ? dmx_stick_len(settings_.get()) : -1;
    // The plug-in asks the host at every scan line of its decode; stopped, its result is reset.
    if (d.verify(dmx_, c.plugin_index, aperture_um, stick) != 0 || cancelled_)
        return;
    THBXTopLevelParam *list = nullptr;
    const int n = d.get_param_list(dmx_, &list, c.plugin_index);
    if (n < 0 || !list)
        return;
    c.params = ParamList::copy_of({list, size_t(n)});
    d.free_param_list(dmx_, list, n, c.plugin_index);
    const double grade = dmx_overall(c.params);
    if (grade >= 0) {
        c.verification.Graded = 1;
        c.verification.Grade = grade;
        c.verification.FailReason = hbx_status_na;
    }
}

void DecodeManager::verify_qr(Code &c, const hbx_dpm_ref *ref)
{
    const QrApi &q = plugins_.qr->api;
    if (q.verify(qr_, c.plugin_index, filtered_.data(), ref) != 0)
        return;
    QrGrading g{};
    g.api = &q;
    g.handle = qr_;
    g.index = c.plugin_index;
    // Any whole number, as the plug-in reads it (and reports another text).
    g.continuous = ini_number_in<int>(settings_.get(), "qr", "continuous_15415", {INT_MIN, INT_MAX}).value_or(1) != 0;
    g.dpm = ref;
    if (q.get_verification(qr_, c.plugin_index, g.slots) != 0 || q.get_decode_info(qr_, c.plugin_index, &g.info) != 0)
        return;
    c.params = qr_param_list(g);
    const double overall = g.slots[21];
    if (overall >= 0) {
        c.verification.Graded = 1;
        c.verification.Grade = overall;
        c.verification.FailReason = hbx_status_na;
    }
}

int DecodeManager::set_pass_grade(int index, double grade)
{
    Code *c = code(index);
    if (!c)
        return HBX_DEC_MGR_EINVAL;
    c->verification.PassGrade = pass_grade_kept(grade);
    return HBX_DEC_MGR_OK;
}

} // namespace hbx::decmgr
