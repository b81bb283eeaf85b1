#include <hbx/img.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// An image whose pixel values name their position: x + 100 * y + 1.
img numbered(int w, int h)
{
    img im{};
    img_alloc(&im, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            im.data[x + y * w] = uint16_t(x + 100 * y + 1);
    return im;
}

std::vector<uint16_t> pixels(const img &im)
{
    return std::vector<uint16_t>(im.data, im.data + size_t(im.width) * im.height);
}

void expect_empty(const img &im)
{
    EXPECT_EQ(im.data, nullptr);
    EXPECT_EQ(im.width, 0);
    EXPECT_EQ(im.height, 0);
}

} // namespace

TEST(ImgPad, ReflectsWithoutRepeatingTheEdge)
{
    // The row a b c d e f g h padded by 6 becomes g f e d c b | a b c d e f g h | g f e d c b.
    img src = numbered(8, 8), dst{};
    img_pad(&dst, &src, 6);
    ASSERT_EQ(dst.width, 20);
    ASSERT_EQ(dst.height, 20);
    const int cols[20] = {6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1};
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(dst.data[x + y * 20], src.data[cols[x] + cols[y] * 8]) << x << "," << y;
    img_free(&src);
    img_free(&dst);
}

TEST(ImgPad, WideBorderReflectsThePaddedImageAgain)
{
    // 4 x 3 by 5: a step of 2 (to 8 x 7), then min(8, 7) - 1 = 6 capped to the 3 remaining.
    img src = numbered(4, 3), dst{};
    img_pad(&dst, &src, 5);
    ASSERT_EQ(dst.width, 14);
    ASSERT_EQ(dst.height, 13);
    const int cols[14] = {1, 0, 1, 2, 1, 0, 1, 2, 3, 2, 1, 2, 3, 2};
    const int rows[13] = {1, 0, 1, 2, 1, 0, 1, 2, 1, 0, 1, 2, 1};
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 14; ++x)
            ASSERT_EQ(dst.data[x + y * 14], src.data[cols[x] + rows[y] * 4]) << x << "," << y;
    img_free(&src);
    img_free(&dst);
}

TEST(ImgPad, CropUndoesPad)
{
    const struct {
        int w, h;
    } sizes[] = {{2, 2}, {3, 5}, {4, 3}, {7, 2}, {16, 9}};
    const int borders[] = {0, 1, 2, 5, 20};
    for (const auto &s : sizes) {
        for (int n : borders) {
            img src = numbered(s.w, s.h), padded{}, back{};
            img_pad(&padded, &src, n);
            ASSERT_EQ(padded.width, s.w + 2 * n);
            ASSERT_EQ(padded.height, s.h + 2 * n);
            img_crop(&back, &padded, n);
            ASSERT_EQ(back.width, s.w);
            ASSERT_EQ(back.height, s.h);
            EXPECT_EQ(pixels(back), pixels(src)) << s.w << "x" << s.h << " by " << n;
            img_free(&src);
            img_free(&padded);
            img_free(&back);
        }
    }
}

TEST(ImgPad, DestinationOfTheRightSizeKeepsItsBuffer)
{
    img src = numbered(5, 4), dst{};
    img_alloc(&dst, 9, 8);
    uint16_t *buffer = dst.data;
    img_pad(&dst, &src, 2);
    EXPECT_EQ(dst.data, buffer);
    EXPECT_EQ(dst.data[2 + 2 * 9], src.data[0]);

    img cropped{};
    img_alloc(&cropped, 5, 4);
    buffer = cropped.data;
    img_crop(&cropped, &dst, 2);
    EXPECT_EQ(cropped.data, buffer);
    EXPECT_EQ(pixels(cropped), pixels(src));
    img_free(&src);
    img_free(&dst);
    img_free(&cropped);
}

TEST(ImgPad, SourceMayBeTheDestination)
{
    img src = numbered(5, 4), im{};
    img_clone(&im, &src);
    img_pad(&im, &im, 7);
    img padded{};
    img_pad(&padded, &src, 7);
    ASSERT_EQ(im.width, padded.width);
    EXPECT_EQ(pixels(im), pixels(padded));
    img_crop(&im, &im, 7);
    EXPECT_EQ(pixels(im), pixels(src));
    img_free(&src);
    img_free(&im);
    img_free(&padded);
}

TEST(ImgPad, LinesOfOnePixelAndNegativeBordersAreRefused)
{
    // One pixel wide or high has nothing to reflect, so the border could never grow.
    const struct {
        int w, h, n;
    } refused[] = {{1, 5, 1}, {5, 1, 3}, {1, 1, 1}, {0, 0, 2}, {0, 4, 1}, {4, 4, -1}};
    for (const auto &c : refused) {
        img src = numbered(c.w, c.h), dst = numbered(3, 3);
        img_pad(&dst, &src, c.n);
        expect_empty(dst);
        img_free(&src);
    }
    // No border is always possible.
    img line = numbered(1, 5), copy{};
    img_pad(&copy, &line, 0);
    EXPECT_EQ(copy.width, 1);
    EXPECT_EQ(pixels(copy), pixels(line));
    img_free(&line);
    img_free(&copy);
}

TEST(ImgCrop, BorderWiderThanTheImage)
{
    img src = numbered(6, 4), dst = numbered(2, 2);
    img_crop(&dst, &src, 2); // nothing left across: a 2 x 0 record without pixels
    EXPECT_EQ(dst.width, 2);
    EXPECT_EQ(dst.height, 0);
    EXPECT_EQ(dst.data, nullptr);
    img_crop(&dst, &src, 3);
    expect_empty(dst);
    dst = numbered(2, 2);
    img_crop(&dst, &src, -1);
    expect_empty(dst);

    img_crop(&dst, &src, 1); // row i of the result is row 1 + i of the source from column 1
    ASSERT_EQ(dst.width, 4);
    ASSERT_EQ(dst.height, 2);
    EXPECT_EQ(pixels(dst), (std::vector<uint16_t>{102, 103, 104, 105, 202, 203, 204, 205}));
    img_free(&src);
    img_free(&dst);
}
