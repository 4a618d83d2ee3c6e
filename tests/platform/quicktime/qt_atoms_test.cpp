// Atom containers: the published byte layout, the tree operations, and damaged containers
// from outside refused without reading outside the block.
#include "platform/quicktime/qt_atoms.h"
#include "platform/toolbox/tb_byte_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

struct container {
    qt_atom_container h = nullptr;
    container() { EXPECT_EQ(qt_new_atom_container(&h), 0); }
    ~container() { qt_dispose_atom_container(h); }
    std::vector<uint8_t> bytes() const
    {
        const auto* p = reinterpret_cast<const uint8_t*>(*h);
        return {p, p + tb_get_handle_size(h)};
    }
};

qt_atom insert(const container& c, qt_atom parent, const char (&type)[5], qt_atom_id id, const std::string& data = "")
{
    qt_atom atom = 0;
    EXPECT_EQ(qt_insert_child(c.h, parent, tb_fourcc(type), id, 0, int32_t(data.size()), data.data(), &atom), 0);
    return atom;
}

std::string data_of(const container& c, qt_atom atom)
{
    int32_t size = 0;
    uint8_t* data = nullptr;
    EXPECT_EQ(qt_get_atom_data(c.h, atom, &size, &data), 0);
    return {reinterpret_cast<char*>(data), size_t(size)};
}

TEST(QtAtoms, LayoutIsQuickTimesBigEndianTree)
{
    container c;
    qt_atom group = insert(c, qt_atom_root, "vide", 1);
    insert(c, group, "wdth", 1, "\x01\x40");
    const std::vector<uint8_t> b = c.bytes();
    ASSERT_EQ(b.size(), 12u + 20 + 20 + 22);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 12), std::vector<uint8_t>(12, 0));
    EXPECT_EQ(get_be32(&b[12]), 62u);  // root counts itself and all below
    EXPECT_EQ(get_be32(&b[16]), tb_fourcc("sean"));
    EXPECT_EQ(get_be32(&b[20]), 1u);
    EXPECT_EQ(get_be16(&b[26]), 1u);
    EXPECT_EQ(get_be32(&b[32]), 42u);
    EXPECT_EQ(get_be32(&b[36]), tb_fourcc("vide"));
    EXPECT_EQ(get_be16(&b[46]), 1u);
    EXPECT_EQ(get_be32(&b[52]), 22u);
    EXPECT_EQ(get_be32(&b[56]), tb_fourcc("wdth"));
    EXPECT_EQ(b[72], 0x01);
    EXPECT_EQ(b[73], 0x40);
    EXPECT_EQ(qt_check_atom_container(c.h), 0);
}

TEST(QtAtoms, FindCountWalkAndIndexOrder)
{
    container c;
    qt_atom a1 = insert(c, 0, "ssrt", 5, "a");
    insert(c, 0, "sscc", 0, "b");
    qt_atom a2 = insert(c, 0, "ssrt", 0, "c");  // id 0: the lowest free id of its type
    qt_atom front = 0;
    ASSERT_EQ(qt_insert_child(c.h, 0, tb_fourcc("ssrt"), 9, 1, 1, "d", &front), 0);  // before the first 'ssrt'

    EXPECT_EQ(qt_count_children(c.h, 0, 0), 4);
    EXPECT_EQ(qt_count_children(c.h, 0, tb_fourcc("ssrt")), 3);
    qt_atom_id id = 0;
    qt_atom first = qt_find_child_by_index(c.h, 0, tb_fourcc("ssrt"), 1, &id);
    EXPECT_EQ(data_of(c, first), "d");
    EXPECT_EQ(id, 9);
    int16_t index = 0;
    qt_atom by_id = qt_find_child_by_id(c.h, 0, tb_fourcc("ssrt"), 1, &index);
    EXPECT_EQ(data_of(c, by_id), "c");
    EXPECT_EQ(index, 3);
    EXPECT_EQ(qt_find_child_by_index(c.h, 0, tb_fourcc("ssrt"), 4, nullptr), 0);
    EXPECT_EQ(qt_find_child_by_id(c.h, 0, tb_fourcc("sscc"), 7, nullptr), 0);
    (void)a1;
    (void)a2;

    std::string order;
    for (qt_atom at = 0; qt_next_child_any_type(c.h, 0, at, &at) == 0 && at;) order += data_of(c, at);
    EXPECT_EQ(order, "dabc");

    EXPECT_EQ(qt_insert_child(c.h, 0, tb_fourcc("ssrt"), 5, 0, 0, nullptr, nullptr), qt_err_duplicate_atom);
    EXPECT_EQ(qt_insert_child(c.h, 0, tb_fourcc("ssrt"), 0, 9, 0, nullptr, nullptr), qt_err_atom_index_invalid);
}

