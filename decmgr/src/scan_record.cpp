/*
 * Turns a scan's header, codes and user data into one flat byte record and back. encode_record
 * appends fields to a Writer through the put_ functions, and decode_record takes them from a
 * Reader through the matching get_ functions. Fields carry no tags, so both sides of a pair must
 * agree on order and width, and an added field needs a version test on reading. The Reader holds
 * the cursor and throws ScanFileError at the first bad value, so a caller gets a whole record or
 * none. One Adjustments object goes through all codes of a load and collects notes on old values
 * brought into range.
 */
#include "scan_record.h"

#include "dpm_reference.h"

#include <hbx/param_tree.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace hbx::decmgr {

namespace {

// Appends values to one growing string, with no padding between them. Numbers go out as their
// bytes in memory, so the byte order is the host's.
class Writer {
public:
    void u8(uint8_t v) { out_.push_back(char(v)); }
    void u32(uint32_t v) { raw(&v, 4); }
    void i32(int32_t v) { raw(&v, 4); }
    void u64(uint64_t v) { raw(&v, 8); }
    void i64(int64_t v) { raw(&v, 8); }
    void f64(double v) { raw(&v, 8); }
    void count(size_t n) { u32(uint32_t(n)); }
    // A text is its length in four bytes and then its bytes, with no terminator: "ab" takes 6
    // bytes and an empty text 4.
    void text(std::string_view s)
    {
        count(s.size());
        out_.append(s);
    }
    void texts(const std::vector<std::string> &list)
    {
        count(list.size());
        for (const std::string &s : list)
            text(s);
    }
    // Moves the buffer out, so this must be the last call on a Writer.
    std::string take() { return std::move(out_); }

private:
    void raw(const void *p, size_t n) { out_.append(static_cast<const char *>(p), n); }
    std::string out_;
};

// Walks a span it does not own, so the bytes must outlive it. Every read goes through take(),
// which checks the length before it moves at_; at_ therefore stays within the span and left()
// cannot wrap.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> b) : b_(b) {}

    uint8_t u8() { return *take(1); }
    uint32_t u32() { return get<uint32_t>(); }
    int32_t i32() { return get<int32_t>(); }
    uint64_t u64() { return get<uint64_t>(); }
    int64_t i64() { return get<int64_t>(); }
    double f64() { return get<double>(); }
    // Any byte but 0 and 1 is refused. The flags in parameter trees and verifications are
    // four-byte integers instead and are read with ranged(0, 1).
    bool flag()
    {
        const uint8_t v = u8();
        check(v <= 1, "flag");
        return v != 0;
    }
    // An int within [lo, hi].
    int32_t ranged(int32_t lo, int32_t hi, const char *what)
    {
        const int32_t v = i32();
        in_range(v >= lo && v <= hi, what);
        return v;
    }
    // A double within [lo, hi] (never NaN).
    double ranged_f64(double lo, double hi, const char *what)
    {
        const double v = f64();
        in_range(v >= lo && v <= hi, what);
        return v;
    }
    int64_t time(const char *what)
    {
        const int64_t v = i64();
        in_range(time_in_range(v), what);
        return v;
    }
    double grade(const char *what)
    {
        const double v = f64();
        in_range(grade_in_range(v), what);
        return v;
    }
    int32_t coordinate() { return ranged(-kMaxCoordinate, kMaxCoordinate, "outline point"); }
    double coordinate_f64() { return ranged_f64(-kMaxCoordinate, kMaxCoordinate, "parameter location"); }
    // Who or what made the scan.
    std::string name(const char *what)
    {
        std::string s = text();
        in_range(s.size() <= kMaxNameBytes, what);
        return s;
    }
    // A count of items of at least min_bytes each, no more than max and no more than the bytes left.
    size_t count(size_t min_bytes, size_t max, const char *what)
    {
        const uint32_t n = u32();
        // The product is taken in 64 bits, where a 32-bit count times a small item size cannot
        // overflow. With 100 bytes left and min_bytes 32, a count of 3 (96 bytes) passes and 4
        // (128 bytes) is refused. Callers size vectors and arrays from the result, so this bounds
        // what a damaged count can allocate.
        check(n <= max && uint64_t(n) * min_bytes <= left(), what);
        return n;
    }
    // Bytes, which may hold anything (a message, a parameter's text).
    std::string bytes()
    {
        const size_t n = count(1, std::numeric_limits<uint32_t>::max(), "text length");
        const uint8_t *p = take(n);
        return std::string(reinterpret_cast<const char *>(p), n);
    }
    // A text handed out as a C string: no NUL inside.
    std::string text()
    {
        std::string s = bytes();
        check(s.find('\0') == std::string::npos, "text");
        return s;
    }
    std::vector<std::string> texts()
    {
        // Each text takes at least the 4 bytes of its own length, so the list gets no more
        // elements than a quarter of the bytes left.
        std::vector<std::string> out(count(4, std::numeric_limits<uint32_t>::max(), "text list"));
        for (std::string &s : out)
            s = text();
        return out;
    }
    size_t left() const { return b_.size() - at_; }
    static void check(bool ok, const char *what)
    {
        if (!ok)
            throw ScanFileError(std::string("scan record: bad ") + what);
    }
    // A value outside what the station stores: the record came from no scan made here.
    static void in_range(bool ok, const char *what)
    {
        if (!ok)
            throw ScanFileError(std::string("scan record: ") + what + " out of range");
    }

private:
    // Steps over the next n bytes and returns where they start. The pointer goes into the caller's
    // span and may have any alignment.
    const uint8_t *take(size_t n)
    {
        check(n <= left(), "length");
        const uint8_t *p = b_.data() + at_;
        at_ += n;
        return p;
    }
    template <class T>
    T get()
    {
        T v;
        // Copied rather than cast, because a field can start at any offset, for example right
        // after a single u8.
        std::memcpy(&v, take(sizeof v), sizeof v);
        return v;
    }
    std::span<const uint8_t> b_;
    size_t at_ = 0;
};

