/*
 * Points the handle at a new image and runs the finder search over up to four views of it: the
 * caller's pixels, their inverted copy, and two stick images. The passes share the handle: locate
 * sets search_image before each find_symbols call, and the result is the size of the handle's
 * symbol list. Between passes the continue callback may end the work early, which still returns
 * the count so far.
 */
#include "qr_handle.h"

#include "qr_dpm.h"
#include "qr_finder.h"

#include <algorithm>

namespace hbx::qr {

GreyView Handle::view(WorkImage which) const
{
    const int w = width(), h = height();
    switch (which) {
    case WorkImage::Pixels:
        return {pixels, w, h};
    case WorkImage::Inverted:
        // Not made yet: nothing to read (rather than the previous image's copy).
        return inverted_made ? GreyView{inverted_pixels.data(), w, h} : GreyView{};
    case WorkImage::Stick:
        return {stick.data(), w, h};
    case WorkImage::StickInverted:
        return {stick_inverted.data(), w, h};
    }
    return {};
}

bool Handle::keep_going() const
{
    // Without a callback the work runs on; only an answer of 0 stops it.
    return continue_cb == nullptr || continue_cb(continue_user) != 0;
}

void Handle::make_inverted()
{
    make_inverted([](size_t) { return true; });
}

bool Handle::make_inverted(const std::function<bool(size_t)> &done)
{
    if (inverted_made)
        return true;
    const size_t w = size_t(width()), n = w * size_t(height());
    inverted_pixels.resize(n);
    constexpr size_t kBandRows = 64;
    // An image of 150 rows goes in bands of 64, 64 and 22 rows.
    for (size_t at = 0; at < n;) {
        const size_t end = std::min(n, at + kBandRows * w);
        for (size_t i = at; i < end; ++i)
            inverted_pixels[i] = uint16_t(65535 - pixels[i]);
        // A stop leaves inverted_made false, even after the last band, so view() stays empty and a
        // later call starts again from the first row.
        if (!done(end - at))
            return false;
        at = end;
    }
    inverted_made = true;
    return true;
}

void set_image(Handle &h, const uint16_t *pixels, const hbxr_info &info)
{
    h.reader_info = info;
    // Only the pointer is kept, so the caller's buffer must outlive every use of this image.
    h.pixels = pixels;
    h.search_image = WorkImage::Pixels;
    h.sample_image = WorkImage::Pixels;
    h.inverted_made = false;
    h.dpm_ref.reference = 0;
    h.dpm_ref.stick_len = -1;
    h.symbols.clear();
    h.reverse_runs.complete = false;
    h.triples_measured = 0;
}

int locate(Handle &h, const uint16_t *pixels, const hbxr_info &info, bool dpm)
{
    set_image(h, pixels, info);
    const auto count = [&h] { return int(h.symbols.size()); };
    find_symbols(h);
    if (!h.keep_going())
        return count();
    h.search_image = WorkImage::Inverted;
    find_symbols(h);
    if (!h.keep_going())
        return count();
    // A negative stick length switches the stick passes off even when dpm is set.
    if (h.settings.decode_stick_len < 0 || !dpm)
        return count();
    // Dot-peened marks: the stick images join separate dots into runs the finder search can follow.
    if (!dpm_binarise(h, unsigned(h.settings.decode_stick_len), 0))
        return count();
    if (!h.keep_going())
        return count();
    h.search_image = WorkImage::Stick;
    find_symbols(h);
    if (!h.keep_going())
        return count();
    h.search_image = WorkImage::StickInverted;
    find_symbols(h);
    return count();
}

} // namespace hbx::qr
