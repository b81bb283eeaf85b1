#include "hbx/platform/crash.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <typeinfo>
#include <ucontext.h>
#include <unistd.h>

namespace hbx::platform::crash {

namespace {

thread_local Trace tlsThrowTrace;

// --- Loaded modules, double-buffered so that a signal never reads a half-written list.

struct Module {
    char name[128];
    uintptr_t start = 0, end = 0; // lowest and highest address of its loaded segments
    uintptr_t loadBase = 0;       // where its first segment starts (dladdr's base)
    uintptr_t lowestVaddr = 0;    // lowest PT_LOAD p_vaddr in its program headers
};

constexpr int kMaxModules = 256;

struct ModuleList {
    Module modules[kMaxModules];
    int count = 0;
};

ModuleList moduleLists[2];
std::atomic<int> activeList{-1};

void copyText(char* dst, size_t cap, const char* src)
{
    size_t i = 0;
    for (; src != nullptr && src[i] != '\0' && i + 1 < cap; ++i)
        dst[i] = src[i];
    dst[i] = '\0';
}

const char* baseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

int collectModule(dl_phdr_info* info, size_t, void* data)
{
    auto* list = static_cast<ModuleList*>(data);
    if (list->count >= kMaxModules)
        return 1;
    Module m;
    bool any = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        const uintptr_t lo = info->dlpi_addr + ph.p_vaddr, hi = lo + ph.p_memsz;
        if (!any || ph.p_vaddr < m.lowestVaddr)
            m.lowestVaddr = ph.p_vaddr;
        if (!any || lo < m.start)
            m.start = lo;
        if (!any || hi > m.end)
            m.end = hi;
        any = true;
    }
    if (!any)
        return 0;
    const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    m.loadBase = info->dlpi_addr + (m.lowestVaddr & ~(page - 1));
    const char* name = info->dlpi_name;
    char exe[512];
    if (name == nullptr || name[0] == '\0') { // the program itself
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        exe[n > 0 ? n : 0] = '\0';
        name = exe;
    }
    copyText(m.name, sizeof m.name, baseName(name));
    list->modules[list->count++] = m;
    return 0;
}

const Module* moduleOf(uintptr_t addr)
{
    const int a = activeList.load(std::memory_order_acquire);
    if (a < 0)
        return nullptr;
    const ModuleList& list = moduleLists[a];
    for (int i = 0; i < list.count; ++i)
        if (addr >= list.modules[i].start && addr < list.modules[i].end)
            return &list.modules[i];
    return nullptr;
}

// --- Text building without the C library's formatting (not async-signal-safe).

struct Out {
    char* buf;
    size_t cap, len = 0;
    void put(char c)
    {
        if (len + 1 < cap)
            buf[len++] = c;
    }
    void put(const char* s)
    {
        while (s != nullptr && *s != '\0')
            put(*s++);
    }
    void hex(uint64_t v, int minDigits)
    {
        char d[16];
        int n = 0;
        do {
            d[n++] = "0123456789ABCDEF"[v & 15];
            v >>= 4;
        } while (v != 0);
        for (int i = n; i < minDigits; ++i)
            put('0');
        while (n > 0)
            put(d[--n]);
    }
    void dec(uint64_t v, int minDigits = 1)
    {
        char d[20];
        int n = 0;
        do {
            d[n++] = char('0' + v % 10);
            v /= 10;
        } while (v != 0);
        for (int i = n; i < minDigits; ++i)
            put('0');
        while (n > 0)
            put(d[--n]);
    }
    void eol() { put("\r\n"); }
};

// Proleptic Gregorian date of a day count since 1970-01-01.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// One address line: "0x" and 16 digits; module name and offset; offset from the linker's base.
void addressLine(Out& o, uintptr_t addr)
{
    char line[256];
    Out l{line, sizeof line};
    l.put("0x");
    l.hex(addr, 16);
    if (const Module* m = moduleOf(addr)) {
        const uintptr_t offset = addr - m->loadBase;
        l.put(',');
        l.put(m->name);
        l.put(",0x");
        l.hex(offset, 1);
        l.put(",0x");
        l.hex(offset + m->lowestVaddr, 1);
    }
    line[l.len] = '\0';
    o.put(line);
    o.eol();
}

// Index of `frame` in raw, or `otherwise`.
int firstFrameAt(void* const* raw, int n, const void* frame, int otherwise)
{
    for (int i = 0; i < n; ++i)
        if (raw[i] == frame)
            return i;
    return otherwise < n ? otherwise : n;
}

// --- Crash serialisation.

std::atomic<pid_t> lockOwner{0};

pid_t threadId()
{
    return pid_t(::syscall(SYS_gettid));
}

void sleepBriefly()
{
    timespec ts{0, 1000000};
    ::nanosleep(&ts, nullptr);
}

// --- Fatal signals.

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
char signalVersion[64];
char signalFolder[512];
char signalReport[32768];
char signalPath[640];
struct sigaction previous[sizeof kSignals / sizeof kSignals[0]];
bool installed = false;
alignas(16) char altStack[64 * 1024];

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return "SIGABRT";
    }
}

const char* signalText(int sig)
{
    switch (sig) {
    case SIGSEGV: return "Segmentation fault";
    case SIGBUS: return "Bus error";
    case SIGFPE: return "Arithmetic exception";
    case SIGILL: return "Illegal instruction";
    default: return "Aborted";
    }
}

