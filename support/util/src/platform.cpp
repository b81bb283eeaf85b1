// The UTF-8 helpers reduce to the plain POSIX calls here: file names, the argument vector and process
// arguments are already byte strings, and the system's text is UTF-8.
#include <hbx/platform.h>
#include <hbx/fmt.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

static_assert(sizeof(wchar_t) == 4, "wide strings hold one code point per element");

char *xstrdup(const char *s)
{
    char *d = strdup(s);
    if (d == nullptr) {
        perror("strdup");
        exit(1);
    }
    return d;
}

void *xmalloc(size_t n)
{
    void *p = malloc(n ? n : 1);
    if (p == nullptr) {
        perror("malloc");
        exit(1);
    }
    return p;
}

bool is_scalar_value(uint32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Decodes one code point at s; returns the number of bytes it takes, 0 for an invalid sequence
// (overlong forms, surrogates, values above U+10FFFF and truncated sequences are invalid).
size_t decode_utf8(const unsigned char *s, uint32_t *out)
{
    const unsigned char b0 = s[0];
    if (b0 < 0x80) {
        *out = b0;
        return 1;
    }
    size_t len;
    uint32_t c, min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    for (size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) // also stops at the terminating NUL
            return 0;
        c = (c << 6) | (s[i] & 0x3F);
    }
    if (c < min || !is_scalar_value(c))
        return 0;
    *out = c;
    return len;
}

size_t encode_utf8(uint32_t c, char *out)
{
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

} // namespace

