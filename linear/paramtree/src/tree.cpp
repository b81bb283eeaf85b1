// Tree operations: child allocation, append, deep copy, free, validity and search.
#include <hbx/param_tree.h>

#include "alloc.h"

#include <cstdlib>
#include <cstring>
#include <span>

namespace {

using hbx::param::xcalloc_n;

// The children a node really holds: a NULL array or a non-positive count means none.
std::span<hbx_param> children_of(const hbx_param *node)
{
    // The count is tested before the cast: a count of -1 turned into size_t would give a span of
    // almost the whole address space.
    if (node->children == nullptr || node->child_count <= 0)
        return {};
    return {node->children, static_cast<size_t>(node->child_count)};
}

// Returns a new array owned by the caller, or NULL when there is nothing to copy. The bytes are
// copied as they are, so T must not own memory itself.
template <class T> T *copy_array(const T *src, int32_t n)
{
    if (src == nullptr || n <= 0)
        return nullptr;
    T *dst = xcalloc_n<T>(static_cast<size_t>(n));
    std::memcpy(dst, src, static_cast<size_t>(n) * sizeof(T));
    return dst;
}

// Replaces a number array's values with an owned copy; an empty or missing array becomes count 0.
template <class Array> void copy_values(Array &a)
{
    // The old pointer still belongs to the source node, so it is overwritten and not freed.
    a.values = copy_array(a.values, a.count);
    if (a.values == nullptr)
        a.count = 0;
}

// Copies the owned payload of kinds 7 to 9 into `out`, whose fields still hold the source's.
void copy_payload(hbx_param &out)
{
    switch (out.kind) {
    case hbx_kind_int_array:
        copy_values(out.p.int_array);
        break;
    case hbx_kind_double_array:
        copy_values(out.p.double_array);
        break;
    case hbx_kind_string: {
        auto &s = out.p.string;
        if (s.text == nullptr) {
            s.length = 0;
            break;
        }
        // A negative length is copied as 0. The byte after the text is not written here, so the
        // terminating NUL rests on xcalloc_n returning zeroed memory: length 3 allocates 4 bytes
        // and copies 3.
        const int32_t n = s.length > 0 ? s.length : 0;
        char *text = xcalloc_n<char>(static_cast<size_t>(n) + 1);
        std::memcpy(text, s.text, static_cast<size_t>(n));
        s.text = text;
        s.length = n;
        break;
    }
    default:
        break;
    }
}

} // namespace

extern "C" {

// Overwrites the child pointer without freeing it, so a node that owns children must go through
// hbx_param_free first. hbx_param_copy depends on this to drop the source's pointer.
void hbx_param_alloc_children(hbx_param *node, int32_t n)
{
    if (node == nullptr)
        return;
    node->child_count = 0;
    node->children = nullptr;
    if (n <= 0)
        return;
    hbx_param *children = xcalloc_n<hbx_param>(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        children[i].id = node->id;
        children[i].instance = -1;
        children[i].kind = hbx_kind_unset;
    }
    node->children = children;
    node->child_count = n;
}

hbx_param hbx_param_copy(const hbx_param *source)
{
    hbx_param out;
    if (source == nullptr) {
        std::memset(&out, 0, sizeof out);
        out.id = hbx_param_invalid;
        out.instance = -1;
        out.kind = hbx_kind_unset;
        return out;
    }
    // From here until copy_payload returns, out shares pointers with the source. Each must be
    // replaced, or freeing one tree would damage the other.
    out = *source;
    const auto src_children = children_of(source);
    hbx_param_alloc_children(&out, static_cast<int32_t>(src_children.size()));
    for (size_t i = 0; i < src_children.size(); ++i)
        out.children[i] = hbx_param_copy(&src_children[i]);
    copy_payload(out);
    return out;
}

int32_t hbx_param_append(hbx_param *node, const hbx_param *param)
{
    if (node == nullptr || param == nullptr)
        return -1;
    const size_t n = children_of(node).size();
    if (n >= INT32_MAX)
        return -1;
    // Copied before the array moves: param may be one of node's children, or node itself.
    const hbx_param copy = hbx_param_copy(param);
    auto *grown = static_cast<hbx_param *>(hbx_xrealloc(n > 0 ? node->children : nullptr,
                                                         (n + 1) * sizeof(hbx_param)));
    // The slot takes over the copy's children and payload, so the local copy must not be freed.
    grown[n] = copy;
    node->children = grown;
    node->child_count = static_cast<int32_t>(n + 1);
    return static_cast<int32_t>(n);
}

// Frees the children, then the payload, but not the node record itself. The result tells only
// whether the kind has an owned payload: a parent of another kind returns -1 even though its
// children were freed.
int32_t hbx_param_free(hbx_param *node)
{
    if (node == nullptr)
        return -1;
    for (hbx_param &child : children_of(node))
        hbx_param_free(&child);
    std::free(node->children);
    node->children = nullptr;
    node->child_count = 0;
    switch (node->kind) {
    case hbx_kind_int_array:
        std::free(node->p.int_array.values);
        node->p.int_array.values = nullptr;
        node->p.int_array.count = 0;
        return 0;
    case hbx_kind_double_array:
        std::free(node->p.double_array.values);
        node->p.double_array.values = nullptr;
        node->p.double_array.count = 0;
        return 0;
    case hbx_kind_string:
        std::free(node->p.string.text);
        node->p.string.text = nullptr;
        node->p.string.length = 0;
        return 0;
    default:
        return -1;
    }
}

void hbx_param_set_valid(hbx_param *node, int32_t valid)
{
    if (node == nullptr)
        return;
    node->valid = valid;
    for (hbx_param &child : children_of(node))
        hbx_param_set_valid(&child, valid);
}

// Tests the direct children first and never node itself; depth 0 stops there. Deeper levels are
// searched child by child, so with depth 2 a match three levels down under the first child wins
// over one two levels down under the second. The pointer leads into the tree and goes stale when
// that array is grown or freed.
hbx_param *hbx_param_find(hbx_param *node, int32_t id, int32_t depth)
{
    if (node == nullptr)
        return nullptr;
    const auto children = children_of(node);
    for (hbx_param &child : children)
        if (child.id == id)
            return &child;
    if (depth > 0)
        for (hbx_param &child : children)
            if (hbx_param *found = hbx_param_find(&child, id, depth - 1))
                return found;
    return nullptr;
}

} // extern "C"
