/* The public headers of the utility library are valid C: this file is compiled as C. */
#include <stddef.h>
#include <string.h>
#include <hbx/bigint.h>
#include <hbx/fmt.h>
#include <hbx/platform.h>

int util_headers_c_check(void);

int util_headers_c_check(void)
{
    bigint a = {0}, r = {0};
    int ok = bigint_from_num(&a, 900, 10) == 0 && bigint_power(&r, &a, 2, 10) == 0 && r.count == 6;
    free(a.items);
    free(r.items);
    char *s = afmt("%d", 42);
    ok = ok && s != NULL && strcmp(s, "42") == 0;
    free(s);
    ok = ok && sizeof(saved_locale) == 16 && offsetof(saved_locale, category) == 12;
    return ok;
}
