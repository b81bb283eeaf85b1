/* The string, hash table and INI headers are valid C: this file is compiled as C. */
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <hbx/bstr.h>
#include <hbx/hash.h>
#include <hbx/ini.h>

/* Checked at compile time: these sizes and offsets assume 8-byte pointers, so a changed or
   reordered field stops the build. */
_Static_assert(sizeof(bstr) == 16 && offsetof(bstr, data) == 8, "bstr layout");
_Static_assert(sizeof(bstream) == 32 && offsetof(bstream, block_size) == 28, "bstream layout");
_Static_assert(sizeof(htable) == 88 && offsetof(htable, table) == 80, "htable layout");

int strings_ini_headers_c_check(void);

/* Returns 1 if every check held. After a failure && skips the remaining comparisons, but the
   clean-up at the end still runs. */
int strings_ini_headers_c_check(void)
{
    bstr *b = bfromcstr("a b");
    bstr *q = bquote(b);
    int ok = q != NULL && strcmp(q->data, "\"a b\"") == 0;
    ini *s = ini_new();
    ok = ok && ini_set_string(s, "sec", "key", b->data) == 1;
    char *text = ini_to_str(s);
    ok = ok && text != NULL && strcmp(text, "[sec]\nkey=\"a b\"\n") == 0;
    free(text);
    ini_free(s);
    bdestroy(q);
    bdestroy(b);
    return ok;
}
