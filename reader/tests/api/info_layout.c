/* The reader information record as a C compiler lays it out: every field at its offset. */
#include <stddef.h>

#include <hbx/reader.h>

_Static_assert(sizeof(hbxr_info) == 64, "size");
_Static_assert(offsetof(hbxr_info, width) == 0, "width");
_Static_assert(offsetof(hbxr_info, height) == 2, "height");
_Static_assert(offsetof(hbxr_info, max_width) == 4, "max_width");
_Static_assert(offsetof(hbxr_info, max_height) == 6, "max_height");
_Static_assert(offsetof(hbxr_info, offset_x) == 8, "offset_x");
_Static_assert(offsetof(hbxr_info, offset_y) == 10, "offset_y");
_Static_assert(offsetof(hbxr_info, firmware_version) == 12, "firmware_version");
_Static_assert(offsetof(hbxr_info, pixel_size) == 16, "pixel_size");
_Static_assert(offsetof(hbxr_info, base_aperture) == 24, "base_aperture");
_Static_assert(offsetof(hbxr_info, wavelength) == 32, "wavelength");
_Static_assert(offsetof(hbxr_info, pixel_min) == 34, "pixel_min");
_Static_assert(offsetof(hbxr_info, pixel_max) == 36, "pixel_max");
_Static_assert(offsetof(hbxr_info, serial) == 40, "serial");
_Static_assert(offsetof(hbxr_info, simulated) == 44, "simulated");
_Static_assert(offsetof(hbxr_info, factory_time) == 48, "factory_time");
_Static_assert(offsetof(hbxr_info, user_time) == 56, "user_time");

/* The offsets as the C side computed them, for the C++ test to compare with what the driver writes. */
size_t hbxr_info_c_offsets(size_t *out, size_t capacity)
{
    const size_t offsets[] = {
        offsetof(hbxr_info, width),        offsetof(hbxr_info, height),       offsetof(hbxr_info, max_width),
        offsetof(hbxr_info, max_height),   offsetof(hbxr_info, offset_x),     offsetof(hbxr_info, offset_y),
        offsetof(hbxr_info, firmware_version), offsetof(hbxr_info, pixel_size), offsetof(hbxr_info, base_aperture),
        offsetof(hbxr_info, wavelength),   offsetof(hbxr_info, pixel_min),    offsetof(hbxr_info, pixel_max),
        offsetof(hbxr_info, serial),       offsetof(hbxr_info, simulated),    offsetof(hbxr_info, factory_time),
        offsetof(hbxr_info, user_time),
    };
    const size_t n = sizeof offsets / sizeof offsets[0];
    for (size_t i = 0; i < n && i < capacity; ++i)
        out[i] = offsets[i];
    return n;
}
