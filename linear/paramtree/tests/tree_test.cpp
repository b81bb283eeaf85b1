// Tree operations: child allocation, append, deep copy, free, validity and search. Leaks and use of
// freed or moved arrays show under the sanitizers.
#include <hbx/param_tree.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// Owns a node's contents for the length of a test.
struct Owned {
    hbx_param p{};
    ~Owned() { hbx_param_free(&p); }
};

hbx_param int_node(int id, int v)
{
    hbx_param n;
    hbx_param_value val;
    hbx_param_init_base(&n, id, 1, hbx_value_int(&val, v));
    return n;
}

// root (param_array 0)
//   string 75 "first"
//   param_loc_array 62 with children: int_array 76 [1 2 3], double_array 43 [0.5 1.5]
//   base 105 = 7
void build_sample(hbx_param &root)
{
    hbx_param_init_array(&root, 0, 0, 1);
    hbx_param n;
    hbx_param_append(&root, hbx_param_init_string(&n, hbx_param_encodation, "first"));
    hbx_param_free(&n);

    hbx_param_init_array(&n, hbx_param_element_width, 0, 0);
    hbx_param ints;
    hbx_param_init_int_array(&ints, hbx_param_codeword, 3, nullptr);
    for (int i = 0; i < 3; ++i)
        ints.p.int_array.values[i] = i + 1;
    hbx_param_append(&n, &ints);
    hbx_param_free(&ints);
    hbx_param dbl;
    hbx_param_init_double_array(&dbl, hbx_param_srp, 2, nullptr, 1, 0, 100, 0);
    dbl.p.double_array.values[0] = 0.5;
    dbl.p.double_array.values[1] = 1.5;
    hbx_param_append(&n, &dbl);
    hbx_param_free(&dbl);
    hbx_param_append(&root, &n);
    hbx_param_free(&n);

    n = int_node(hbx_param_scan_count, 7);
    hbx_param_append(&root, &n);
}

TEST(ParamTree, ChildAllocationPreparesUnfilledSlots)
{
    Owned node;
    hbx_param_init_array(&node.p, hbx_param_scan_info, 0, 1);
    node.p.valid = 1;
    node.p.instance = 4;
    hbx_param_alloc_children(&node.p, 3);
    ASSERT_EQ(node.p.child_count, 3);
    ASSERT_NE(node.p.children, nullptr);
    hbx_param expected;
    std::memset(&expected, 0, sizeof expected);
    expected.id = hbx_param_scan_info;
    expected.instance = -1;
    expected.kind = hbx_kind_unset;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(&node.p.children[i], &expected, sizeof expected), 0) << "slot " << i;
}

TEST(ParamTree, NoChildrenForCountsBelowOne)
{
    for (int n : {0, -1, INT_MIN}) {
        Owned node;
        hbx_param_init_array(&node.p, hbx_param_srp, n, 0);
        EXPECT_EQ(node.p.kind, hbx_kind_param_loc_array);
        EXPECT_EQ(node.p.valid, 1);
        EXPECT_EQ(node.p.child_count, 0) << n;
        EXPECT_EQ(node.p.children, nullptr) << n;
        hbx_param_alloc_children(&node.p, n);
        EXPECT_EQ(node.p.child_count, 0) << n;
        EXPECT_EQ(node.p.children, nullptr) << n;
    }
}

TEST(ParamTree, AppendKeepsEarlierChildrenAndReturnsIndex)
{
    Owned root;
    hbx_param_init_array(&root.p, 0, 2, 1);
    hbx_param_init_dim(&root.p.children[0], hbx_param_xdim, 250, 1);
    for (int i = 0; i < 5; ++i) {
        hbx_param n = int_node(hbx_param_scan_count, 100 + i);
        EXPECT_EQ(hbx_param_append(&root.p, &n), 2 + i);
    }
    ASSERT_EQ(root.p.child_count, 7);
    EXPECT_EQ(root.p.children[0].kind, hbx_kind_dim);
    EXPECT_EQ(root.p.children[0].p.dim.value.u.d.value, 250);
    EXPECT_EQ(root.p.children[1].kind, hbx_kind_unset);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(root.p.children[2 + i].p.base.u.i, 100 + i);
    EXPECT_EQ(hbx_param_append(nullptr, &root.p), -1);
    EXPECT_EQ(hbx_param_append(&root.p, nullptr), -1);
    EXPECT_EQ(root.p.child_count, 7);
}

