// Shows what the libraries built so far do, on a small image made here.
#include <hbx/fmt.h>
#include <hbx/img.h>

#include <cstdio>
#include <cstdlib>

int main()
{
    img im{};
    img_alloc(&im, 64, 48);
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            im.data[x + y * im.width] = uint16_t(((x / 8 + y / 8) % 2) ? 65535 : 0);
    img copy{};
    img_clone(&copy, &im);
    char *line = afmt("image record: %dx%d checkerboard, %lld bytes, copy %s", im.width, im.height,
                      static_cast<long long>(img_data_size(&im)),
                      copy.data[9] == im.data[9] ? "identical" : "differs");
    std::puts(line);
    std::free(line);
    img_free(&copy);
    img_free(&im);
    return 0;
}