TEST(QtAtoms, SetDataCopyAndRemoveKeepTheTreeSound)
{
    container c;
    qt_atom group = insert(c, 0, "soun", 1);
    qt_atom leaf = insert(c, group, "Tabr", 1, "1234");
    insert(c, group, "ssct", 1, "twos");
    insert(c, 0, "vers", 1, "v");

    qt_atom_type type = 0;
    ASSERT_EQ(qt_set_atom_data(c.h, leaf, 9, "123456789"), 0);
    ASSERT_EQ(qt_check_atom_container(c.h), 0);
    EXPECT_EQ(data_of(c, qt_find_child_by_index(c.h, group, tb_fourcc("ssct"), 1, nullptr)), "twos");
    ASSERT_EQ(qt_set_atom_data(c.h, leaf, 2, "xy"), 0);
    ASSERT_EQ(qt_check_atom_container(c.h), 0);
    EXPECT_EQ(data_of(c, leaf), "xy");
    EXPECT_EQ(qt_set_atom_data(c.h, group, 1, "z"), qt_err_not_leaf_atom);
    EXPECT_EQ(qt_insert_child(c.h, leaf, tb_fourcc("more"), 1, 0, 0, nullptr, nullptr), qt_err_invalid_atom);

    tb_handle h = tb_new_handle(0);
    ASSERT_EQ(qt_copy_atom_data_to_handle(c.h, leaf, h), 0);
    EXPECT_EQ(std::string(*h, size_t(tb_get_handle_size(h))), "xy");
    tb_dispose_handle(h);

    qt_atom_container part = nullptr;
    ASSERT_EQ(qt_copy_atom(c.h, group, &part), 0);
    EXPECT_EQ(qt_check_atom_container(part), 0);
    qt_atom copied = qt_find_child_by_index(part, 0, tb_fourcc("soun"), 1, nullptr);
    EXPECT_EQ(qt_count_children(part, copied, 0), 2);
    ASSERT_EQ(qt_get_atom_type_and_id(part, copied, &type, nullptr), 0);
    EXPECT_EQ(type, tb_fourcc("soun"));
    qt_dispose_atom_container(part);

    qt_atom_container whole = nullptr;
    ASSERT_EQ(qt_copy_atom(c.h, 0, &whole), 0);
    EXPECT_EQ(tb_get_handle_size(whole), tb_get_handle_size(c.h));
    qt_dispose_atom_container(whole);

    ASSERT_EQ(qt_remove_children(c.h, group), 0);
    EXPECT_EQ(qt_count_children(c.h, group, 0), 0);
    EXPECT_EQ(data_of(c, qt_find_child_by_index(c.h, 0, tb_fourcc("vers"), 1, nullptr)), "v");
    ASSERT_EQ(qt_remove_children(c.h, 0), 0);
    EXPECT_EQ(tb_get_handle_size(c.h), 32);
    EXPECT_EQ(qt_check_atom_container(c.h), 0);
}

