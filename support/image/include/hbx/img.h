/* The 16-bit grey image record and the plane geometry of hbximg.
 *
 * An img owns its pixel buffer (realloc/free). All fields zero is the empty image, and data is NULL
 * exactly when width * height is 0. A destination that already has the wanted size keeps its buffer
 * and pixels, so destinations can start as all-zero records and be reused without freeing.
 * Allocation failure prints the failed call through perror and ends the process (status 1).
 * Pointer arguments are not checked for NULL. Every function here is re-entrant. */
#ifndef HBX_IMG_H
#define HBX_IMG_H

#include <stdint.h>
#include <hbx/common.h>

HBX_EXTERN_C_BEGIN

typedef struct img {
    uint16_t *data; /* row-major, stride = width; pixel (x, y) is data[x + y * width] */
    int32_t width;
    int32_t height;
} img;

typedef struct ipoint {
    int32_t x, y;
} ipoint;

/* Corners are inclusive: x0..x1, y0..y1. */
typedef struct irect {
    int32_t x0, y0, x1, y1;
} irect;

/* Corners in cyclic order, either orientation; edges P0P1, P1P2, P2P3, P3P0. */
typedef struct iquad {
    ipoint p[4];
} iquad;

/* The type is always spelled `struct dpoint`: the name `dpoint` alone is the setter function below,
 * which keeps the header valid C and C++. */
struct dpoint {
    double x, y;
};

typedef struct dline {
    struct dpoint a, b;
} dline;

/* Image record */
HBX_EXPORT int64_t img_data_size(const img *im);
HBX_EXPORT void img_alloc(img *im, int width, int height);
/* Frees the buffer and zeroes the record; an empty record is left alone. */
HBX_EXPORT void img_free(img *im);
HBX_EXPORT void img_resize(img *dst, const img *like);
HBX_EXPORT void img_clone(img *dst, const img *src);
/* Copies width * height * 2 bytes of pixels into buf; returns buf. */
HBX_EXPORT void *img_to_buf(void *buf, const img *im);
/* dst = src with an n-pixel mirrored border (reflection without repeating the edge pixel); a border
 * wider than the image reflects the image as padded so far again. With n > 0, an image under 2 pixels
 * wide or high cannot be reflected, and a negative n has no meaning: dst is then left empty (freed).
 * dst may be src. */
HBX_EXPORT void img_pad(img *dst, const img *src, int n);
/* dst = src without an n-pixel border on every side (row i of dst is row n + i of src from column n).
 * A negative n or a border wider than half the image leaves dst empty (freed). dst may be src. */
HBX_EXPORT void img_crop(img *dst, const img *src, int n);

/* Rectangles, points and quadrilaterals */
HBX_EXPORT irect *iquad2irect(irect *out, const iquad *q);
HBX_EXPORT irect *clip_irect(const img *im, irect *r);
HBX_EXPORT void clip_ipoint(const img *im, ipoint *p);
HBX_EXPORT int xy_in_iquad(double x, double y, const iquad *q);
HBX_EXPORT int iquad_contains(const iquad *outer, const iquad *inner);
HBX_EXPORT int iquad_intersects(const iquad *a, const iquad *b);
HBX_EXPORT double iquad_area(const iquad *q);
HBX_EXPORT double iquad_width(const iquad *q);
HBX_EXPORT double iquad_height(const iquad *q);
HBX_EXPORT double furthest_from_right_angle(const iquad *q);
/* Quadrilateral of the given thickness centred on the segment, corners truncated toward zero: P0, P3
 * on one side, P1, P2 on the other. A segment without length gives four corners at `from`. */
HBX_EXPORT iquad *iquad_from_line(iquad *out, const struct dpoint *from, const struct dpoint *to,
                                  double thickness);

/* Lines and angles */
HBX_EXPORT struct dpoint *dpoint(struct dpoint *out, double x, double y);
HBX_EXPORT struct dpoint *line_mid(struct dpoint *out, const dline *l);
HBX_EXPORT double line_angle(const dline *l);
HBX_EXPORT double perpendicular(double angle);
/* Degrees in [-180, 180]; NaN for an infinite or NaN angle. */
HBX_EXPORT double r2dn(double radians);
HBX_EXPORT struct dpoint *line_isect(struct dpoint *out, const dline *l1, const dline *l2);
HBX_EXPORT int find_dline_intersection(struct dpoint *out, const dline *l1, const dline *l2);
HBX_EXPORT int find_intersection(struct dpoint *out, const dline *l, const struct dpoint *p,
                                 double angle);
HBX_EXPORT int lines_cross(const dline *l1, const dline *l2);
HBX_EXPORT double distance_from_baseline(const struct dpoint *p, double angle);
HBX_EXPORT double sigma_estimate(int width, double scale, double ideal);

HBX_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(img) == 16, "img layout");
static_assert(sizeof(ipoint) == 8 && sizeof(irect) == 16 && sizeof(iquad) == 32, "geometry layout");
static_assert(sizeof(struct dpoint) == 16 && sizeof(dline) == 32, "geometry layout");
#endif

#endif