void onFatalSignal(int sig, siginfo_t*, void* context)
{
    Lock lock;
    Trace t;
    void* raw[kMaxFrames];
    const int n = ::backtrace(raw, kMaxFrames);
    // The faulting instruction first; then the frames outside this handler and the kernel's
    // return trampoline, as return addresses moved into their call instructions.
    const uintptr_t pc = uintptr_t(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
    t.frames[t.count++] = pc;
    // The unwinder reports the interrupted instruction itself after the signal trampoline.
    for (int i = firstFrameAt(raw, n, reinterpret_cast<void*>(pc), n - 1) + 1; i < n && t.count < kMaxFrames; ++i)
        t.frames[t.count++] = uintptr_t(raw[i]) - 1;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const ReportInput in{signalVersion, signalName(sig), signalText(sig), &t, now.tv_sec};
    const size_t len = formatReport(signalReport, sizeof signalReport, in);
    writeReportFile(signalFolder, now.tv_sec, signalReport, len, signalPath, sizeof signalPath);
    ::_exit(-1);
}

} // namespace

const Trace& lastThrowTrace()
{
    return tlsThrowTrace;
}

void snapshotModules()
{
    const int next = activeList.load() == 0 ? 1 : 0;
    moduleLists[next].count = 0;
    ::dl_iterate_phdr(collectModule, &moduleLists[next]);
    activeList.store(next, std::memory_order_release);
}

size_t formatReport(char* buf, size_t cap, const ReportInput& in)
{
    Out o{buf, cap};
    o.put("Brelix Codascope ");
    o.put(in.version);
    o.eol();
    int64_t y;
    unsigned mo, d;
    const int64_t secs = int64_t(in.now);
    const int64_t days = (secs >= 0 ? secs : secs - 86399) / 86400;
    const int64_t rest = secs - days * 86400;
    civilFromDays(days, y, mo, d);
    o.put("Time: ");
    o.dec(uint64_t(y), 4);
    o.put('-');
    o.dec(mo, 2);
    o.put('-');
    o.dec(d, 2);
    o.put('T');
    o.dec(uint64_t(rest / 3600), 2);
    o.put(':');
    o.dec(uint64_t(rest / 60 % 60), 2);
    o.put(':');
    o.dec(uint64_t(rest % 60), 2);
    o.put('Z');
    o.eol();
    o.put("Exception (");
    o.put(in.exceptionClass);
    o.put("): ");
    o.put(in.message);
    o.eol();
    o.put("Address,Module,Offset,ImageBase+Offset");
    o.eol();
    if (in.trace != nullptr)
        for (int i = 0; i < in.trace->count; ++i)
            addressLine(o, in.trace->frames[i]);
    buf[o.len] = '\0';
    return o.len;
}

bool writeReportFile(const char* folder, time_t now, const char* data, size_t len, char* pathOut, size_t pathCap)
{
    Out p{pathOut, pathCap};
    p.put(folder);
    p.put("jex-crash-report-");
    if (now < 0) {
        p.put('-');
        now = -now;
    }
    p.dec(uint64_t(now));
    p.put(".txt");
    pathOut[p.len] = '\0';
    if (folder == nullptr || folder[0] == '\0')
        return false;
    const int fd = ::open(pathOut, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    while (len > 0) {
        const ssize_t n = ::write(fd, data, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        data += n;
        len -= size_t(n);
    }
    ::close(fd);
    return ok;
}

Lock::Lock()
{
    const pid_t self = threadId();
    pid_t expected = 0;
    while (!lockOwner.compare_exchange_weak(expected, self)) {
        if (expected == self)
            ::_exit(-1); // crashed while reporting a crash
        expected = 0;
        sleepBriefly();
    }
}

Lock::~Lock()
{
    lockOwner.store(0);
}

void installSignalHandlers(const char* version, const char* folder)
{
    copyText(signalVersion, sizeof signalVersion, version);
    copyText(signalFolder, sizeof signalFolder, folder);
    snapshotModules();
    // backtrace loads its unwinder on first use, which a signal handler must not do.
    void* warm[2];
    ::backtrace(warm, 2);
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    ::sigaltstack(&ss, nullptr); // a stack overflow still reaches the handler on this thread
    struct sigaction sa{};
    sa.sa_sigaction = onFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        ::sigaction(kSignals[i], &sa, installed ? nullptr : &previous[i]);
    installed = true;
}

void removeSignalHandlers()
{
    if (!installed)
        return;
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        ::sigaction(kSignals[i], &previous[i], nullptr);
    installed = false;
}

} // namespace hbx::platform::crash

// Every throw in the process passes here first, so the crash report has the stack of the throw
// site rather than of the handler that finally sees the exception.
extern "C" __attribute__((visibility("default"), noreturn)) void
__cxa_throw(void* object, std::type_info* type, void (*destructor)(void*))
{
    using namespace hbx::platform::crash;
    void* raw[kMaxFrames];
    const int n = ::backtrace(raw, kMaxFrames);
    Trace& t = tlsThrowTrace;
    t.count = 0;
    // Frames from the throw site on (a sanitizer's wrapper of backtrace may add frames before
    // it); return addresses are moved back into their call instructions.
    const int from = firstFrameAt(raw, n, __builtin_return_address(0), 1);
    for (int i = from; i < n; ++i)
        t.frames[t.count++] = uintptr_t(raw[i]) - 1;
    using Throw = void (*)(void*, std::type_info*, void (*)(void*));
    static const Throw real = reinterpret_cast<Throw>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    real(object, type, destructor);
    __builtin_unreachable();
}