// Damaged containers, as a stored setting may bring them: each is refused, never read past.
TEST(QtAtoms, DamagedContainersAreRefused)
{
    container good;
    qt_atom group = insert(good, 0, "vide", 1);
    insert(good, group, "wdth", 1, "ab");
    const std::vector<uint8_t> base = good.bytes();

    struct damage {
        const char* what;
        size_t at;
        uint32_t value;
        bool be16;
    };
    const damage cases[] = {
        {"child size below its header", 52, 10, false},
        {"child past its parent's end", 52, 200, false},
        {"zero size (would loop)", 32, 0, false},
        {"more children than fit", 46, 3, true},
        {"root larger than the block", 12, 1000, false},
        {"root child count past the data", 26, 2, true},
    };
    for (const damage& d : cases) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> b = base;
        d.be16 ? put_be16(&b[d.at], d.value) : put_be32(&b[d.at], d.value);
        qt_atom_container h = tb_new_handle(int32_t(b.size()));
        std::memcpy(*h, b.data(), b.size());
        EXPECT_EQ(qt_check_atom_container(h), qt_err_invalid_atom_container);
        qt_atom next = 0;
        EXPECT_NE(qt_next_child_any_type(h, group, 0, &next), 0);
        EXPECT_EQ(qt_count_children(h, group, 0), 0);
        qt_dispose_atom_container(h);
    }

    // Truncated blocks and a deep chain past the depth limit.
    for (size_t cut = 0; cut < base.size(); ++cut) {
        qt_atom_container h = tb_new_handle(int32_t(cut));
        if (cut) std::memcpy(*h, base.data(), cut);
        EXPECT_NE(qt_check_atom_container(h), 0) << cut;
        qt_dispose_atom_container(h);
    }
    // 70 nested atoms, each the only child of the one above: deeper than any walk goes.
    std::vector<uint8_t> deep(12 + 20 * 71, 0);
    for (int i = 0; i <= 70; ++i) {
        uint8_t* p = &deep[12 + 20 * size_t(i)];
        put_be32(p, uint32_t(20 * (71 - i)));
        put_be32(p + 4, i ? tb_fourcc("nest") : tb_fourcc("sean"));
        put_be32(p + 8, 1);
        put_be16(p + 14, i < 70 ? 1 : 0);
    }
    qt_atom_container h = tb_new_handle(int32_t(deep.size()));
    std::memcpy(*h, deep.data(), deep.size());
    EXPECT_EQ(qt_check_atom_container(h), qt_err_invalid_atom_container);
    EXPECT_EQ(qt_insert_child(h, 12 + 20 * 70, tb_fourcc("more"), 1, 0, 0, nullptr, nullptr),
              qt_err_invalid_atom_container);
    qt_dispose_atom_container(h);
}

// A seeded run of random damage: every operation answers, none reads outside the block (the
// sanitizer build checks the reads).
TEST(QtAtoms, RandomDamageNeverReadsOutside)
{
    container good;
    qt_atom group = insert(good, 0, "soun", 1);
    insert(good, group, "ssrt", 1, "\0\0\xac\x44");
    insert(good, group, "sscc", 1, "\0\2");
    insert(good, 0, "mp3 ", 1, std::string(28, '\1'));
    const std::vector<uint8_t> base = good.bytes();
    std::mt19937 rng(38);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> b = base;
        for (int k = 0; k < 3; ++k) b[rng() % b.size()] = uint8_t(rng());
        b.resize(b.size() - rng() % 8);
        qt_atom_container h = tb_new_handle(int32_t(b.size()));
        std::memcpy(*h, b.data(), b.size());
        const bool sound = qt_check_atom_container(h) == 0;
        std::vector<qt_atom> stack{0};
        while (!stack.empty()) {
            qt_atom parent = stack.back();
            stack.pop_back();
            for (qt_atom child = 0; qt_next_child_any_type(h, parent, child, &child) == 0 && child;) {
                int32_t size = 0;
                uint8_t* data = nullptr;
                if (qt_get_atom_data(h, child, &size, &data) == 0 && size > 0) {
                    volatile uint8_t sum = 0;
                    for (int32_t i = 0; i < size; ++i) sum = uint8_t(sum + data[i]);
                } else if (stack.size() < 100) {
                    stack.push_back(child);
                }
                if (stack.size() >= 100) break;
            }
        }
        if (sound) {
            EXPECT_EQ(qt_insert_child(h, 0, tb_fourcc("more"), 0, 0, 4, "abcd", nullptr), 0);
        }
        qt_dispose_atom_container(h);
    }
}

