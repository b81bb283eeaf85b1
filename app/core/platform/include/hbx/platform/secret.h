// A password in memory: one fixed buffer, never grown (a grown buffer would leave the old bytes
// behind), overwritten with zeros when it is wiped, moved from or destroyed. It is never copied;
// hand it on by reference or by move. Passwords never go into argv, the environment or a log.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

namespace hbx::platform {

class Secret {
public:
    // Bytes a secret holds at most, its terminating zero not counted. PAM takes up to 512.
    static constexpr size_t kCapacity = 1023;

    // Owns a buffer of its own.
    Secret();
    // Keeps its bytes in storage the caller owns (a buffer on the stack, a locked page): the storage
    // is wiped like an own buffer but never freed, and must outlive the secret. Its capacity is
    // storage.size() - 1.
    explicit Secret(std::span<char> storage);
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&& other) noexcept;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret();

    // False, nothing added, when the bytes do not fit or hold a zero byte (C interfaces such as
    // PAM would cut the password there and accept a prefix of it).
    bool append(std::string_view bytes);
    // UTF-8 of UTF-16 text, encoded straight into the buffer (no intermediate string). False,
    // nothing added, for an unpaired surrogate, a zero character, or when it does not fit.
    bool appendUtf16(std::u16string_view text);
    // n more bytes at the end for the caller to fill (reading from a pipe); empty when they do not
    // fit. The caller checks what it wrote with validate().
    std::span<char> extend(size_t n);
    // False when the content holds a zero byte; the secret is wiped then.
    bool validate();

    // Overwrites the whole buffer with zeros; the secret is empty afterwards.
    void wipe();

    const char* c_str() const { return data_ != nullptr ? data_ : ""; } // zero-terminated
    std::string_view view() const { return {c_str(), size_}; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return capacity_; }

private:
    void release();

    std::unique_ptr<char[]> owned_;
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

} // namespace hbx::platform
