#include "img_size.h"

#include <cstring>

namespace hbx::img {

void set_size(::img *im, int width, int height)
{
    if (im->width == width && im->height == height)
        return;
    im->width = width;
    im->height = height;
    const size_t bytes = size_t(width) * size_t(height) * 2;
    if (bytes == 0) {
        free(im->data);
        im->data = nullptr;
    } else {
        im->data = static_cast<uint16_t *>(hbx_xrealloc(im->data, bytes));
    }
}

} // namespace hbx::img

using hbx::img::set_size;

extern "C" {

int64_t img_data_size(const img *im)
{
    return int64_t(im->width) * im->height * 2;
}

void img_alloc(img *im, int width, int height)
{
    set_size(im, width, height);
}

void img_free(img *im)
{
    if (im->width == 0 && im->height == 0)
        return;
    free(im->data);
    im->data = nullptr;
    im->width = im->height = 0;
}

void img_resize(img *dst, const img *like)
{
    set_size(dst, like->width, like->height);
}

void img_clone(img *dst, const img *src)
{
    set_size(dst, src->width, src->height);
    if (dst->data && dst != src)
        std::memcpy(dst->data, src->data, size_t(img_data_size(src)));
}

void *img_to_buf(void *buf, const img *im)
{
    if (im->data)
        std::memcpy(buf, im->data, size_t(img_data_size(im)));
    return buf;
}

} // extern "C"