// What a container answers for every atom of its tree, walked through the public calls:
// each atom's offset, type, id and place among its type, what finding it again by id and by
// index gives, and its data.
std::string describe(qt_atom_container h, qt_atom parent = 0, int depth = 0)
{
    std::string out;
    for (qt_atom child = 0; qt_next_child_any_type(h, parent, child, &child) == 0 && child;) {
        qt_atom_type type = 0;
        qt_atom_id id = 0;
        EXPECT_EQ(qt_get_atom_type_and_id(h, child, &type, &id), 0);
        int16_t index = 0;
        const qt_atom by_id = qt_find_child_by_id(h, parent, type, id, &index);
        qt_atom_id id_again = 0;
        const qt_atom by_index = qt_find_child_by_index(h, parent, type, index, &id_again);
        out += std::string(size_t(depth), ' ') + std::to_string(child) + " " + std::to_string(type % 97) + "/" +
               std::to_string(id) + " #" + std::to_string(index) + " " + std::to_string(by_id) + " " +
               std::to_string(by_index) + "/" + std::to_string(id_again) + " of " +
               std::to_string(qt_count_children(h, parent, type));
        int32_t size = 0;
        uint8_t* data = nullptr;
        if (qt_get_atom_data(h, child, &size, &data) == 0)
            out += " = " + std::string(reinterpret_cast<char*>(data), size_t(size));
        out += "\n" + describe(h, child, depth + 1);
    }
    return out;
}

// Every atom that can take children (no data of its own), at every level.
void collect_parents(qt_atom_container h, qt_atom parent, std::vector<qt_atom>* out)
{
    out->push_back(parent);
    for (qt_atom child = 0; qt_next_child_any_type(h, parent, child, &child) == 0 && child;) {
        int32_t size = 0;
        uint8_t* data = nullptr;
        const int16_t rc = qt_get_atom_data(h, child, &size, &data);
        if (rc == qt_err_not_leaf_atom || (rc == 0 && size == 0)) collect_parents(h, child, out);
    }
}

