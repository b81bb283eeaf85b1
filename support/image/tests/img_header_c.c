/* The public image header is valid C: this file is compiled as C. */
#include <hbx/img.h>

int img_header_c_check(void);

int img_header_c_check(void)
{
    struct dpoint p, q;
    dline l;
    iquad quad;
    img im = {0};
    dpoint(&p, 1.0, 2.0);
    dpoint(&q, 5.0, 2.0);
    l.a = p;
    l.b = q;
    iquad_from_line(&quad, &p, &q, 2.0);
    img_alloc(&im, 2, 3);
    const int ok = im.data != NULL && line_angle(&l) == 0.0 && quad.p[0].y == 1 &&
                   sizeof(img) == 16 && sizeof(iquad) == 32;
    img_free(&im);
    return ok;
}
