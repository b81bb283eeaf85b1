#include "char_vectors.h"

#include <algorithm>

namespace hbx::linear {

void IntVector::copy_from(const IntVector &other)
{
    if (this == &other)
        return;
    if (items.capacity() < other.items.capacity())
        items.reserve(other.items.capacity());
    items.assign(other.items.begin(), other.items.end());
    aux = other.aux;
    flags = other.flags;
}

void IntVector::clear_all()
{
    items.clear();
    aux = 0;
    flags = 0;
}

void ByteVector::copy_from(const ByteVector &other)
{
    if (this == &other)
        return;
    bytes.assign(other.bytes.begin(), other.bytes.end());
    link = other.link;
}

void VoteList::add(int32_t key, int32_t n)
{
    auto it = std::find_if(pairs_.begin(), pairs_.end(), [key](const auto &p) { return p.first == key; });
    if (it == pairs_.end())
        pairs_.emplace_back(key, n);
    else
        it->second += n;
}

int32_t VoteList::winner(int32_t fallback) const
{
    // A tie at the top, wherever it stands, gives the fallback.
    int32_t best = 0;
    int32_t answer = fallback;
    for (const auto &[key, votes] : pairs_) {
        if (votes > best) {
            best = votes;
            answer = key;
        } else if (votes == best) {
            answer = fallback;
        }
    }
    return answer;
}

} // namespace hbx::linear