// A seeded run of inserts (appended, placed before others, with free ids), data changes that
// grow and shrink, copies in and removals, at every level and past the size where parents get
// look-up tables: after each step the container answers exactly as a copy of its bytes read
// afresh does, and stays sound.
TEST(QtAtoms, KeptIndexAnswersAsTheBytesReadAfresh)
{
    container c;
    std::mt19937 rng(47);
    const qt_atom_type types[] = {tb_fourcc("sprt"), tb_fourcc("imag"), tb_fourcc("name"), 101};
    for (int step = 0; step < 500; ++step) {
        SCOPED_TRACE(step);
        std::vector<qt_atom> parents;
        collect_parents(c.h, 0, &parents);
        // The root more often than any other, so that it gets many children.
        const qt_atom parent = rng() % 3 == 0 ? 0 : parents[rng() % parents.size()];
        const qt_atom_type type = types[rng() % 4];
        const int16_t of_type = qt_count_children(c.h, parent, type);
        switch (rng() % 6) {
        case 0:
        case 1: {  // an empty atom that may get children, placed anywhere among its type
            const int16_t index = int16_t(rng() % (of_type + 2));
            ASSERT_EQ(qt_insert_child(c.h, parent, type, 0, index, 0, nullptr, nullptr), 0);
            break;
        }
        case 2: {  // a leaf with data
            const std::string data(1 + rng() % 9, char('a' + rng() % 26));
            ASSERT_EQ(qt_insert_child(c.h, parent, type, 0, 0, int32_t(data.size()), data.data(), nullptr), 0);
            break;
        }
        case 3: {  // new data for a leaf, longer or shorter
            const qt_atom leaf = qt_find_child_by_index(c.h, parent, type, int16_t(1 + rng() % (of_type + 1)), nullptr);
            int32_t size = 0;
            uint8_t* data = nullptr;
            if (leaf && qt_get_atom_data(c.h, leaf, &size, &data) == 0 && size > 0) {
                const std::string longer_or_shorter(1 + rng() % 12, 'x');
                ASSERT_EQ(qt_set_atom_data(c.h, leaf, int32_t(longer_or_shorter.size()), longer_or_shorter.data()), 0);
            }
            break;
        }
        case 4: {  // another container's children copied in
            container other;
            qt_atom group = insert(other, 0, "grup", 3);
            insert(other, group, "name", 1, "in");
            insert(other, 0, "name", 7, "tail");
            ASSERT_EQ(qt_insert_children(c.h, parent, other.h), 0);
            break;
        }
        case 5:  // an atom emptied now and then
            if (parent != 0 && rng() % 3 == 0) {
                ASSERT_EQ(qt_remove_children(c.h, parent), 0);
            }
            break;
        }
        ASSERT_EQ(qt_check_atom_container(c.h), 0);
        if (step % 25 == 24) {
            qt_atom_container copy = nullptr;
            ASSERT_EQ(qt_copy_atom(c.h, 0, &copy), 0);
            ASSERT_EQ(describe(c.h), describe(copy));
            qt_dispose_atom_container(copy);
        }
    }
    EXPECT_GT(qt_count_children(c.h, 0, 0), 8);
    // Parents with many children inside others too, so that changes move whole tables.
    std::vector<qt_atom> parents;
    collect_parents(c.h, 0, &parents);
    EXPECT_GT(std::count_if(parents.begin() + 1, parents.end(),
                            [&](qt_atom p) { return qt_count_children(c.h, p, 0) > 8; }),
              1);
}

// A block rewritten or resized from outside is read again, never answered from what was read
// before.
TEST(QtAtoms, BlockChangedFromOutsideIsReadAgain)
{
    container a, b;
    for (int i = 0; i < 12; ++i) {
        insert(a, 0, "ssrt", 0, "aa");
        insert(b, 0, "sscc", 0, "bb");
    }
    ASSERT_EQ(tb_get_handle_size(a.h), tb_get_handle_size(b.h));
    ASSERT_NE(qt_find_child_by_id(a.h, 0, tb_fourcc("ssrt"), 12, nullptr), 0);
    // The same size, other atoms: the headers no longer match what was read.
    std::memcpy(*a.h, *b.h, size_t(tb_get_handle_size(b.h)));
    EXPECT_EQ(qt_find_child_by_id(a.h, 0, tb_fourcc("ssrt"), 12, nullptr), 0);
    EXPECT_NE(qt_find_child_by_id(a.h, 0, tb_fourcc("sscc"), 12, nullptr), 0);
    EXPECT_EQ(qt_count_children(a.h, 0, tb_fourcc("sscc")), 12);
    // Cut short: the root no longer fills the block, so nothing is answered.
    tb_set_handle_size(a.h, tb_get_handle_size(a.h) - 22);
    EXPECT_EQ(qt_find_child_by_id(a.h, 0, tb_fourcc("sscc"), 1, nullptr), 0);
    EXPECT_EQ(qt_insert_child(a.h, 0, tb_fourcc("more"), 0, 0, 0, nullptr, nullptr), qt_err_invalid_atom_container);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
