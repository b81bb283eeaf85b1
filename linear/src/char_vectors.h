// The growable lists a scan's decode is kept in: character values, data bytes, and the (key, votes)
// list that majority decisions use.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace hbx::linear {

// Character values of a scan, in the symbol's own order (start character first); -1 marks a
// character that did not decode.
struct IntVector {
    std::vector<int32_t> items;
    // Start code the element-stream decoder wrote, or a PDF417 row's variant code.
    int32_t aux = 0;
    // What the symbology's decoder wrote: the Code 128 start code, the EAN/UPC element count, the
    // PDF417 symbol information word. The measures, the validation and the sub-symbology read it.
    uint32_t flags = 0;

    IntVector() = default;
    explicit IntVector(std::size_t capacity) { items.reserve(capacity); }

    int count() const { return static_cast<int>(items.size()); }
    // Items, count and both extra words of another vector; the capacity rises to the source's.
    void copy_from(const IntVector &other);
    void clear_all(); // count 0, both extra words 0
};

// Message bytes of a decode; FNC1 to FNC4 are 0x80 to 0x83, 0xFF a character that was not read.
struct ByteVector {
    std::vector<uint8_t> bytes;
    int32_t link = -1; // hbx_link_type

    ByteVector() = default;
    explicit ByteVector(std::size_t capacity) { bytes.reserve(capacity); }

    int length() const { return static_cast<int>(bytes.size()); }
    void push(uint8_t b) { bytes.push_back(b); }
    void append(std::string_view text) { bytes.insert(bytes.end(), text.begin(), text.end()); }
    // Bytes, length and link type of another vector.
    void copy_from(const ByteVector &other);
};

// (key, votes) pairs in insertion order.
class VoteList {
public:
    // Adds n votes to key; a new key is appended with n votes.
    void add(int32_t key, int32_t n);
    void vote(int32_t key) { add(key, 1); }
    // The key with the most votes when no other key has as many; otherwise, for an empty list, or
    // when the leading count is 0, `fallback`.
    int32_t winner(int32_t fallback) const;
    int count() const { return static_cast<int>(pairs_.size()); }
    void clear() { pairs_.clear(); }

private:
    std::vector<std::pair<int32_t, int32_t>> pairs_;
};

} // namespace hbx::linear
