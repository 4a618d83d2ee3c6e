/*
 * Exercises the annotation list: insertion by time, row numbering, iteration by kind, seeking,
 * replacing, erasing and copying. Small helpers build markers and hotspots on the heap, and the
 * tests hand them to a list and read back order, rows or labels. Order is kept on insertion, but a
 * replaced entry leaves the list unsorted until the next add. Misuse is expected to abort, which
 * the death tests match by assertion text.
 */
#include "annotations/chapter_ano.h"
#include "annotations/hotspot_ano.h"
#include "annotations/in_point_ano.h"
#include "annotations/marker_ano.h"
#include "annotations/maml.h"
#include "annotations/text_ano.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

marker_ano* mark(int32_t value, const char* label = "", int32_t scale = 600)
{
    return new marker_ano(value, scale, label);
}

std::vector<std::string> labels(const maml& list)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.size(); ++i)
        out.push_back(list[i]->get_label().c_str());
    return out;
}

hotspot_ano* hotspot_with(int children, int32_t flag, int32_t time = 0)
{
    // The local list is gone on return, so tests that read get_children() later depend on the
    // hotspot having its own.
    maml actions;
    for (int i = 0; i < children; ++i)
        actions.add(mark(time));
    auto* h = new hotspot_ano(time, 600, 0, 600, 0, actions, nullptr, nullptr, "h");
    h->set_flag(flag);
    return h;
}

TEST(maml, empty_list)
{
    maml list;
    EXPECT_EQ(list.count_rows(), 0);
    EXPECT_EQ(list.get_row(0), nullptr);
    maml::iterator it(&list, -1);
    EXPECT_TRUE(it == list.end());
    it.seek_time({5, 600});
    EXPECT_TRUE(it.at_end());
    int32_t row = -1;
    list.insert(mark(1), &row);
    EXPECT_EQ(row, 0);
    maml::iterator none;
    EXPECT_TRUE(none.at_end());
    EXPECT_EQ(*none, nullptr);
}

TEST(maml, inserts_in_time_order_after_equal_times)
{
    maml list;
    int32_t row = -1;
    list.insert(mark(5, "a"), &row);
    list.insert(mark(3, "b"), &row);
    list.insert(mark(5, "c"), &row);
    // a goes in at row 0, b lands before it, and c goes behind the equal a, giving row 2.
    EXPECT_EQ(row, 2);
    EXPECT_EQ(labels(list), (std::vector<std::string>{"b", "a", "c"}));
    // 1000/1000 and 600/600 are both one second, so d, e and f tie across scales and keep the
    // order they were added in.
    list.add(mark(1000, "d", 1000));  // equal to 600/600 only by value
    list.add(mark(600, "e"));
    list.add(mark(1000, "f", 1000));
    EXPECT_EQ(labels(list), (std::vector<std::string>{"b", "a", "c", "d", "e", "f"}));
}

TEST(maml, rows_count_hotspot_actions)
{
    for (int32_t flag : {1, 0}) {
        maml list;
        list.add(hotspot_with(3, flag));
        int32_t row = -1;
        list.insert(mark(10, "later"), &row);
        // insert counts the three children ahead of the marker only when the hotspot's flag is 1,
        // giving 1 + 3 = 4; count_rows and get_row include them either way.
        EXPECT_EQ(row, flag == 1 ? 4 : 1);
        EXPECT_EQ(list.count_rows(), 5);
        EXPECT_EQ(list.get_row(1), dynamic_cast<hotspot_ano*>(list[0])->get_children()[0]);
        EXPECT_EQ(list.get_row(4), list[1]);
        EXPECT_EQ(list.get_row(5), nullptr);
        EXPECT_EQ(list.get_row(-1), nullptr);
    }
    maml one;
    one.add(hotspot_with(0, 1));
    EXPECT_EQ(one.count_rows(), 1);
}