// ---- Parameter trees ----

void put_value(Writer &w, const hbx_param_value &v)
{
    // A value of a type no reader knows is kept as an empty char.
    const int32_t type = v.type >= hbx_type_int && v.type <= hbx_type_char ? v.type : hbx_type_char;
    // The type goes first, because get_value picks the layout of the rest from it.
    w.i32(type);
    switch (type) {
    case hbx_type_int:
        w.i32(v.u.i);
        break;
    case hbx_type_double:
        w.i32(v.u.d.decimals);
        w.f64(v.u.d.value);
        break;
    case hbx_type_bool:
        w.i32(v.u.b.style);
        // Any non-zero value is stored as 1, since get_value accepts only 0 and 1 here.
        w.i32(v.u.b.value != 0);
        break;
    case hbx_type_time:
        w.u64(v.u.t);
        break;
    default:
        // The char member is read only when the value really is a char. For a type replaced above,
        // the union holds something else, so 0 is stored.
        w.u8(uint8_t(v.type == hbx_type_char ? v.u.c : 0));
        break;
    }
}

hbx_param_value get_value(Reader &r)
{
    hbx_param_value v{};
    // ranged() has refused every type outside the known ones, so the default branch below is the
    // char.
    switch (r.ranged(hbx_type_int, hbx_type_char, "value type")) {
    case hbx_type_int:
        hbx_value_int(&v, r.i32());
        break;
    case hbx_type_double: {
        const int32_t decimals = r.ranged(0, 15, "decimals");
        hbx_value_double(&v, r.f64(), decimals);
        break;
    }
    case hbx_type_bool: {
        const int32_t style = r.ranged(hbx_bool_yes_no, hbx_bool_present_absent, "bool style");
        hbx_value_bool(&v, r.ranged(0, 1, "bool"), style);
        break;
    }
    case hbx_type_time: {
        const uint64_t t = r.u64();
        // Compared as unsigned: a stored value with the top bit set is far above kMaxTime and is
        // refused, not taken for a negative time.
        Reader::in_range(t <= uint64_t(kMaxTime), "time value");
        hbx_value_time(&v, t);
        break;
    }
    default:
        hbx_value_char(&v, char(r.u8()));
        break;
    }
    return v;
}

