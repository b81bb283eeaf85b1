#include <hbx/param_list_reader.h>
#include <hbx/byte_reader.h>

#include <stddef.h>
#include <string.h>

enum { ENTRY = 200, NODE = 192, VALUE = 24, PARAM = 8, PAYLOAD = 80 };

/* A tagged value: type, then an int at 8, a double at 16 (decimals at 8) or a bool at 12. */
static double value_at(const void *base, size_t off, int32_t *type, int32_t *decimals)
{
    *type = i32_at(base, off);
    *decimals = 0;
    switch (*type) {
    case 0:
        return i32_at(base, off + 8);
    case 1:
        *decimals = i32_at(base, off + 8);
        return f64_at(base, off + 16);
    case 2:
        return i32_at(base, off + 12);
    default:
        return 0;
    }
}

static void view_node(const void *node, param_list_view *out)
{
    int32_t type, decimals;
    out->id = i32_at(node, 0);
    out->instance = i32_at(node, 4);
    out->valid = i32_at(node, 8);
    out->location_type = i32_at(node, 16);
    out->x = f64_at(node, 24);
    out->y = f64_at(node, 32);
    out->x0 = i32_at(node, 24);
    out->y0 = i32_at(node, 28);
    out->x2 = i32_at(node, 40);
    out->y2 = i32_at(node, 44);
    out->child_count = i32_at(node, 56);
    out->kind = i32_at(node, 72);
    switch (out->kind) {
    case 0: /* base */
    case 3: /* percent */
        out->value = value_at(node, PAYLOAD, &out->value_type, &out->value_decimals);
        break;
    case 1: /* iso */
        out->counted = i32_at(node, PAYLOAD);
        out->has_grade = i32_at(node, PAYLOAD + 4);
        out->has_value = i32_at(node, PAYLOAD + 8);
        out->grade = value_at(node, PAYLOAD + 16, &out->grade_type, &out->grade_decimals);
        out->value = value_at(node, PAYLOAD + 16 + VALUE, &out->value_type, &out->value_decimals);
        break;
    case 2: /* dim: unit, flags, status, value, second, min, max */
        out->unit = i32_at(node, PAYLOAD);
        out->flags = i32_at(node, PAYLOAD + 4);
        out->status = i32_at(node, PAYLOAD + 8);
        out->value = value_at(node, PAYLOAD + 16, &out->value_type, &out->value_decimals);
        out->second = value_at(node, PAYLOAD + 16 + VALUE, &type, &decimals);
        out->min = value_at(node, PAYLOAD + 16 + 2 * VALUE, &type, &decimals);
        out->max = value_at(node, PAYLOAD + 16 + 3 * VALUE, &type, &decimals);
        break;
    case 4: /* check */
        out->first_int = i32_at(node, PAYLOAD + 8);
        out->second_int = i32_at(node, PAYLOAD + VALUE + 8);
        break;
    case 9: /* string */
        out->text_length = i32_at(node, PAYLOAD);
        out->text = (const char *)ptr_at(node, PAYLOAD + 8);
        break;
    default:
        break;
    }
}

int param_list_view_at(const void *list, int index, const int *path, int depth, param_list_view *out)
{
    const void *entry = at(list, (size_t)index * ENTRY);
    const void *node = at(entry, PARAM);
    int d;
    memset(out, 0, sizeof *out);
    for (d = 0; d < depth; ++d) {
        if (path[d] < 0 || path[d] >= i32_at(node, 56))
            return -1;
        node = at(ptr_at(node, 64), (size_t)path[d] * NODE);
    }
    view_node(node, out);
    out->category = depth == 0 ? i32_at(entry, 0) : -1;
    return 0;
}
