/*
 * Keeps a password in one buffer of fixed size that never grows or moves, so no stale copy is left
 * by a reallocation, and overwrites it when it is dropped. The buffer is either owned or lent by
 * the caller. The methods that add text keep size_ at most capacity_ and a zero byte at
 * data_[size_], for which the buffer has one byte beyond the capacity.
 */
#include "hbx/platform/secret.h"

#include <cstring>
#include <string.h>

namespace hbx::platform {

Secret::Secret() : owned_(new char[kCapacity + 1]()), data_(owned_.get()), capacity_(kCapacity) {}

// Lent storage must outlive this object. One byte is kept for the final zero, so 16 bytes hold a
// password of 15.
Secret::Secret(std::span<char> storage)
    : data_(storage.empty() ? nullptr : storage.data()), capacity_(storage.empty() ? 0 : storage.size() - 1)
{
    if (!storage.empty())
        ::explicit_bzero(storage.data(), storage.size());
}

Secret::Secret(Secret&& other) noexcept
    : owned_(std::move(other.owned_)), data_(other.data_), size_(other.size_), capacity_(other.capacity_)
{
    // The emptied source has capacity 0, so its destructor doesn't wipe the buffer that now
    // belongs to this object.
    other.data_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
}

Secret& Secret::operator=(Secret&& other) noexcept
{
    if (this != &other) {
        release();
        owned_ = std::move(other.owned_);
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.data_ = nullptr;
        other.size_ = 0;
        other.capacity_ = 0;
    }
    return *this;
}

Secret::~Secret()
{
    release();
}

void Secret::release()
{
    wipe();
    owned_.reset();
    data_ = nullptr;
    capacity_ = 0;
}

void Secret::wipe()
{
    // Clears the whole buffer and not just size_ bytes, so remains beyond the current text go as
    // well.
    if (capacity_ > 0)
        ::explicit_bzero(data_, capacity_ + 1);
    size_ = 0;
}

bool Secret::append(std::string_view bytes)
{
    if (bytes.empty())
        return true;
    if (bytes.size() > capacity_ - size_ || bytes.find('\0') != std::string_view::npos)
        return false;
    std::memcpy(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
    data_[size_] = '\0';
    return true;
}

// All or nothing: a zero character, a lone surrogate or lack of room wipes what this call added
// and keeps the earlier text.
bool Secret::appendUtf16(std::u16string_view text)
{
    if (text.empty())
        return true;
    // This also covers an object without storage, whose null data_ must not reach the write at the
    // end.
    if (capacity_ == size_)
        return false;
    const size_t start = size_;
    auto put = [&](char32_t c) {
        const size_t n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (n > capacity_ - size_)
            return false;
        char* p = data_ + size_;
        if (n == 1) {
            p[0] = char(c);
        } else {
            const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
            // Fills from the last byte back, six bits at a time. U+20AC takes three bytes: 0xAC,
            // then 0x82, then the lead 0xE0 | 2 = 0xE2.
            for (size_t i = n - 1; i > 0; --i) {
                p[i] = char(0x80 | (c & 0x3F));
                c >>= 6;
            }
            p[0] = char(lead[n] | c);
        }
        size_ += n;
        return true;
    };
    bool ok = true;
    for (size_t i = 0; ok && i < text.size(); ++i) {
        char32_t c = text[i];
        // A surrogate pair makes one character: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. The ++i skips the second half.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            ok = false;
        ok = ok && c != 0 && put(c);
    }
    if (!ok) {
        ::explicit_bzero(data_ + start, size_ - start);
        size_ = start;
    }
    data_[size_] = '\0';
    return ok;
}

// The bytes count as text at once, before the caller has filled them. Fill the whole span, then
// call validate; on a failed fill, wipe.
std::span<char> Secret::extend(size_t n)
{
    if (n == 0 || n > capacity_ - size_)
        return {};
    const std::span<char> tail(data_ + size_, n);
    size_ += n;
    data_[size_] = '\0';
    return tail;
}

// Bytes written through extend skip append's check for zeros. One zero byte wipes the whole
// password, since C string users would see it cut short.
bool Secret::validate()
{
    if (view().find('\0') == std::string_view::npos)
        return true;
    wipe();
    return false;
}

} // namespace hbx::platform