// Writes a node and then its children, depth first. A node with no location, payload or children
// is six 4-byte integers, which is where the 24 of kMinNodeBytes comes from.
void put_param(Writer &w, const hbx_param &p)
{
    w.i32(p.id);
    w.i32(p.instance);
    w.i32(p.valid != 0);
    w.i32(p.location_type);
    // Area corners are integers, points and lines are doubles, and for any other type no
    // coordinates follow. The type written just before tells get_param which of these to expect.
    if (p.location_type == hbx_location_area) {
        for (const hbx_param_ipoint &c : p.location.area) {
            w.i32(c.x);
            w.i32(c.y);
        }
    } else if (p.location_type == hbx_location_point) {
        w.f64(p.location.point.x);
        w.f64(p.location.point.y);
    } else if (p.location_type == hbx_location_line) {
        w.f64(p.location.line.x0);
        w.f64(p.location.line.y0);
        w.f64(p.location.line.x1);
        w.f64(p.location.line.y1);
    }
    // An unknown kind is stored as unset, which drops its payload but still keeps the node's
    // children.
    const int32_t kind = p.kind >= hbx_kind_unset && p.kind <= hbx_kind_string ? p.kind : hbx_kind_unset;
    w.i32(kind);
    switch (kind) {
    case hbx_kind_base:
        put_value(w, p.p.base);
        break;
    case hbx_kind_percent:
        put_value(w, p.p.percent);
        break;
    case hbx_kind_iso:
        w.i32(p.p.iso.trusted != 0);
        w.i32(p.p.iso.has_grade != 0);
        w.i32(p.p.iso.has_value != 0);
        put_value(w, p.p.iso.grade);
        put_value(w, p.p.iso.value);
        w.i32(p.p.iso.status);
        break;
    case hbx_kind_dim:
        w.i32(p.p.dim.unit);
        w.i32(p.p.dim.flags);
        w.i32(p.p.dim.status);
        put_value(w, p.p.dim.value);
        put_value(w, p.p.dim.second);
        put_value(w, p.p.dim.min);
        put_value(w, p.p.dim.max);
        break;
    case hbx_kind_check:
        put_value(w, p.p.check.read);
        put_value(w, p.p.check.expected);
        break;
    case hbx_kind_int_array: {
        // A null array or a negative count is stored as length 0, so the loop never reads a
        // missing buffer.
        const int32_t n = p.p.int_array.values ? std::max(p.p.int_array.count, 0) : 0;
        w.count(size_t(n));
        for (int32_t i = 0; i < n; ++i)
            w.i32(p.p.int_array.values[i]);
        break;
    }
    case hbx_kind_double_array: {
        const auto &a = p.p.double_array;
        const int32_t n = a.values ? std::max(a.count, 0) : 0;
        w.count(size_t(n));
        for (int32_t i = 0; i < n; ++i)
            w.f64(a.values[i]);
        w.i32(a.decimals);
        w.f64(a.low);
        w.f64(a.high);
        w.i32(a.ref_index);
        break;
    }
    case hbx_kind_string:
        // The length comes from the node and not from a terminator, so NUL bytes inside the text
        // are kept. A null text or a negative length becomes an empty text.
        w.text(p.p.string.text ? std::string_view(p.p.string.text, size_t(std::max(p.p.string.length, 0))) : "");
        w.i32(p.p.string.translatable != 0);
        break;
    default: // arrays of parameters and unfilled slots: children only
        break;
    }
    const int32_t n = p.children ? std::max(p.child_count, 0) : 0;
    w.count(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        put_param(w, p.children[i]);
}

// Owns a node read so far: freed (with its children) if reading stops half-way.
struct NodeGuard {
    hbx_param *node;
    ~NodeGuard()
    {
        if (node)
            hbx_param_free(node);
    }
};

constexpr size_t kMinNodeBytes = 24; // id, instance, valid, location type, kind, child count

// Fills p in the order put_param writes and calls itself for each child. p is overwritten without
// being freed, so it must own nothing on entry.
void get_param(Reader &r, hbx_param &p, int depth)
{
    // A top-level node has depth 0, so with a limit of 32 at most 33 levels are read. This keeps a
    // damaged record from recursing until the stack runs out.
    Reader::check(depth <= kMaxParamDepth, "parameter depth");
    p = hbx_param{};
    NodeGuard guard{&p};
    p.id = r.ranged(hbx_param_invalid, hbx_param_count, "parameter id");
    p.instance = r.i32();
    p.valid = r.ranged(0, 1, "valid flag");
    p.location_type = r.ranged(hbx_location_none, hbx_location_line, "location type");
    if (p.location_type == hbx_location_area) {
        for (hbx_param_ipoint &c : p.location.area) {
            c.x = r.coordinate();
            c.y = r.coordinate();
        }
    } else if (p.location_type == hbx_location_point) {
        p.location.point.x = r.coordinate_f64();
        p.location.point.y = r.coordinate_f64();
    } else if (p.location_type == hbx_location_line) {
        p.location.line.x0 = r.coordinate_f64();
        p.location.line.y0 = r.coordinate_f64();
        p.location.line.x1 = r.coordinate_f64();
        p.location.line.y1 = r.coordinate_f64();
    }
    p.kind = r.ranged(hbx_kind_unset, hbx_kind_string, "parameter kind");
    // The array and text constructors below reset the node's header: it is put back after them.
    const hbx_param head = p;
    switch (p.kind) {
    case hbx_kind_base:
        p.p.base = get_value(r);
        break;
    case hbx_kind_percent:
        p.p.percent = get_value(r);
        break;
    case hbx_kind_iso:
        p.p.iso.trusted = r.ranged(0, 1, "trusted flag");
        p.p.iso.has_grade = r.ranged(0, 1, "grade flag");
        p.p.iso.has_value = r.ranged(0, 1, "value flag");
        p.p.iso.grade = get_value(r);
        p.p.iso.value = get_value(r);
        p.p.iso.status = r.ranged(hbx_status_na, hbx_status_fail, "status");
        break;
    case hbx_kind_dim:
        p.p.dim.unit = r.ranged(hbx_unit_um, hbx_unit_ratio, "unit");
        p.p.dim.flags = r.ranged(0, 15, "dimension flags");
        p.p.dim.status = r.ranged(hbx_status_na, hbx_status_fail, "status");
        p.p.dim.value = get_value(r);
        p.p.dim.second = get_value(r);
        p.p.dim.min = get_value(r);
        p.p.dim.max = get_value(r);
        break;
    case hbx_kind_check:
        p.p.check.read = get_value(r);
        p.p.check.expected = get_value(r);
        break;
    case hbx_kind_int_array: {
        const size_t n = r.count(4, size_t(std::numeric_limits<int32_t>::max()), "array length");
        // No source data is given: the constructor sets up the array and the loop fills it from
        // the record. The count has already been checked against the bytes left, 4 for each
        // element.
        hbx_param_init_int_array(&p, p.id, int32_t(n), nullptr);
        for (size_t i = 0; i < n; ++i)
            p.p.int_array.values[i] = r.i32();
        break;
    }
    case hbx_kind_double_array: {
        const size_t n = r.count(8, size_t(std::numeric_limits<int32_t>::max()), "array length");
        hbx_param_init_double_array(&p, p.id, int32_t(n), nullptr, 0, 0, 0, 0);
        for (size_t i = 0; i < n; ++i)
            p.p.double_array.values[i] = r.f64();
        p.p.double_array.decimals = r.ranged(0, 15, "decimals");
        p.p.double_array.low = r.f64();
        p.p.double_array.high = r.f64();
        p.p.double_array.ref_index = r.i32();
        break;
    }
    case hbx_kind_string: {
        const std::string s = r.bytes();
        // The stored length is an unsigned 32-bit number while the constructor takes an int32_t,
        // so anything above 2147483647 is refused before the cast.
        Reader::check(s.size() <= size_t(std::numeric_limits<int32_t>::max()), "text length");
        hbx_param_init_string_n(&p, p.id, int32_t(s.size()), s.data());
        p.p.string.translatable = r.ranged(0, 1, "translatable flag");
        break;
    }
    default:
        break;
    }
    // The id is not among these, since it was passed to the constructors. For kinds filled in
    // without a constructor these lines change nothing.
    p.instance = head.instance;
    p.valid = head.valid;
    p.location_type = head.location_type;
    p.location = head.location;
    // Each child needs at least 24 more bytes, so a count the record cannot back is refused before
    // the children are allocated.
    const size_t n = r.count(kMinNodeBytes, size_t(std::numeric_limits<int32_t>::max()), "child count");
    if (n > 0) {
        hbx_param_alloc_children(&p, int32_t(n));
        for (size_t i = 0; i < n; ++i)
            get_param(r, p.children[i], depth + 1);
    }
    // The node is complete: the guard lets go, and the tree now belongs to the caller.
    guard.node = nullptr;
}

// ---- Codes and the rest ----

void put_verification(Writer &w, const TDecMgrVerificationInfo &v)
{
    w.i32(v.Graded != 0);
    w.f64(v.Grade);
    w.i32(v.Aperture);
    w.i32(v.Wavelength);
    w.f64(v.PassGrade);
    w.i32(v.FailReason);
    w.f64(v.DpmReference);
}

// Values earlier versions stored beyond what a scan keeps now: the operator's pass grade was any
// number, and apertures went to a metre (a Laetus aperture, 80 % of a large module). Stored files
// rely on loading, so these come into range, and the load says which did.
class Adjustments {
public:
    // An aperture above the largest one a scan keeps is that one; below 0 none was ever stored.
    int32_t aperture(Reader &r, const char *what)
    {
        const int32_t v = r.i32();
        // Only a value that is too large is adjusted: 12000 becomes 10000 with a note, 10000
        // passes unchanged and -1 throws.
        if (v <= kMaxApertureUm) {
            Reader::in_range(v >= 0, what);
            return v;
        }
        note(what, std::to_string(v) + " µm", std::to_string(kMaxApertureUm) + " µm");
        return kMaxApertureUm;
    }
    // A pass grade above 4 is 4; below 0 or not a number none, as set_pass_grade keeps them.
    double pass_grade(Reader &r)
    {
        const double v = r.f64();
        // -1 and 0 to 4 pass without a note. Beyond this test 7.2 becomes 4, while -0.5 and NaN
        // become -1.
        if (grade_in_range(v))
            return v;
        const double kept = pass_grade_kept(v);
        // The shortest text that reads back as the stored value: "%g" would give 4.0000001 as "4".
        char given[32];
        // The shortest form of a double takes at most 24 characters, so the 32 bytes are enough
        // and to_chars cannot run out of room.
        const auto end = std::to_chars(given, given + sizeof given, v).ptr;
        note("pass grade", std::string(given, end), kept == kNoGrade ? "none" : "4");
        return kept;
    }
    // get_code calls this before it reads a field, so each note carries the number of the code it
    // belongs to.
    void next_code() { ++code_; }
    // "code 1: pass grade 7.2 loaded as 4; ..." with at most a few named, or empty.
    std::string text() const
    {
        std::string out;
        for (size_t i = 0; i < notes_.size() && i < kNamed; ++i)
            out += (i ? "; " : "") + notes_[i];
        // With 10 notes, the first 8 are spelled out and "; 2 more" follows.
        if (notes_.size() > kNamed)
            out += "; " + std::to_string(notes_.size() - kNamed) + " more";
        return out;
    }

private:
    static constexpr size_t kNamed = 8;
    void note(const char *what, const std::string &given, const std::string &kept)
    {
        notes_.push_back("code " + std::to_string(code_) + ": " + what + " " + given + " loaded as " + kept);
    }
    int code_ = 0; // counted from 1
    std::vector<std::string> notes_;
};

TDecMgrVerificationInfo get_verification(Reader &r, Adjustments &adjust)
{
    TDecMgrVerificationInfo v{};
    v.Graded = r.ranged(0, 1, "graded flag");
    v.Grade = r.grade("grade");
    // grade() lets -1 through for a code without a grade, but one marked as graded must have a
    // grade from 0 to 4.
    Reader::in_range(!v.Graded || v.Grade >= 0, "grade");
    v.Aperture = adjust.aperture(r, "aperture");
    v.Wavelength = r.ranged(-1, 65535, "wavelength");
    v.PassGrade = adjust.pass_grade(r);
    v.FailReason = r.ranged(hbx_status_na, hbx_status_fail, "fail reason");
    v.DpmReference = r.ranged_f64(0, kMaxDpmReference, "DPM reference");
    return v;
}

void put_results(Writer &w, const PluginResults &results)
{
    w.count(results.items().size());
    for (const auto &item : results.items()) {
        const PluginResultData &d = item->data();
        w.i32(d.status);
        w.text(d.name);
        w.text(d.title);
        w.text(d.message);
        w.f64(d.grade);
        w.count(d.details.size());
        for (const PluginDetail &f : d.details) {
            w.text(f.id);
            w.text(f.element);
            w.text(f.value);
            w.i32(f.status);
            w.text(f.description);
            w.text(f.notes);
            w.texts(f.errors);
            w.texts(f.warnings);
        }
    }
}

void get_results(Reader &r, PluginResults &out)
{
    const size_t n = r.count(32, 4096, "plug-in result count");
    for (size_t i = 0; i < n; ++i) {
        PluginResultData d;
        d.status = r.ranged(psPass, psNA, "plug-in status");
        d.name = r.text();
        d.title = r.text();
        d.message = r.text();
        d.grade = r.grade("plug-in grade");
        d.details.resize(r.count(36, std::numeric_limits<uint32_t>::max(), "detail count"));
        for (PluginDetail &f : d.details) {
            f.id = r.text();
            f.element = r.text();
            f.value = r.text();
            f.status = r.ranged(psPass, psNA, "detail status");
            f.description = r.text();
            f.notes = r.text();
            f.errors = r.texts();
            f.warnings = r.texts();
        }
        out.put(std::move(d));
        // A result under a name already in the list would not make the list grow, so its size
        // would fall behind the number of results read.
        Reader::check(out.items().size() == i + 1, "plug-in result names"); // each name once
    }
}

void put_code(Writer &w, const Code &c)
{
    w.i32(c.kind);
    w.i32(c.family);
    w.i32(c.sub_type);
    w.u8(c.decoded ? 1 : 0);
    w.f64(c.module_size);
    w.i32(c.recommended_aperture);
    w.i64(c.decode_time);
    w.f64(c.dpm_reference);
    w.text(c.message);
    w.count(c.quads.size());
    for (const iquad &q : c.quads)
        for (const ipoint &p : q.p) {
            w.i32(p.x);
            w.i32(p.y);
        }
    put_verification(w, c.verification);
    // Each entry is a category followed by a whole tree. get_code adds them back in the same
    // order.
    const auto params = c.params.entries();
    w.count(params.size());
    for (const THBXTopLevelParam &e : params) {
        w.i32(e.category);
        put_param(w, e.param);
    }
    put_results(w, c.plugin_results);
}

// Checks fields against each other as well as on their own: decoded is read early because a
// message and a grade are accepted only with it. decode_record appends a code only once it is
// returned, so a throw leaves no half-read code behind.
Code get_code(Reader &r, Adjustments &adjust)
{
    adjust.next_code();
    Code c;
    c.kind = r.ranged(HBX_DEC_MGR_KIND_QR, HBX_DEC_MGR_KIND_PDF417, "decoder kind");
    c.family = r.ranged(-1, hbx_family_laetus, "symbology family");
    c.sub_type = r.i32();
    c.decoded = r.flag();
    c.module_size = r.ranged_f64(0, kMaxLengthUm, "module size");
    c.recommended_aperture = adjust.aperture(r, "recommended aperture");
    c.decode_time = r.time("decode time");
    c.dpm_reference = r.ranged_f64(0, kMaxDpmReference, "DPM reference");
    c.message = r.bytes();
    // A longer message came from no symbol; the program would show it for ever.
    Reader::check(c.message.size() <= kMaxMessageBytes, "message length");
    Reader::in_range(c.decoded || c.message.empty(), "message"); // only a decoded symbol has one
    // An outline takes 32 bytes, eight 4-byte integers. A count of 0 passes here and is refused by
    // the next check.
    c.quads.resize(r.count(32, 1024, "outline count"));
    Reader::check(!c.quads.empty(), "outline count");
    for (iquad &q : c.quads)
        for (ipoint &p : q.p) {
            p.x = r.coordinate();
            p.y = r.coordinate();
        }
    c.verification = get_verification(r, adjust);
    Reader::in_range(c.decoded || !c.verification.Graded, "grade"); // only a decoded symbol is graded
    // The smallest entry is 28 bytes: 4 for the category and 24 for an empty node.
    const size_t n = r.count(4 + kMinNodeBytes, 4096, "parameter count");
    for (size_t i = 0; i < n; ++i) {
        const int32_t category = r.ranged(hbx_category_unknown, hbx_category_modules, "parameter category");
        hbx_param *node = c.params.add(category);
        // The tree is built in a local node and reaches the list's slot only when it is whole. If
        // get_param throws, its guard frees the local tree and the slot is not touched. The
        // assignment copies the pointers and not the children, so read must not be freed
        // afterwards.
        hbx_param read{};
        get_param(r, read, 0);
        *node = read; // the list owns the tree from here
    }
    get_results(r, c.plugin_results);
    c.from_file = true;
    return c;
}

void put_reader(Writer &w, const hbxr_info &i)
{
    w.i32(i.width);
    w.i32(i.height);
    w.i32(i.max_width);
    w.i32(i.max_height);
    w.i32(i.offset_x);
    w.i32(i.offset_y);
    w.i32(i.firmware_version);
    w.f64(i.pixel_size);
    w.f64(i.base_aperture);
    w.i32(i.wavelength);
    w.i32(i.pixel_min);
    w.i32(i.pixel_max);
    w.u32(i.serial);
    w.i64(i.factory_time);
    w.i64(i.user_time);
    w.u8(i.simulated != 0 ? 1 : 0);
}

hbxr_info get_reader(Reader &r, uint32_t version)
{
    hbxr_info i{};
    // These fields are stored in four bytes each. The check comes before the cast, so 65536 is
    // refused and does not wrap to 0.
    const auto u16 = [&](const char *what) { return uint16_t(r.ranged(0, 65535, what)); };
    i.width = u16("width");
    i.height = u16("height");
    i.max_width = u16("width");
    i.max_height = u16("height");
    i.offset_x = u16("offset");
    i.offset_y = u16("offset");
    i.firmware_version = int16_t(r.ranged(-32768, 32767, "firmware version"));
    // The two sizes, the grey levels' order and the two times are judged together by
    // reader_out_of_range, once the struct is filled.
    i.pixel_size = r.f64();
    i.base_aperture = r.f64();
    i.wavelength = u16("wavelength");
    i.pixel_min = u16("grey level");
    i.pixel_max = u16("grey level");
    i.serial = r.u32();
    i.factory_time = r.i64();
    i.user_time = r.i64();
    // A version 1 record has no such byte. Reading one would take the first byte of the DPM gain
    // that comes next and shift everything after it, so simulated stays 0 instead.
    if (version >= 2)
        i.simulated = r.flag() ? 1 : 0;
    const char *outside = reader_out_of_range(i);
    // outside is null when nothing is wrong, but in_range uses the name only when it throws.
    Reader::in_range(outside == nullptr, outside);
    return i;
}

void put_user_datum(Writer &w, const UserDatum &d)
{
    w.text(d.id);
    w.text(d.title);
    w.text(d.value);
    w.i32(d.status);
    w.text(d.def);
    w.u8(d.default_on_new ? 1 : 0);
    // The presence byte keeps an absent pass value apart from an empty one: absent is a single 0,
    // empty is a 1 followed by a length of 0.
    w.u8(d.pass_value ? 1 : 0);
    if (d.pass_value)
        w.text(*d.pass_value);
    w.texts(d.presets);
}

UserDatum get_user_datum(Reader &r)
{
    UserDatum d;
    d.id = r.text();
    Reader::check(!d.id.empty(), "user datum id");
    d.title = r.text();
    d.value = r.text();
    d.status = r.ranged(psPass, psNA, "user datum status");
    d.def = r.text();
    d.default_on_new = r.flag();
    if (r.flag())
        d.pass_value = r.text();
    d.presets = r.texts();
    return d;
}

} // namespace

