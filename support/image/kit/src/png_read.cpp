#include <hbx/image/png_read.hpp>

#include <hbx/image/png_limits.hpp>

#include <png.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace hbx {

namespace {

std::optional<OwnedImg> failed(png_image &png, std::string *error, const char *why = nullptr)
{
    if (error)
        *error = why ? why : png.message;
    png_image_free(&png);
    return std::nullopt;
}

// Finishes a read begun on `png`.
std::optional<OwnedImg> finish(png_image &png, PngScale scale, std::string *error)
{
    // png_refusal has held the header to kMaxImagePixels; this is what libpng took from it.
    if (png.width == 0 || png.height == 0 || uint64_t(png.width) * png.height > kMaxImagePixels)
        return failed(png, error, "too large");
    const int width = int(png.width), height = int(png.height);
    OwnedImg out(width, height);
    // 16-bit files are linear to libpng, so their samples pass unchanged either way.
    const bool sixteen = (png.format & PNG_FORMAT_FLAG_LINEAR) != 0;
    if (scale == PngScale::Linear || sixteen) {
        png.format = PNG_FORMAT_LINEAR_Y;
        if (!png_image_finish_read(&png, nullptr, out.get()->data, 0, nullptr))
            return failed(png, error);
        return out;
    }
    png.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> grey(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, grey.data(), 0, nullptr))
        return failed(png, error);
    uint16_t *dst = out.get()->data;
    for (size_t i = 0; i < grey.size(); ++i)
        dst[i] = uint16_t(grey[i] * 257);
    return out;
}

} // namespace

std::optional<OwnedImg> read_png_grey(const std::string &path, PngScale scale, std::string *error)
{
    const auto refused = [&](const char *why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return refused("cannot read the file");
    if (size > kMaxImageFileBytes)
        return refused("file too large");
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return refused("cannot read the file");
    return read_png_grey(bytes, scale, error);
}

std::optional<OwnedImg> read_png_grey(std::span<const uint8_t> bytes, PngScale scale, std::string *error)
{
    if (std::string why = png_refusal(bytes); !why.empty()) {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        return failed(png, error);
    return finish(png, scale, error);
}

} // namespace hbx
