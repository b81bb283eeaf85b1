#include <hbx/img.h>

#include <gtest/gtest.h>

TEST(ImgRecord, SameSizeKeepsBufferAndPixels)
{
    img im{};
    img_alloc(&im, 5, 4);
    ASSERT_NE(im.data, nullptr);
    im.data[7] = 1234;
    uint16_t *before = im.data;
    img_alloc(&im, 5, 4);
    EXPECT_EQ(im.data, before);
    EXPECT_EQ(im.data[7], 1234);
    EXPECT_EQ(img_data_size(&im), 40);

    img like{};
    img_alloc(&like, 5, 4);
    img_resize(&im, &like);
    EXPECT_EQ(im.data, before);
    img_free(&like);

    img_alloc(&im, 0, 7); // a zero product frees the buffer
    EXPECT_EQ(im.data, nullptr);
    EXPECT_EQ(im.height, 7);
    img_free(&im);
    EXPECT_EQ(im.width, 0);
    EXPECT_EQ(im.height, 0);
}

TEST(ImgRecord, FreeAndCloneOfEmpty)
{
    img empty{};
    img_free(&empty);
    EXPECT_EQ(empty.data, nullptr);

    img dst{};
    img_alloc(&dst, 3, 3);
    img_clone(&dst, &empty);
    EXPECT_EQ(dst.data, nullptr);
    EXPECT_EQ(dst.width, 0);
    EXPECT_EQ(dst.height, 0);
}

TEST(ImgRecord, CloneAndToBufCopyPixels)
{
    img src{};
    img_alloc(&src, 3, 2);
    for (int i = 0; i < 6; ++i)
        src.data[i] = uint16_t(i * 1000);
    img dst{};
    img_clone(&dst, &src);
    ASSERT_NE(dst.data, src.data);
    uint16_t buf[6] = {};
    EXPECT_EQ(img_to_buf(buf, &dst), buf);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(buf[i], i * 1000);
    img_free(&src);
    img_free(&dst);
}
