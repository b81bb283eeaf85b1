// The user calibration: the exposure search on the operator's calibration card, then the two levels
// that make the card read its printed reflectances, kept in the reader INI; and the removal of
// calibrations from memory.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "driver.h"
#include "shared_file.h"

namespace hbx::reader {

namespace {

constexpr double kCalminLow = 1, kCalminHigh = 0x3FFF;
constexpr double kCalmaxLow = 0xC000, kCalmaxHigh = 0xFFFE;
const char *const kUserKeys[] = {"time", "exposure", "calmin", "calmax"};

using IniPtr = std::unique_ptr<ini, void (*)(ini *)>;

// The store's text ("" for an empty store).
std::string ini_text(ini *store)
{
    char *text = ini_to_str(store);
    std::string out = text != nullptr ? text : "";
    std::free(text);
    return out;
}

} // namespace

int Driver::start_user_calib(double rmax_ref, double, const iquad &area)
{
    if (!active())
        return HBXR_ENOTACTIVE;
    calib_.clear_user();
    rebuild_table();
    // Until the end, scans come field-corrected at the exposure found.
    uint16_t exposure = 0;
    const int r = exposure_search(rmax_ref, area, exposure);
    if (r == HBXR_OK)
        calib_.exposure = exposure;
    return r;
}

int Driver::end_user_calib(double rmax_ref, double rmin_ref, double rmax_meas, double rmin_meas)
{
    log.line("User calibration (%.2f, %.2f)\n", rmax_ref, rmin_ref);
    LogScope scope(log);
    if (!active())
        return HBXR_ENOTACTIVE;
    // The level model needs a card whose maximum lies above its minimum and above 0.
    if (!(rmax_ref > rmin_ref) || !(rmax_ref > 0.0)) {
        log.line("Bad card reflectances\n");
        return HBXR_EFAILED;
    }
    // Measured M = c0 + R x (c1 - c0) for a true reflectance R: two points give both levels.
    const double c0 = (rmin_ref * rmax_meas - rmin_meas * rmax_ref) / (rmin_ref - rmax_ref);
    const double c1 = (rmax_meas - c0) / rmax_ref + c0;
    if (!std::isfinite(c0) || !std::isfinite(c1)) {
        log.line("Bad measured reflectances\n");
        return HBXR_EFAILED;
    }
    log.line("Calmax: %.2f\n", c1 * 65535.0);
    log.line("Calmin: %.2f\n", c0 * 65535.0);
    const double calmin = std::round(c0 * 65535.0), calmax = std::round(c1 * 65535.0);
    if (calmin < kCalminLow || calmin > kCalminHigh || calmax < kCalmaxLow || calmax > kCalmaxHigh) {
        log.line("Calmin/Calmax falls outside of allowed range!\n");
        return HBXR_EFAILED;
    }
    calib_.calmin = uint16_t(calmin);
    calib_.calmax = uint16_t(calmax);

    log.line("Store user calibration\n");
    LogScope store_scope(log);
    info_.user_time = now();
    log.line("User calibration time (UTC): %s\n", utc_text(info_.user_time).c_str());
    log.line("Exposure: %d\n", int(calib_.exposure));
    log.line("Calmin: %d\n", int(calib_.calmin));
    log.line("Calmax: %d\n", int(calib_.calmax));
    const char *section = ini_section();
    // What the store held, for a write that fails: a later roll-back then loads what the file holds.
    const std::string before = ini_text(ini_.get());
    ini *store = ini_.get();
    ini_set_int64(store, section, "time", info_.user_time);
    ini_set_int(store, section, "exposure", int(calib_.exposure));
    ini_set_long(store, section, "calmin", long(calib_.calmin));
    ini_set_long(store, section, "calmax", long(calib_.calmax));
    rebuild_table();
    if (!has_ini_path_)
        return HBXR_OK;
    const int r = store_user_calibration(section);
    if (r != HBXR_OK && store != nullptr)
        ini_.reset(before.empty() ? ini_new() : ini_parse(before.c_str()));
    return r;
}

int Driver::store_user_calibration(const char *section)
{
    if (ini_unreadable_) {
        // Rewriting a file that did not load would destroy every other reader's calibration in it.
        log.line("Reader INI could not be read at start, not overwritten: %s\n", ini_path_.c_str());
        return HBXR_EFILE;
    }
    const int err = rewrite_shared_file(ini_path_, [&](const std::optional<std::string> &current) -> std::optional<std::string> {
        // Other readers' sections as the file holds them now (another station may have written
        // since the load), this reader's keys as just set.
        if (current && current->find('\0') != std::string::npos)
            return std::nullopt;
        IniPtr merged(current ? ini_parse(current->c_str()) : ini_new(), ini_free);
        if (!merged)
            return std::nullopt; // no longer an INI file: left as it is
        for (const char *key : kUserKeys)
            ini_set_string(merged.get(), section, key, ini_get_string(ini_.get(), section, key, ""));
        return ini_text(merged.get());
    });
    if (err != 0) {
        log.line("Failed to write %s: %s\n", ini_path_.c_str(), std::strerror(err));
        return HBXR_EFILE;
    }
    return HBXR_OK;
}

void Driver::remove_user_calib()
{
    calib_.clear_user();
    rebuild_table();
}

void Driver::remove_calib() { forget_calibration(); }

} // namespace hbx::reader