const char *reader_out_of_range(const hbxr_info &i)
{
    if (!pixel_size_in_range(i.pixel_size))
        return "pixel size";
    // Written as a negation so that NaN, which fails both comparisons, is refused. 0 is allowed.
    if (!(i.base_aperture >= 0 && i.base_aperture <= kMaxApertureUm))
        return "base aperture";
    // The calibration's dark and light levels: reflectances are measured between them.
    if (i.pixel_min >= i.pixel_max)
        return "grey levels";
    if (!time_in_range(i.factory_time))
        return "factory calibration time";
    if (!time_in_range(i.user_time))
        return "user calibration time";
    return nullptr;
}

// Writes the current version, whatever version the scan was loaded from. It checks no ranges
// itself, so only decode_record tells whether the result is a record that loads.
std::string encode_record(const ScanHeader &s, std::span<const Code> codes, std::span<const UserDatum> user_data)
{
    Writer w;
    w.u32(kScanRecordVersion);
    w.i32(s.major);
    w.i32(s.minor);
    w.text(s.build);
    w.i64(s.build_time);
    w.i64(s.scan_time);
    w.text(s.user);
    w.text(s.computer);
    w.text(s.os);
    put_reader(w, s.reader);
    w.f64(s.dpm_gain);
    w.count(codes.size());
    for (const Code &c : codes)
        put_code(w, c);
    w.count(user_data.size());
    for (const UserDatum &d : user_data)
        put_user_datum(w, d);
    return w.take();
}

