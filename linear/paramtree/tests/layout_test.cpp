// The records as a separately built reader sees them: fixed byte offsets, read from C.
#include "layout_reader.h"

#include <gtest/gtest.h>

TEST(ParamLayout, CReaderFindsEveryFieldAtItsOffset)
{
    char first_failure[256];
    EXPECT_EQ(hbx_layout_reader_run(first_failure, sizeof first_failure), 0) << first_failure;
}
