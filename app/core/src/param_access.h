// Safe views of the arrays a parameter record points to: a NULL pointer or a count below 1 is
// empty, never read.
#pragma once

#include <hbx/param_tree.h>

#include <QByteArray>

#include <span>

namespace hbx::app::detail {

inline std::span<const hbx_param> children(const hbx_param& p)
{
    if (p.children == nullptr || p.child_count < 1)
        return {};
    return {p.children, size_t(p.child_count)};
}

inline std::span<const int32_t> intValues(const hbx_param& p)
{
    if (p.kind != hbx_kind_int_array || p.p.int_array.values == nullptr || p.p.int_array.count < 1)
        return {};
    return {p.p.int_array.values, size_t(p.p.int_array.count)};
}

inline std::span<const double> doubleValues(const hbx_param& p)
{
    if (p.kind != hbx_kind_double_array || p.p.double_array.values == nullptr || p.p.double_array.count < 1)
        return {};
    return {p.p.double_array.values, size_t(p.p.double_array.count)};
}

inline QByteArray stringBytes(const hbx_param& p)
{
    if (p.kind != hbx_kind_string || p.p.string.text == nullptr || p.p.string.length < 1)
        return {};
    return QByteArray(p.p.string.text, qsizetype(p.p.string.length));
}

} // namespace hbx::app::detail