ScanRecord decode_record(std::span<const uint8_t> bytes)
{
    Reader r(bytes);
    // Fewer than 4 bytes, an empty span included, count as version 0. That is below the oldest
    // version, so they give the same error as an unknown number.
    const uint32_t version = r.left() < 4 ? 0 : r.u32();
    if (version < kOldestScanRecordVersion || version > kScanRecordVersion)
        throw ScanFileError("scan record of an unknown version");
    ScanRecord record;
    ScanHeader &s = record.header;
    s.major = r.ranged(0, 65535, "software version");
    s.minor = r.ranged(0, 65535, "software version");
    s.build = r.name("software build");
    s.build_time = r.time("build time");
    s.scan_time = r.time("scan time");
    s.user = r.name("user name");
    s.computer = r.name("computer name");
    s.os = r.name("system version");
    s.reader = get_reader(r, version);
    s.dpm_gain = r.ranged_f64(kMinDpmGain, kMaxDpmGain, "DPM gain");
    const size_t codes = r.count(64, kMaxRecordCodes, "code count");
    // One object serves all codes, so that its notes are numbered through the whole record.
    Adjustments adjust;
    for (size_t i = 0; i < codes; ++i)
        record.codes.push_back(get_code(r, adjust));
    const size_t data = r.count(20, 4096, "user datum count");
    for (size_t i = 0; i < data; ++i) {
        UserDatum d = get_user_datum(r);
        // The new id is compared with all those before it. At the limit of 4096 data this comes to
        // about 8.4 million comparisons.
        for (const UserDatum &e : record.user_data)
            Reader::check(e.id != d.id, "user datum ids"); // each id once
        record.user_data.push_back(std::move(d));
    }
    // Bytes left over mean that the counts and the content disagree, so a record that is too long
    // is refused like one cut short.
    Reader::check(r.left() == 0, "record length");
    record.brought_into_range = adjust.text();
    return record;
}

} // namespace hbx::decmgr
