// Tagged values: the type and the value area that the type selects; unused bytes are zero so that
// records compare and copy byte for byte.
#include <hbx/param_tree.h>

#include <cstring>

namespace {

hbx_param_value *clear(hbx_param_value *out, hbx_value_type type)
{
    std::memset(out, 0, sizeof *out);
    out->type = type;
    return out;
}

} // namespace

extern "C" {

hbx_param_value *hbx_value_int(hbx_param_value *out, int32_t value)
{
    if (out == nullptr)
        return nullptr;
    clear(out, hbx_type_int)->u.i = value;
    return out;
}

hbx_param_value *hbx_value_double(hbx_param_value *out, double value, int32_t decimals)
{
    if (out == nullptr)
        return nullptr;
    clear(out, hbx_type_double);
    out->u.d.decimals = decimals;
    out->u.d.value = value;
    return out;
}

hbx_param_value *hbx_value_bool(hbx_param_value *out, int32_t value, int32_t style)
{
    if (out == nullptr)
        return nullptr;
    clear(out, hbx_type_bool);
    out->u.b.style = style;
    out->u.b.value = value != 0;
    return out;
}

hbx_param_value *hbx_value_time(hbx_param_value *out, uint64_t value)
{
    if (out == nullptr)
        return nullptr;
    clear(out, hbx_type_time)->u.t = value;
    return out;
}

hbx_param_value *hbx_value_char(hbx_param_value *out, char code)
{
    if (out == nullptr)
        return nullptr;
    clear(out, hbx_type_char)->u.c = code;
    return out;
}

} // extern "C"
