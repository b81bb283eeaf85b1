/*
 * Copies one node of a parameter tree into a flat view, using fixed byte offsets rather than the
 * list's own struct types. The walk starts at a top-level entry and follows child indices down;
 * tagged values all come out as doubles.
 */
#include "laetus_list_reader.h"
#include <hbx/byte_reader.h>

#include <string.h>

/* An entry is its 8-byte head plus one node: 8 + 192 = 200. */
enum { ENTRY = 200, NODE = 192, PARAM = 8, PAYLOAD = 80, VALUE = 24 };

/* A tagged value: type, then an int at 8, a double at 16 or a bool at 12. */
static double value_at(const void *base, size_t off, int32_t *type)
{
    *type = i32_at(base, off);
    switch (*type) {
    case 0: return i32_at(base, off + 8);
    case 1: return f64_at(base, off + 16);
    case 2: return i32_at(base, off + 12);
    default: return 0;
    }
}

int laetus_view(const void *list, int index, const int *path, int path_len, laetus_node_view *out)
{
    /* The list carries no length here, so the caller must keep index in range. */
    const void *entry = at(list, (size_t)index * ENTRY);
    const void *node = at(entry, PARAM);
    int32_t t;
    int d;
    memset(out, 0, sizeof *out);
    out->category = i32_at(entry, 0);
    for (d = 0; d < path_len; ++d) {
        /* Checked before the child pointer is read, so a leaf with count 0 returns -1, leaving
           only category set. */
        if (path[d] < 0 || path[d] >= i32_at(node, 56))
            return -1;
        node = at(ptr_at(node, 64), (size_t)path[d] * NODE);
    }
    out->id = i32_at(node, 0);
    out->instance = i32_at(node, 4);
    out->valid = i32_at(node, 8);
    out->location_type = i32_at(node, 16);
    out->x0 = i32_at(node, 24);
    out->y0 = i32_at(node, 28);
    out->x2 = i32_at(node, 40);
    out->y2 = i32_at(node, 44);
    out->child_count = i32_at(node, 56);
    out->kind = i32_at(node, 72);
    if (out->kind == 2) { /* dim: unit, flags, status, value, second, min, max */
        out->flags = i32_at(node, PAYLOAD + 4);
        out->status = i32_at(node, PAYLOAD + 8);
        /* Four 24-byte values start at 96, 120, 144 and 168, ending at 192, the node's size. */
        out->value = value_at(node, PAYLOAD + 16, &out->value_type);
        out->second = value_at(node, PAYLOAD + 16 + VALUE, &t);
        out->min = value_at(node, PAYLOAD + 16 + 2 * VALUE, &t);
        out->max = value_at(node, PAYLOAD + 16 + 3 * VALUE, &t);
    } else if (out->kind == 0 || out->kind == 3) { /* base, percent */
        /* Other kinds keep the zeros from memset. */
        out->value = value_at(node, PAYLOAD, &out->value_type);
    }
    return 0;
}