TEST(ParamTree, AppendCopiesBeforeTheChildArrayMoves)
{
    // The source lies in the array that the append reallocates.
    Owned root;
    build_sample(root.p);
    for (int round = 0; round < 6; ++round)
        hbx_param_append(&root.p, &root.p.children[1]);
    ASSERT_EQ(root.p.child_count, 9);
    const hbx_param &last = root.p.children[8];
    ASSERT_EQ(last.child_count, 2);
    EXPECT_EQ(last.children[0].p.int_array.values[2], 3);
    EXPECT_NE(last.children[0].p.int_array.values, root.p.children[1].children[0].p.int_array.values);

    // A node appended to itself holds its earlier self.
    hbx_param_append(&root.p, &root.p);
    ASSERT_EQ(root.p.child_count, 10);
    EXPECT_EQ(root.p.children[9].child_count, 9);
    EXPECT_STREQ(root.p.children[9].children[0].p.string.text, "first");
}

TEST(ParamTree, CopyIsIndependentOfItsSource)
{
    Owned src;
    build_sample(src.p);
    hbx_param copy = hbx_param_copy(&src.p);

    ASSERT_EQ(copy.child_count, 3);
    ASSERT_NE(copy.children, src.p.children);
    const hbx_param &s_text = src.p.children[0], &c_text = copy.children[0];
    EXPECT_NE(c_text.p.string.text, s_text.p.string.text);
    EXPECT_STREQ(c_text.p.string.text, "first");
    EXPECT_EQ(c_text.p.string.length, 5);
    EXPECT_EQ(c_text.p.string.translatable, 1);
    const hbx_param &s_arr = src.p.children[1], &c_arr = copy.children[1];
    ASSERT_EQ(c_arr.child_count, 2);
    EXPECT_NE(c_arr.children, s_arr.children);
    EXPECT_NE(c_arr.children[0].p.int_array.values, s_arr.children[0].p.int_array.values);
    EXPECT_NE(c_arr.children[1].p.double_array.values, s_arr.children[1].p.double_array.values);
    EXPECT_EQ(c_arr.children[1].p.double_array.values[1], 1.5);
    EXPECT_EQ(c_arr.children[1].p.double_array.high, 100);

    // Changing and freeing the copy leaves the source as it was.
    copy.children[0].p.string.text[0] = 'X';
    copy.children[1].children[0].p.int_array.values[0] = 99;
    copy.children[1].children[1].p.double_array.values[0] = -1;
    copy.children[2].p.base.u.i = 0;
    EXPECT_EQ(hbx_param_free(&copy), -1);
    EXPECT_STREQ(s_text.p.string.text, "first");
    EXPECT_EQ(s_arr.children[0].p.int_array.values[0], 1);
    EXPECT_EQ(s_arr.children[1].p.double_array.values[0], 0.5);
    EXPECT_EQ(src.p.children[2].p.base.u.i, 7);
}

TEST(ParamTree, CopyOfAStringNodeHoldsItsOwnText)
{
    Owned src;
    hbx_param_init_string_n(&src.p, hbx_param_encodation, 4, "a\0bc");
    hbx_param copy = hbx_param_copy(&src.p);
    ASSERT_NE(copy.p.string.text, src.p.p.string.text);
    EXPECT_EQ(copy.p.string.length, 4);
    EXPECT_EQ(std::memcmp(copy.p.string.text, "a\0bc", 5), 0);
    hbx_param_free(&copy);
    EXPECT_EQ(std::memcmp(src.p.p.string.text, "a\0bc", 5), 0);
}

TEST(ParamTree, CopyOfNothingIsAnUnfilledNode)
{
    const hbx_param copy = hbx_param_copy(nullptr);
    EXPECT_EQ(copy.id, -1);
    EXPECT_EQ(copy.instance, -1);
    EXPECT_EQ(copy.kind, hbx_kind_unset);
    EXPECT_EQ(copy.children, nullptr);
}

