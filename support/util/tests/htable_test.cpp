// The pointer hash table: growth, lookups through collisions, deletion and clean-up.
#include <hbx/hash.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

// Carries its own hash, so a test can choose which elements collide.
struct Item {
    size_t hash;
};

// Rehash callback: the table holds only pointers and asks here for an element's hash. The second
// argument is the context given to htable_init, null in these tests.
size_t item_hash(const void *e, void *)
{
    return static_cast<const Item *>(e)->hash;
}

// Walks the whole chain the table offers for a hash. Callers look for the pointer they want and
// don't require that the list holds nothing else.
std::vector<const Item *> candidates(const htable *ht, size_t hash)
{
    std::vector<const Item *> out;
    htable_iter it;
    for (void *c = htable_firstval(ht, &it, hash); c != nullptr; c = htable_nextval(ht, &it, hash))
        out.push_back(static_cast<const Item *>(c));
    return out;
}

TEST(Htable, GrowthSizes)
{
    htable ht;
    htable_init(&ht, item_hash, nullptr);
    htable_iter it;
    EXPECT_EQ(htable_firstval(&ht, &it, 5), nullptr);
    EXPECT_EQ(htable_first(&ht, &it), nullptr);
    EXPECT_EQ(ht.table, &ht.perfect_bit); // nothing allocated by lookups

    std::vector<Item> items(4);
    struct Step {
        uint32_t bits;
        size_t max, max_with_deleted;
    };
    // Row i is the state after i + 1 adds. One bit means 2 slots with room for 1 element, so the
    // second add grows to 4 slots (limit 3) and the fourth to 8 (limit 6, or 7 counting deleted
    // markers).
    const Step after[] = {{1, 1, 1}, {2, 3, 3}, {2, 3, 3}, {3, 6, 7}};
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].hash = i * 7919;
        ASSERT_EQ(htable_add(&ht, items[i].hash, &items[i]), 1);
        EXPECT_EQ(ht.bits, after[i].bits) << i;
        EXPECT_EQ(ht.max, after[i].max) << i;
        EXPECT_EQ(ht.max_with_deleted, after[i].max_with_deleted) << i;
    }
    htable_clear(&ht);
    EXPECT_EQ(ht.bits, 0u);
    EXPECT_EQ(ht.table, &ht.perfect_bit);
    // Clearing keeps the callback, so the table can be filled again without another init.
    EXPECT_EQ(ht.rehash, item_hash);
}

TEST(Htable, SameHashGivesBothHomeSlotFirst)
{
    htable ht;
    htable_init(&ht, item_hash, nullptr);
    Item a{42}, b{42}, other{43};
    ASSERT_EQ(htable_add(&ht, 42, &a), 1);
    ASSERT_EQ(htable_add(&ht, 43, &other), 1);
    // Shares its hash with an element already stored, so it has to settle in a later slot; the
    // lookup must still offer the earlier one first.
    ASSERT_EQ(htable_add(&ht, 42, &b), 1);
    const auto got = candidates(&ht, 42);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], &a);
    EXPECT_NE(std::find(got.begin(), got.end(), &b), got.end());
    EXPECT_EQ(htable_del(&ht, 42, &a), 1);
    EXPECT_EQ(htable_del(&ht, 42, &a), 0);
    // Deleting the first element must not cut the chain: a lookup that stopped at the freed slot
    // would lose the second.
    const auto left = candidates(&ht, 42);
    EXPECT_NE(std::find(left.begin(), left.end(), &b), left.end());
    EXPECT_EQ(std::find(left.begin(), left.end(), &a), left.end());
    htable_clear(&ht);
}

TEST(Htable, PointersFarApartKeepEarlierElementsReachable)
{
    // Stack, heap and static objects differ in high pointer bits, which shrinks the common mask.
    static Item in_data{3};
    Item on_stack{1};
    auto on_heap = std::make_unique<Item>(Item{2});
    htable ht;
    htable_init(&ht, item_hash, nullptr);
    for (Item *p : {&on_stack, on_heap.get(), &in_data})
        ASSERT_EQ(htable_add(&ht, p->hash, p), 1);
    // Looked up only once all three are stored, because a later add can change how the earlier
    // entries are encoded.
    for (Item *p : {&on_stack, on_heap.get(), &in_data}) {
        const auto got = candidates(&ht, p->hash);
        EXPECT_NE(std::find(got.begin(), got.end(), p), got.end()) << p->hash;
    }
    htable_clear(&ht);
}

TEST(Htable, ChurnKeepsDeletedMarkersBoundedAndMatchesAModel)
{
    std::mt19937 rng(12345);
    std::vector<Item> pool(300);
    for (auto &it : pool)
        it.hash = rng() % 64; // many collisions
    htable ht;
    htable_init(&ht, item_hash, nullptr);
    std::set<const Item *> model;
    for (int step = 0; step < 20000; ++step) {
        const Item *p = &pool[rng() % pool.size()];
        // The model chooses between add and delete, so no pointer is stored twice and every delete
        // must find its element.
        if (model.count(p)) {
            ASSERT_EQ(htable_del(&ht, p->hash, p), 1);
            model.erase(p);
        } else {
            ASSERT_EQ(htable_add(&ht, p->hash, p), 1);
            model.insert(p);
        }
        ASSERT_EQ(ht.elems, model.size());
        // Deleted markers use up slots too; without this bound a lookup could run out of empty
        // slots to stop at.
        ASSERT_LE(ht.elems + ht.deleted, ht.max_with_deleted);
        // The full comparison is costly, so it runs on 40 of the 20000 steps.
        if (step % 500 == 0) {
            std::set<const Item *> seen;
            htable_iter it;
            for (void *c = htable_first(&ht, &it); c != nullptr; c = htable_next(&ht, &it))
                seen.insert(static_cast<const Item *>(c));
            ASSERT_EQ(seen, model);
            for (const Item *q : model) {
                const auto got = candidates(&ht, q->hash);
                ASSERT_NE(std::find(got.begin(), got.end(), q), got.end());
            }
        }
    }
    htable_clear(&ht);
}

TEST(Htable, DelvalAtAnEmptyPositionChangesNothing)
{
    htable ht;
    htable_init(&ht, item_hash, nullptr);
    Item a{1};
    ASSERT_EQ(htable_add(&ht, 1, &a), 1);
    htable_iter it{0};
    // Far beyond the two slots of a one-element table.
    htable_iter far{1000};
    const size_t before = ht.elems;
    if (htable_first(&ht, &it) != nullptr)
        it.off ^= 1; // the other of the two slots is empty
    htable_delval(&ht, &it);
    htable_delval(&ht, &far);
    EXPECT_EQ(ht.elems, before);
    htable_clear(&ht);
}

} // namespace