TEST(maml, flag_one_on_a_non_hotspot_is_a_programming_error)
{
    maml list;
    list.add(mark(0));
    list[0]->set_flag(1);
    int32_t row = 0;
    // The new marker sorts after the flagged one, whose flag 1 makes the row count expect a
    // hotspot.
    EXPECT_DEATH(list.insert(mark(5), &row), "hspot");
}

TEST(maml, iterator_filters_by_kind)
{
    maml list;
    list.add(new chapter_ano(0, 600, "c", ""));
    list.add(new text_ano(1, 600, "t1", ""));
    auto* in = new in_point_ano;
    in->set_time(2, 600);
    list.add(in);
    list.add(new text_ano(3, 600, "t2", ""));

    int visited = 0;
    for (maml::iterator it(&list, 12); !(it == list.end()); it++) {
        EXPECT_EQ((*it)->get_kind(), 12);
        ++visited;
    }
    EXPECT_EQ(visited, 2);
    visited = 0;
    // A negative kind switches filtering off, so all four entries are visited.
    for (maml::iterator it(&list, -5); !it.at_end(); it++)
        ++visited;
    EXPECT_EQ(visited, 4);

    maml::iterator last(&list, 12);
    last++;
    // The increment skipped the in point and stopped on t2; nothing of kind 12 follows, so erase
    // returns an end iterator.
    maml::iterator after = list.erase(last);
    EXPECT_TRUE(after.at_end());
    maml::iterator first(&list, -1);
    after = list.erase(first);
    EXPECT_EQ((*after)->get_kind(), 12);
    EXPECT_EQ(list.size(), 2u);
}

TEST(maml, seek_time)
{
    maml list;
    for (int32_t t : {1, 2, 2, 3})
        list.add(mark(t, std::to_string(list.size()).c_str()));
    maml::iterator it(&list, -1);
    it.seek_time({2, 600});
    EXPECT_EQ(*it, list[1]);
    it++;
    it.seek_time({2, 600});
    EXPECT_EQ(*it, list[2]);  // already on an equal time: stays
    it.seek_time({1, 600});
    EXPECT_EQ(*it, list[0]);
    it.seek_time({4, 600});
    EXPECT_TRUE(it.at_end());
}

TEST(maml, replace_marks_unsorted_until_the_next_sort)
{
    maml list;
    list.add(mark(1, "a"));
    list.add(mark(2, "b"));
    maml::iterator it(&list, -1);
    list.replace(&it, mark(9, "z"));
    EXPECT_TRUE(list.needs_sort);
    // Replacing keeps the slot, so z with time 9 sits before b with time 2 until add sorts again.
    EXPECT_EQ(list.get_row(0)->get_label(), "z");
    EXPECT_EQ(*it, list[0]);
    list.add(mark(5, "m"));
    EXPECT_FALSE(list.needs_sort);
    EXPECT_EQ(labels(list), (std::vector<std::string>{"b", "m", "z"}));
}

TEST(maml, erase_and_replace_require_their_own_list)
{
    maml a, b;
    a.add(mark(1));
    b.add(mark(1));
    EXPECT_DEATH(a.erase(maml::iterator(&b, -1)), "pos.ptr == this");
    maml::iterator other(&b, -1);
    EXPECT_DEATH(a.replace(&other, mark(2)), "ptr == this");
}

TEST(maml, copy_from_clones_in_order_into_an_empty_list)
{
    maml a;
    a.add(mark(2, "x"));
    a.add(hotspot_with(2, 1, 1));
    maml b;
    b.copy_from(a);
    ASSERT_EQ(b.size(), 2u);
    // The hotspot was added second but has time 1, so it sorts to index 0 ahead of x at time 2.
    EXPECT_NE(b[0], a[0]);
    EXPECT_EQ(dynamic_cast<hotspot_ano*>(b[0])->get_children().size(), 2u);
    a.clear();
    EXPECT_EQ(a.size(), 0u);
    a.clear();
    EXPECT_EQ(b[1]->get_label(), "x");
    EXPECT_DEATH(b.copy_from(b), "list.size");
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
