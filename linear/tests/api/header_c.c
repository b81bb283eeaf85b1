/* The public header compiles as C, with the same record layout. */
#include <hbx/linear.h>

size_t hbx_linear_test_result_size_c(void);

size_t hbx_linear_test_result_size_c(void)
{
    return sizeof(hbx_scanline_result);
}
