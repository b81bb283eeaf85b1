// Test entry point over the exports: a result tree of hbx_linear_get_params owned for one test, and
// its nodes found by id.
#pragma once

#include <hbx/param_tree.h>

namespace lineartest {

struct Tree {
    hbx_param root{};
    Tree() = default;
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;
    ~Tree() { hbx_param_free(&root); }
};

// The first direct child of n with that id, or null.
inline const hbx_param *child(const hbx_param &n, int32_t id)
{
    return hbx_param_find(const_cast<hbx_param *>(&n), id, 0);
}

} // namespace lineartest
