// Saving and loading the scan as a PNG file with the scan record beside the pixels.
#include "decode_manager.h"
#include "dpm_reference.h"
#include <hbx/file_read.h>
#include <hbx/file_write.h>
#include <hbx/one_line.h>
#include "scan_png.h"
#include "scan_record.h"

#include <hbx/image/png_limits.hpp>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

namespace hbx::decmgr {

namespace fs = std::filesystem;

namespace {

// The file's time as a scan time; 0 (none) when it cannot be read or lies outside the times a scan
// keeps.
int64_t file_time(const std::string &file)
{
    std::error_code ec;
    const auto mtime = fs::last_write_time(file, ec);
    if (ec)
        return 0;
    const auto t = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(mtime).time_since_epoch())
                       .count();
    return time_in_range(t) ? int64_t(t) : 0;
}

} // namespace

int DecodeManager::save(const std::string &file)
{
    write_error_ = 0;
    if (file.empty())
        return HBX_DEC_MGR_EINVAL;
    if (image_.empty())
        return HBX_DEC_MGR_ENOIMG;
    ScanHeader h;
    const TDecMgrVersion v = loaded_version_ ? loaded_version() : library_version();
    h.major = v.Major;
    h.minor = v.Minor;
    h.build = v.Build ? v.Build : "";
    h.build_time = v.BuildTime;
    h.scan_time = scan_time_;
    h.user = user_name_;
    h.computer = computer_name_;
    h.os = os_version_;
    h.reader = reader_;
    h.dpm_gain = dpm_gain_ > 0 ? dpm_gain_ : 1;
    const std::vector<UserDatum> data = user_data_.list();
    const std::string record = encode_record(h, codes_, data);
    if (record.size() > kMaxRecordBytes)
        return HBX_DEC_MGR_ESAVE; // a file that would not load again
    try {
        // Nor one with a value outside what a scan keeps (a reader record without a pixel size).
        decode_record({reinterpret_cast<const uint8_t *>(record.data()), record.size()});
    } catch (const ScanFileError &e) {
        std::fprintf(stderr, "scan not saved to %s: %s\n", one_line_text(file).c_str(), e.what());
        return HBX_DEC_MGR_ESAVE;
    }
    const std::string png = encode_scan_png(reader_.width, reader_.height, image_, reader_.pixel_size, record);
    if (png.empty())
        return HBX_DEC_MGR_ESAVE;
    switch (write_whole_file(file, png, false)) {
    case WriteResult::ok:
        return HBX_DEC_MGR_OK;
    case WriteResult::exists:
        return HBX_DEC_MGR_EFILEEXISTS;
    default:
        write_error_ = errno; // the failed write's own reason, for the caller to say
        return HBX_DEC_MGR_ESAVE;
    }
}

int DecodeManager::load(const std::string &file, bool with_codes)
{
    // The reason of a refusal is kept for the caller, who shows it with the file's name.
    const auto refuse = [this](int status, std::string reason) {
        load_error_ = std::move(reason);
        return status;
    };
    load_error_.clear();
    const FileRead read = read_regular_file(file, kMaxImageFileBytes);
    if (read.error != FileReadError::none)
        return refuse(read.error == FileReadError::too_large ? HBX_DEC_MGR_ELOAD : HBX_DEC_MGR_EFILE, read.reason);
    const std::string &bytes = read.bytes;

    // Everything is read and checked before the current scan is touched.
    PngImage png;
    ScanRecord record;
    try {
        png = decode_scan_png({reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()}, kMaxPixels);
        if (png.record) {
            if (!png.grey16)
                throw ScanFileError("a scan record beside an image that is not 16-bit grey");
            record = decode_record({reinterpret_cast<const uint8_t *>(png.record->data()), png.record->size()});
            if (record.header.reader.width != png.width || record.header.reader.height != png.height)
                throw ScanFileError("the image is not of the reader record's size");
        }
    } catch (const ScanFileError &e) {
        std::fprintf(stderr, "scan file %s refused: %s\n", one_line_text(file).c_str(), e.what());
        return refuse(HBX_DEC_MGR_ELOAD, e.what());
    }

    std::string assumed;
    if (!png.record) {
        // A plain image: a scan of the image's size, made here, at the time of the file. Of a reader's
        // record it has at most a pixel size; its grey levels are taken as the reader's scale (the
        // driver always delivers 0 to 65535), and its wavelength stays unknown (0).
        hbxr_info &r = record.header.reader;
        r.width = r.max_width = uint16_t(png.width);
        r.height = r.max_height = uint16_t(png.height);
        r.pixel_size = png.pixel_um ? *png.pixel_um : plain_pixel_um_;
        r.pixel_max = 65535;
        record.header.scan_time = file_time(file);
        char text[200];
        std::snprintf(text, sizeof text,
                      "No scan record: pixel size %.3g µm (%s) and grey levels 0 to 65535 assumed, wavelength unknown",
                      r.pixel_size, png.pixel_um ? "the image's pHYs" : "decode.ini [general] pixel_size");
        assumed = text;
        std::fprintf(stderr, "scan file %s: %s\n", one_line_text(file).c_str(), text);
    }

    const ScanHeader &h = record.header;
    codes_.clear();
    adopt_image(h.reader, std::move(png.pixels));
    scan_time_ = h.scan_time;
    user_name_ = h.user;
    computer_name_ = h.computer;
    os_version_ = h.os;
    if (png.record) {
        loaded_version_ = LoadedVersion{h.major, h.minor, h.build, h.build_time};
    } else {
        loaded_version_.reset();
        read_platform();
    }
    user_data_.clear();
    load_notice_.clear();
    assumed_ = std::move(assumed);
    if (!with_codes)
        return 0;
    if (!record.brought_into_range.empty()) {
        // Said once for the file, with every value it names.
        load_notice_ = record.brought_into_range;
        std::fprintf(stderr, "scan file %s: values beyond what a scan keeps brought into range: %s\n",
                     one_line_text(file).c_str(),
                     load_notice_.c_str());
    }
    codes_ = std::move(record.codes);
    for (UserDatum &d : record.user_data)
        user_data_.add(std::move(d));
    dpm_gain_ = h.dpm_gain;
    for (const Code &c : codes_)
        if (c.dpm_reference > 0) {
            // The DPM image the codes were found on, for showing them as they were decoded.
            dpm_.resize(image_.size());
            apply_gain(dpm_, image_, dpm_gain_);
            context_->ctx.dpm = image_record(dpm_);
            break;
        }
    return int(codes_.size());
}

} // namespace hbx::decmgr