extern "C" {

wchar_t *utf8_to_wstr(const char *s)
{
    if (s == nullptr)
        return nullptr;
    // First pass validates and counts, second converts into a buffer of exactly that size.
    const auto *u = reinterpret_cast<const unsigned char *>(s);
    size_t n = 0;
    for (size_t i = 0; u[i] != 0; ++n) {
        uint32_t c;
        const size_t len = decode_utf8(u + i, &c);
        if (len == 0)
            return nullptr;
        i += len;
    }
    auto *w = static_cast<wchar_t *>(xmalloc((n + 1) * sizeof(wchar_t)));
    size_t k = 0;
    for (size_t i = 0; u[i] != 0; ++k) {
        uint32_t c = 0;
        i += decode_utf8(u + i, &c);
        w[k] = wchar_t(c);
    }
    w[k] = 0;
    return w;
}

char *wstr_to_utf8(const wchar_t *w)
{
    if (w == nullptr)
        return nullptr;
    size_t bytes = 0;
    for (size_t i = 0; w[i] != 0; ++i) {
        const uint32_t c = uint32_t(w[i]);
        if (!is_scalar_value(c))
            return nullptr;
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    auto *s = static_cast<char *>(xmalloc(bytes + 1));
    size_t k = 0;
    for (size_t i = 0; w[i] != 0; ++i)
        k += encode_utf8(uint32_t(w[i]), s + k);
    s[k] = 0;
    return s;
}

int utf8_open(const char *path, int flags, int mode)
{
    if (path == nullptr)
        return -1;
    return open(path, flags, mode);
}

FILE *utf8_fopen(const char *path, const char *mode)
{
    if (path == nullptr || mode == nullptr)
        return nullptr;
    return fopen(path, mode);
}

FILE *utf8_freopen(const char *path, const char *mode, FILE *f)
{
    if (mode == nullptr || f == nullptr)
        return nullptr;
    return freopen(path, mode, f); // a NULL path changes the mode of the open stream
}

FILE *utf8_popen(const char *command, const char *mode)
{
    if (command == nullptr || mode == nullptr)
        return nullptr;
    return popen(command, mode);
}

size_t utf8_strftime(char *buf, size_t size, const char *fmt, const struct tm *t)
{
    if (buf == nullptr || size == 0 || fmt == nullptr || t == nullptr)
        return 0;
    // strftime returns 0 both for "does not fit" and for an empty result. A marker byte before the
    // format makes the result never empty, so a scratch buffer can grow with the result instead of
    // being sized by the caller's limit, and buf is written only once the whole result is known.
    const size_t fmt_len = strlen(fmt);
    char *marked = static_cast<char *>(xmalloc(fmt_len + 2));
    marked[0] = '\x01';
    memcpy(marked + 1, fmt, fmt_len + 1);

    const size_t limit = size < SIZE_MAX ? size + 1 : SIZE_MAX; // room for the marker
    size_t cap = limit < 256 ? limit : 256;
    char *scratch = nullptr;
    size_t n = 0;
    for (;;) {
        scratch = static_cast<char *>(hbx_xrealloc(scratch, cap));
        n = strftime(scratch, cap, marked, t);
        if (n != 0 || cap == limit)
            break;
        cap = cap > limit / 2 ? limit : cap * 2;
    }
    size_t result = 0;
    if (n > 1) { // n == 1 is the marker alone: an empty result
        result = n - 1;
        memcpy(buf, scratch + 1, result);
        buf[result] = 0;
    }
    free(scratch);
    free(marked);
    return result;
}

char **utf8_argv(int *argc)
{
    if (argc == nullptr)
        return nullptr;
    *argc = 0;
    // The kernel keeps the arguments as NUL-terminated strings one after the other.
    FILE *f = fopen("/proc/self/cmdline", "rb");
    if (f == nullptr)
        return nullptr;
    char *text = nullptr;
    size_t len = 0, cap = 0;
    for (;;) {
        if (len == cap) {
            cap = cap ? cap * 2 : 4096;
            text = static_cast<char *>(hbx_xrealloc(text, cap));
        }
        const size_t got = fread(text + len, 1, cap - len, f);
        if (got == 0)
            break;
        len += got;
    }
    const bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) {
        free(text);
        return nullptr;
    }
    if (len > 0 && text[len - 1] != 0) { // keep the last argument terminated
        text = static_cast<char *>(hbx_xrealloc(text, len + 1));
        text[len++] = 0;
    }
    size_t count = 0;
    for (size_t i = 0; i < len; ++i)
        count += text[i] == 0;
    char **argv = static_cast<char **>(xmalloc((count + 1) * sizeof(char *)));
    size_t k = 0;
    for (size_t i = 0; i < len; i += strlen(text + i) + 1)
        argv[k++] = xstrdup(text + i);
    argv[k] = nullptr;
    free(text);
    *argc = int(count);
    return argv;
}

char *utf8_get_temp_dir(void)
{
    const char *dir = getenv("TMPDIR");
    if (dir == nullptr || dir[0] == 0)
        dir = "/tmp/";
    const size_t len = strlen(dir);
    if (dir[len - 1] == '/')
        return xstrdup(dir);
    char *s = static_cast<char *>(xmalloc(len + 2));
    memcpy(s, dir, len);
    s[len] = '/';
    s[len + 1] = 0;
    return s;
}

char *get_username(void)
{
    // The password database, not the login record: a process without a terminal has a user too.
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    size_t cap = hint > 0 ? size_t(hint) : 1024;
    char *scratch = nullptr;
    char *name = nullptr;
    for (;;) {
        scratch = static_cast<char *>(hbx_xrealloc(scratch, cap));
        struct passwd pw;
        struct passwd *found = nullptr;
        const int rc = getpwuid_r(geteuid(), &pw, scratch, cap, &found);
        if (rc == ERANGE && cap < (size_t(1) << 20)) {
            cap *= 2;
            continue;
        }
        if (rc == 0 && found != nullptr && pw.pw_name != nullptr)
            name = xstrdup(pw.pw_name);
        break;
    }
    free(scratch);
    return name;
}

char *get_hostname(void)
{
    char name[256 + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return nullptr;
    return xstrdup(name);
}

saved_locale *set_c_numeric_locale(saved_locale *s)
{
    if (s == nullptr)
        return nullptr;
    const char *current = setlocale(LC_NUMERIC, nullptr);
    s->name = current ? xstrdup(current) : nullptr;
    setlocale(LC_NUMERIC, "C");
    s->reserved = 0;
    s->category = LC_NUMERIC;
    return s;
}

void reset_locale(saved_locale *s)
{
    if (s == nullptr)
        return;
    setlocale(s->category, s->name); // a NULL name only queries
    free(s->name);
    s->name = nullptr; // a second reset must not free the name again
}

int utf8_exec(int hidden, char **argv)
{
    if (argv == nullptr || argv[0] == nullptr)
        return -1;
    // The argument vector goes to the program as it is, with no shell and no command line in
    // between, so spaces, quotes and backslashes inside arguments need no escaping.
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // The child inherits no descriptors beyond the standard three.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    pid_t pid;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    pid_t w;
    do {
        w = waitpid(pid, &status, 0);
    } while (w < 0 && errno == EINTR);
    if (w < 0 || !WIFEXITED(status))
        return -2;
    return WEXITSTATUS(status);
}

char *get_osversion(void)
{
    struct utsname u;
    if (uname(&u) != 0)
        return nullptr;
    // "6.1.0-18-amd64" gives 6.1.0.0: leading dot-separated numbers, missing parts 0.
    unsigned long part[4] = {0, 0, 0, 0};
    const char *p = u.release;
    if (*p < '0' || *p > '9')
        return nullptr;
    for (int i = 0; i < 4; ++i) {
        char *end;
        part[i] = strtoul(p, &end, 10);
        if (end[0] != '.' || end[1] < '0' || end[1] > '9')
            break;
        p = end + 1;
    }
    return afmt("%lu.%lu.%lu.%lu", part[0], part[1], part[2], part[3]);
}

} // extern "C"
