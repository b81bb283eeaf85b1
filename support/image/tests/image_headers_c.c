/* The public headers of interpolation, sampling, spectrum, peaks, stick, PNG, equalisation and
 * line fit are valid C: this file is compiled as C. */
#include <hbx/dpm_stick.h>
#include <hbx/interp.h>
#include <hbx/peaks.h>
#include <hbx/png_out.h>
#include <hbx/sampling.h>
#include <hbx/spectrum.h>

int image_headers_c_check(void);

int image_headers_c_check(void)
{
    img im = {0};
    img dst = {0};
    irect area = {0, 0, 4, 4};
    struct dpoint p = {1.0, 1.0};
    img_alloc(&im, 4, 4);
    for (int i = 0; i < 16; ++i)
        im.data[i] = (uint16_t)(i * 1000);
    resample_area(&dst, &im, &area, 2, 2, (interp_fn)bilinear_interp);
    const int ok = bilinear_interp(&im, &p) == 5000 && dst.data[3] == 10000 &&
                   sizeof(scan_samples) == 16 && sizeof(topo_peak) == 12;
    img_free(&dst);
    img_free(&im);
    return ok;
}