TEST(ParamTree, FreeAnswersByKindAndEmptiesOwnedFields)
{
    struct Case {
        const char *what;
        hbx_param node;
        int expected;
    };
    hbx_param_value v;
    hbx_param n[11];
    hbx_param_init_base(&n[0], 1, 1, hbx_value_int(&v, 1));
    hbx_param_init_iso_int(&n[1], 1, 3, 2);
    hbx_param_init_dim_unit(&n[2], 1, 1, hbx_unit_mm, &v);
    hbx_param_init_percent(&n[3], 1, 1, &v);
    hbx_param_init_check(&n[4], 1, 1, 2, 3);
    hbx_param_init_array(&n[5], 1, 2, 0);
    hbx_param_init_array(&n[6], 1, 3, 1);
    hbx_param_init_int_array(&n[7], 1, 5, nullptr);
    hbx_param_init_double_array(&n[8], 1, 5, nullptr, 1, 0, 1, 0);
    hbx_param_init_string(&n[9], 1, "text");
    hbx_param_init_array(&n[10], 1, 2, 1);
    n[10].kind = hbx_kind_unset;
    // Every kind may carry children; they go too.
    for (int k = 0; k < 10; ++k)
        if (n[k].children == nullptr)
            hbx_param_alloc_children(&n[k], 2);
    const Case cases[] = {
        {"base", n[0], -1},       {"iso", n[1], -1},         {"dim", n[2], -1},
        {"percent", n[3], -1},    {"check", n[4], -1},       {"param_loc_array", n[5], -1},
        {"param_array", n[6], -1}, {"int_array", n[7], 0},   {"double_array", n[8], 0},
        {"string", n[9], 0},      {"unset", n[10], -1},
    };
    for (Case c : cases) {
        EXPECT_EQ(hbx_param_free(&c.node), c.expected) << c.what;
        EXPECT_EQ(c.node.child_count, 0) << c.what;
        EXPECT_EQ(c.node.children, nullptr) << c.what;
    }
    // The payload fields of the owning kinds are left empty.
    hbx_param s;
    hbx_param_init_string(&s, 1, "text");
    EXPECT_EQ(hbx_param_free(&s), 0);
    EXPECT_EQ(s.p.string.length, 0);
    EXPECT_EQ(s.p.string.text, nullptr);
    hbx_param a;
    hbx_param_init_double_array(&a, 1, 3, nullptr, 1, 0, 1, 0);
    hbx_param_free(&a);
    EXPECT_EQ(a.p.double_array.count, 0);
    EXPECT_EQ(a.p.double_array.values, nullptr);
    hbx_param_init_int_array(&a, 1, 3, nullptr);
    hbx_param_free(&a);
    EXPECT_EQ(a.p.int_array.count, 0);
    EXPECT_EQ(a.p.int_array.values, nullptr);
    // Freeing twice finds nothing left to free.
    EXPECT_EQ(hbx_param_free(&a), 0);
    EXPECT_EQ(hbx_param_free(nullptr), -1);
}

TEST(ParamTree, SetValidReachesEveryDescendant)
{
    Owned root;
    build_sample(root.p);
    hbx_param_set_valid(&root.p, 0);
    int seen = 0;
    auto walk = [&](auto &self, const hbx_param &n) -> void {
        EXPECT_EQ(n.valid, 0);
        ++seen;
        for (int i = 0; i < n.child_count; ++i)
            self(self, n.children[i]);
    };
    walk(walk, root.p);
    EXPECT_EQ(seen, 6);
    hbx_param_set_valid(&root.p, 1);
    EXPECT_EQ(root.p.children[1].children[1].valid, 1);
}

// root 0
//   a 10            (children: x 30, y 20)
//   b 20            (children: z 40)
//   c 11            (children: w 50 (children: v 60))
struct SearchTree {
    Owned root;
    SearchTree()
    {
        hbx_param_init_array(&root.p, 0, 3, 1);
        hbx_param *c = root.p.children;
        c[0].id = 10;
        c[1].id = 20;
        c[2].id = 11;
        hbx_param_alloc_children(&c[0], 2);
        c[0].children[0].id = 30;
        c[0].children[1].id = 20;
        hbx_param_alloc_children(&c[1], 1);
        c[1].children[0].id = 40;
        hbx_param_alloc_children(&c[2], 1);
        c[2].children[0].id = 50;
        hbx_param_alloc_children(&c[2].children[0], 1);
        c[2].children[0].children[0].id = 60;
    }
};

TEST(ParamTree, FindLooksAtChildrenBeforeDescending)
{
    SearchTree t;
    hbx_param *root = &t.root.p, *c = root->children;
    struct Case {
        int id, depth;
        const hbx_param *expected;
    } const cases[] = {
        {20, 0, &c[1]},                            // a direct child wins over a grandchild met first
        {20, 5, &c[1]},
        {30, 0, nullptr},                          // depth 0: direct children only
        {30, -3, nullptr},
        {30, 1, &c[0].children[0]},
        {40, 1, &c[1].children[0]},
        {50, 1, &c[2].children[0]},
        {60, 1, nullptr},                          // three levels down needs depth 2
        {60, 2, &c[2].children[0].children[0]},
        {0, 9, nullptr},                           // the node itself is not searched
        {99, 9, nullptr},
    };
    for (const Case &k : cases)
        EXPECT_EQ(hbx_param_find(root, k.id, k.depth), k.expected) << "id " << k.id << " depth " << k.depth;
    EXPECT_EQ(hbx_param_find(nullptr, 10, 1), nullptr);
}

TEST(ParamTree, FindSearchesChildSubtreesInOrder)
{
    // Id 20 twice below depth one: under the first child (its second child) and the second child
    // itself carries 20. With the direct match removed, the first child's subtree answers.
    SearchTree t;
    hbx_param *c = t.root.p.children;
    c[1].id = 21;
    c[2].children[0].id = 20;
    EXPECT_EQ(hbx_param_find(&t.root.p, 20, 1), &c[0].children[1]);
}

} // namespace
