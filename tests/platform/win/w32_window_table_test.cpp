#include "platform/win/controls.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

w32_hwnd make_owner(const char* class_name)
{
    w32_wndclass wc{};
    wc.proc = w32_def_window_proc;
    wc.class_name = class_name;
    w32_register_class(&wc);
    return w32_create_window(0, class_name, "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, 0, nullptr, nullptr);
}

// A window built again and again (an option pane at each tab switch) leaves nothing of its
// old controls behind: their handles stay refused however many windows come after them, a
// search for a control by id finds only the living one, and the count of windows is back to
// where it started.
TEST(w32_window_table, destroyed_controls_stay_refused_and_out_of_every_search)
{
    ASSERT_TRUE(w32_controls_init());
    w32_hwnd owner = make_owner("WindowTableOwner");
    ASSERT_NE(owner, nullptr);
    const int32_t before = w32_window_count();
    std::vector<w32_hwnd> old;
    for (int round = 0; round < 5; ++round) {
        std::vector<w32_hwnd> made;
        for (int32_t id = 1; id <= 40; ++id)
            made.push_back(w32_create_window(0, id % 2 ? "BUTTON" : "STATIC", "c", WS_CHILD, 0, id, 60, 16, owner, id,
                                             nullptr, nullptr));
        for (w32_hwnd h : old)
            EXPECT_FALSE(w32_is_window(h));
        EXPECT_EQ(w32_get_dlg_item(owner, 7), made[6]);
        EXPECT_EQ(w32_window_count(), before + 40);
        for (w32_hwnd h : made)
            ASSERT_TRUE(w32_destroy_window(h));
        EXPECT_EQ(w32_get_dlg_item(owner, 7), nullptr);
        EXPECT_FALSE(w32_destroy_window(made[0]));  // a second destroy is refused
        old.insert(old.end(), made.begin(), made.end());
    }
    EXPECT_EQ(w32_window_count(), before);
    // The owner's children are gone already: destroying it now touches none of them again.
    EXPECT_TRUE(w32_destroy_window(owner));
    EXPECT_FALSE(w32_is_window(owner));
}

// Text widths come out the same measured once or many times, for each size on its own, and
// after so many different texts that the kept widths start again.
TEST(w32_window_table, text_widths_match_the_fonts_measure_at_every_size_and_repeat)
{
    w32_init();
    struct sample {
        int16_t size;
        std::string text;
    };
    const std::vector<sample> samples = {
        {12, "Option group 1"}, {9, "Option group 1"}, {24, "Option group 1"}, {12, "Option group 10"},
        {12, "Größe & Bildrate"}, {10, "W"}, {18, "iiiiiiii"},
    };
    auto measured = [](int16_t size, const std::string& text) {
        QFont font("DejaVu Sans");
        font.setPixelSize(size);
        return QFontMetrics(font).horizontalAdvance(QString::fromUtf8(text.c_str(), int(text.size())));
    };
    for (int pass = 0; pass < 3; ++pass) {
        for (const sample& s : samples)
            EXPECT_EQ(w32_text_width(3, s.size, s.text.c_str(), int32_t(s.text.size())), measured(s.size, s.text))
                << s.size << " \"" << s.text << "\" pass " << pass;
        // A part of a text is measured as that part.
        EXPECT_EQ(w32_text_width(3, 12, "Option group 10", 12), measured(12, "Option group"));
        for (int k = 0; k < 3000; ++k) {
            const std::string text = "text " + std::to_string(pass * 3000 + k);
            w32_text_width(3, 12, text.c_str(), int32_t(text.size()));
        }
    }
    w32_font_info a{}, b{};
    w32_get_font_info(3, 12, &a);
    w32_get_font_info(3, 24, &b);
    EXPECT_LT(a.ascent, b.ascent);
    EXPECT_EQ(a.ascent, QFontMetrics([] { QFont f("DejaVu Sans"); f.setPixelSize(12); return f; }()).ascent());
}

}  // namespace TEST_FILE_NAMESPACE
