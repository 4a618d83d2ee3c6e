/*
 * Checks hotspot annotations and their shapes as objects in memory, without any markup. The tests
 * build hotspots from rectangles, ovals, polygons and lists of actions, then watch what time
 * changes, rescaling, cloning and shape replacement do to them. Much of what they check is
 * ownership: shapes passed in belong to the hotspot afterwards, actions are copied, and a clone
 * shares neither. A sanitizer build is what makes a wrong delete or a leak visible.
 */
#include "annotations/hotspot_ano.h"
#include "annotations/hotspot_oval.h"
#include "annotations/hotspot_poly.h"
#include "annotations/hotspot_rect.h"
#include "annotations/marker_ano.h"
#include "annotations/open_url_ano.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

using rect = hotspot_ano::hotspot_rect;
using oval = hotspot_ano::hotspot_oval;
using poly = hotspot_ano::hotspot_poly;

// The coordinates are stored as given; the caller, or the hotspot the shape goes to, owns the
// result.
rect* make_rect(int16_t l, int16_t t, int16_t r, int16_t b)
{
    auto* s = new rect;
    s->left = l;
    s->top = t;
    s->right = r;
    s->bottom = b;
    return s;
}

TEST(hotspot_shape, kinds_clones_and_casts)
{
    rect r;
    EXPECT_EQ(r.get_kind(), 0);
    // The OR is zero only when all four sides are.
    EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);

    oval o;
    o.left = -5;
    o.bottom = 30;
    std::unique_ptr<hotspot_ano::hotspot_shape> oc(o.clone());
    EXPECT_EQ(oc->get_kind(), 1);
    // An oval is a rectangle by type, so a cast to rect does not tell the two apart; get_kind
    // does.
    EXPECT_NE(dynamic_cast<rect*>(oc.get()), nullptr);
    EXPECT_EQ(dynamic_cast<oval*>(oc.get())->left, -5);
    EXPECT_EQ(dynamic_cast<oval*>(oc.get())->bottom, 30);

    poly p;
    EXPECT_EQ(p.get_kind(), 2);
    EXPECT_EQ(dynamic_cast<rect*>(static_cast<hotspot_ano::hotspot_shape*>(&p)), nullptr);
    for (int16_t i = 0; i < 3; ++i) {
        p.xs.push_back(i);
        p.ys.push_back(static_cast<int16_t>(-i));
    }
    std::unique_ptr<hotspot_ano::hotspot_shape> pc(p.clone());
    auto* copy = dynamic_cast<poly*>(pc.get());
    ASSERT_NE(copy, nullptr);
    // Growing the copy must leave the original at three points, so the vectors are not shared.
    copy->xs.push_back(9);
    copy->ys.push_back(9);
    EXPECT_EQ(p.xs.size(), 3u);
    EXPECT_EQ(copy->ys[2], -2);

    // Sides in reverse order are not swapped into place.
    std::unique_ptr<rect> backwards(make_rect(110, 220, 10, 20));
    EXPECT_EQ(backwards->left, 110);
    EXPECT_EQ(backwards->top, 220);
}

TEST(hotspot_ano, default_has_a_zero_rectangle_and_no_end_shape)
{
    hotspot_ano h;
    ASSERT_NE(h.get_shape(), nullptr);
    EXPECT_EQ(h.get_shape()->get_kind(), 0);
    EXPECT_EQ(h.get_end_shape(), nullptr);
    EXPECT_EQ(h.get_layer(), 0);
    EXPECT_EQ(h.get_stop().scale, 600);
    EXPECT_EQ(h.get_children().size(), 0u);
    EXPECT_FALSE(h.get_children().needs_sort);
}

TEST(hotspot_ano, describe_counts_actions_without_a_label)
{
    hotspot_ano h;
    EXPECT_EQ(std::string(h.describe().c_str()), "0 actions:");
    for (int i = 0; i < 3; ++i)
        h.get_children().add(new marker_ano(i, 600, ""));
    EXPECT_EQ(std::string(h.describe().c_str()), "3 actions:");
    // A label takes the place of the count and appears in quotes.
    h.set_label("Buy");
    EXPECT_EQ(std::string(h.describe().c_str()), "\"Buy\"");
}

