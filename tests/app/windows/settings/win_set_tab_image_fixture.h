// The picture tabs (Image, Adjust, Begin & End) built from the application's own layouts in
// the pane test window, with their real handlers, and a person's acts on their controls: text
// typed into a field, an entry chosen, a box ticked, each reaching the settings window's
// control dispatcher as the window's controls report them. Dialogs are answered by the test.
#pragma once

#include "pane_fixture.h"

#include "app/windows/settings/win_set_tab_image.h"
#include "app/windows/settings/win_set_tab_image_source.h"
#include "engine/media_out.h"
#include "settings/settings_defaults.h"

#include <functional>
#include <string>
#include <vector>

namespace picture_test {

struct dialog_seen {
    std::string kind;
    std::string text;
};

struct dialog_answers {
    // Answers a request: IDOK with `answer` written, or IDCANCEL. Null: cancelled.
    std::function<int32_t(const w32_modal_request&, std::string* answer)> answer;
    std::vector<dialog_seen> seen;
};

inline dialog_answers& dialogs()
{
    static dialog_answers d;
    return d;
}

inline int32_t answer_dialog(const w32_modal_request& request, void*)
{
    dialog_answers& d = dialogs();
    d.seen.push_back({request.kind ? request.kind : "", request.text ? request.text : ""});
    std::string answer;
    const int32_t result = d.answer ? d.answer(request, &answer) : IDCANCEL;
    if (result == IDOK && request.answer && request.answer_size > int32_t(answer.size()))
        std::snprintf(request.answer, size_t(request.answer_size), "%s", answer.c_str());
    return result;
}

class picture_tab : public pane_test::pane_window {
protected:
    void SetUp() override
    {
        pane_window::SetUp();
        saved_media_out_ = {g_media_out.format_video, g_media_out.format_audio, g_media_out.format_still};
        g_media_out.format_video = true;
        g_media_out.format_audio = true;
        g_media_out.format_still = false;
        for (int16_t tab : {3, 4, 9})
            saved_handlers_.push_back(win_set_tab_handlers_of(tab));
        win_set_picture_tabs_install();
        win_set_panes_use_layouts(0);
        dialogs() = dialog_answers{};
        w32_set_modal_hook(answer_dialog, nullptr);
        for (uint8_t selector : {settings_sel_current, settings_sel_item}) {
            settings_record& s = settings_copy_by_selector(selector);
            set_curr_deflt(s);
            for (int16_t tab : {3, 4, 9})
                for (int16_t item = 1; item <= 11; ++item)
                    s.option_set(uint8_t(tab), uint8_t(item), 1);
        }
    }
    void TearDown() override
    {
        w32_set_modal_hook(nullptr, nullptr);
        win_set_picture_source_install(nullptr);
        win_set_dispose_tab_panes();
        const int16_t tabs[] = {3, 4, 9};
        for (size_t i = 0; i < saved_handlers_.size(); ++i)
            win_set_tab_handlers_replace(tabs[i], saved_handlers_[i]);
        g_media_out.format_video = saved_media_out_[0];
        g_media_out.format_audio = saved_media_out_[1];
        g_media_out.format_still = saved_media_out_[2];
        dialogs() = dialog_answers{};
        pane_window::TearDown();
    }

    settings_record& current() { return settings_copy_by_selector(settings_sel_current); }
    settings_record& item_copy() { return settings_copy_by_selector(settings_sel_item); }

    // Builds `tab` for the current setting (target 0) or a batch item's own one (target 2).
    void open_tab(int16_t tab, uint8_t target = 0)
    {
        attach(target);
        ASSERT_GE(win_set_build_tab_panes(tab), 0);
        ASSERT_EQ(win_set_panes_stop_reason(), "");
        pane_test::pump();
    }

    int32_t index(int16_t item, int16_t k)
    {
        const int32_t i = win_set_find_control(item, k);
        EXPECT_NE(i, 0) << "item " << item << " control " << k;
        return i;
    }
    void report(int16_t item, int16_t k, int32_t value)
    {
        win_set_control_changed(window_, win_set_item_id(item, k), value);
        pane_test::pump();
    }
    // Text typed into a field: the field holds it, then the key reaches the tab's handler.
    void type(int16_t item, int16_t k, const std::string& text)
    {
        ditem_edit_set_text(index(item, k), text.c_str());
        report(item, k, 0);
    }
    // An entry chosen in a pop-up, a box ticked, a slider moved.
    void choose(int16_t item, int16_t k, int32_t value)
    {
        ditem_set_value(index(item, k), value);
        report(item, k, value);
    }
    void toggle_group(int16_t item, bool on)
    {
        win_set_group_toggled(window_, win_set_item_id(item, 0), on ? 1 : 0);
        pane_test::pump();
    }
    std::string text(int16_t item, int16_t k)
    {
        char buffer[256] = {};
        const ditem_rec* r = ditem_get(index(item, k));
        if (r && r->kind == ditem_text_field)
            ditem_edit_get_text(index(item, k), buffer);
        else if (r)
            return r->title;
        return buffer;
    }
    int32_t value(int16_t item, int16_t k) { return ditem_get_value(index(item, k)); }
    // The refresh wants the control shown (and its group is on).
    bool wanted(int16_t item, int16_t k)
    {
        const win_set_group* g = win_set_group_at(item);
        return g && g->on && (g->wanted & (1u << k)) != 0;
    }
    // The controls 1..20 the refresh wants shown, as a list.
    std::vector<int16_t> shown_controls(int16_t item)
    {
        std::vector<int16_t> out;
        for (int16_t k = 1; k <= 20; ++k)
            if (wanted(item, k))
                out.push_back(k);
        return out;
    }
    bool group_shown(int16_t item) { return win_set_group_at(item) && win_set_group_at(item)->visible; }

    std::vector<win_set_tab_handlers> saved_handlers_;
    std::array<bool, 3> saved_media_out_{};
};

}  // namespace picture_test