TEST(hotspot_ano, set_time_keeps_the_duration_and_leaves_actions)
{
    maml actions;
    actions.add(new marker_ano(600, 600, "a"));
    // Runs from 600/600 to 1200/600, one second; moved to 1000/1000 it has to stop at 2000/1000,
    // in the new scale.
    hotspot_ano h(600, 600, 1200, 600, 0, actions, make_rect(0, 0, 1, 1), nullptr, "");
    h.set_time(1000, 1000);
    EXPECT_EQ(h.get_stop().value, 2000);
    EXPECT_EQ(h.get_stop().scale, 1000);
    EXPECT_EQ(h.get_time().value, 1000);
    EXPECT_EQ(h.get_children()[0]->get_time().value, 600);
    // The constructor cloned the actions: the caller's list is untouched and separate.
    EXPECT_EQ(actions.size(), 1u);
    EXPECT_NE(actions[0], h.get_children()[0]);
}

TEST(hotspot_ano, rescale_reaches_the_stop_and_nested_actions)
{
    maml inner_actions;
    inner_actions.add(new marker_ano(1, 600, ""));
    maml actions;
    actions.add(new hotspot_ano(1, 600, 600, 600, 0, inner_actions, nullptr, nullptr, ""));
    hotspot_ano h(0, 600, 1, 600, 0, actions, nullptr, nullptr, "");
    // 1/600 of a second is 1.67 at scale 1000 and must come out as 2, so the conversion rounds;
    // 600/600 becomes 1000. The same holds two levels down.
    h.rescale(1000);
    EXPECT_EQ(h.get_stop().value, 2);
    auto* inner = dynamic_cast<hotspot_ano*>(h.get_children()[0]);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->get_stop().value, 1000);
    EXPECT_EQ(inner->get_time().value, 2);
    EXPECT_EQ(inner->get_children()[0]->get_time().value, 2);
}

TEST(hotspot_ano, set_shape_deletes_what_it_replaces_unless_it_is_the_same)
{
    hotspot_ano h;
    auto* s = h.get_shape();
    h.set_shape(s);
    EXPECT_EQ(h.get_shape(), s);
    EXPECT_EQ(h.get_shape()->get_kind(), 0);  // still alive: a use-after-free shows in ASan
    h.set_shape(new oval);
    EXPECT_EQ(h.get_shape()->get_kind(), 1);
    h.set_end_shape(new poly);
    // Null is allowed for the end shape and deletes the polygon.
    h.set_end_shape(nullptr);
    EXPECT_EQ(h.get_end_shape(), nullptr);
}

// The clone is built without shapes; copy_from also goes through set_shape, so a default
// rectangle is never leaked (the sanitizer build reports leaks).
TEST(hotspot_ano, clone_is_deep_and_starts_with_flag_zero)
{
    maml actions;
    actions.add(new open_url_ano(5, 600, "http://a", "_top", ""));
    auto* end = new poly;
    end->xs = {1, 3};
    end->ys = {2, 4};
    hotspot_ano h(600, 600, 1200, 600, -3, actions, make_rect(10, 20, 110, 220), end, "hs");
    // Flag and effective duration are state of this object, which the clone does not take over.
    h.set_flag(1);
    h.set_effective_duration(30, 600);

    std::unique_ptr<media_ano> c(h.clone());
    auto* copy = dynamic_cast<hotspot_ano*>(c.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->get_flag(), 0);
    EXPECT_EQ(copy->get_effective_duration().value, 0);
    EXPECT_EQ(copy->get_stop().value, 1200);
    EXPECT_EQ(copy->get_layer(), -3);
    EXPECT_NE(copy->get_shape(), h.get_shape());
    EXPECT_EQ(dynamic_cast<rect*>(copy->get_shape())->bottom, 220);
    EXPECT_EQ(dynamic_cast<poly*>(copy->get_end_shape())->ys[1], 4);
    ASSERT_EQ(copy->get_children().size(), 1u);
    EXPECT_NE(copy->get_children()[0], h.get_children()[0]);

    // A hotspot made without shapes keeps none in its clone; the zero rectangle of the default
    // constructor must not creep in.
    hotspot_ano bare(0, 600, 0, 600, 0, maml(), nullptr, nullptr, "");
    std::unique_ptr<media_ano> bare_copy(bare.clone());
    EXPECT_EQ(dynamic_cast<hotspot_ano*>(bare_copy.get())->get_shape(), nullptr);

    // copy_from onto a default hotspot replaces (and frees) its zero rectangle.
    hotspot_ano fresh;
    fresh.copy_from(h);
    EXPECT_EQ(dynamic_cast<rect*>(fresh.get_shape())->left, 10);
    // Copying onto itself must not empty the actions before they are read.
    fresh.copy_from(fresh);
    EXPECT_EQ(fresh.get_children().size(), 1u);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
