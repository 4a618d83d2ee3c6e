/*
 * Keeps the choices of the wizard's list pages and turns clicks on them into answers. A page's
 * list is read from a byte block, cut down to what the source and codecs allow, given its
 * remembered selection, then enabled and laid out. A click takes three steps whose order matters:
 * apply_rule changes the selection, remember copies it into the page's row, and commit works out
 * the answers, some of them from that row. The rows carry a selection from one visit of a page to
 * the next, since parsing replaces the list.
 */
#include "app/windows/wizard/winwiz_choices.h"

#include <algorithm>
#include <cstring>

namespace {

void set_row(wizard_answers* a, int16_t page, std::initializer_list<int> choices)
{
    for (int c : choices)
        a->rows[page][c] = 1;
}

// Reads a big-endian 16-bit value at `at` when two bytes are left.
bool read16(const std::string& bytes, size_t* at, int16_t* out)
{
    if (*at + 2 > bytes.size())
        return false;
    *out = int16_t((uint8_t(bytes[*at]) << 8) | uint8_t(bytes[*at + 1]));
    *at += 2;
    return true;
}

// A zero-terminated text that ends inside the block.
bool read_text(const std::string& bytes, size_t* at, std::string* out)
{
    // Also keeps the size subtraction below from wrapping around.
    if (*at >= bytes.size())
        return false;
    const void* end = std::memchr(bytes.data() + *at, 0, bytes.size() - *at);
    if (!end)
        return false;
    const size_t length = size_t(static_cast<const char*>(end) - (bytes.data() + *at));
    out->assign(bytes.data() + *at, length);
    *at += length + 1;
    return true;
}

void keep_first(std::vector<wizard_choice>* choices, size_t count)
{
    if (choices->size() > count)
        choices->resize(count);
}

// Choices first..last of the list form one exclusive group: the clicked one selected.
void exclusive(std::vector<wizard_choice>* c, int32_t first, int32_t last, int32_t i)
{
    // The range may reach past a list that was cut short, so the list's end stops it too. Clicking
    // the selected choice leaves it selected.
    for (int32_t k = first; k <= last && k < int32_t(c->size()); ++k)
        (*c)[size_t(k)].selected = k == i ? 1 : 0;
}

// The group of i among [first, last] ranges, or the click takes v outside them.
void grouped(std::vector<wizard_choice>* c, std::initializer_list<std::pair<int, int>> groups, int32_t i, int32_t v,
             bool others_take_value)
{
    for (const auto& g : groups)
        if (i >= g.first && i <= g.second) {
            exclusive(c, g.first, g.second, i);
            return;
        }
    // On page 19, choice 7 lies outside both ranges and takes the clicked value by itself; page 23
    // passes false, so its choice 4 changes nothing here.
    if (others_take_value)
        (*c)[size_t(i)].selected = v ? 1 : 0;
}

void page22_rule(wizard_answers* a, int32_t i, int32_t v)
{
    std::vector<wizard_choice>& c = a->choices;
    // With web method 0 and a delivery other than 0 there are two fade colours, 3 and 4, and
    // choice 5 is set on its own.
    const int32_t last = a->web_method == 0 && a->delivery != 0 ? 4 : 5;
    if (i >= 3 && i <= last) {
        // Clicking the selected fade colour clears it: no fade.
        const bool was = c[size_t(i)].selected != 0;
        exclusive(&c, 3, last, i);
        if (was)
            c[size_t(i)].selected = 0;
        return;
    }
    c[size_t(i)].selected = v ? 1 : 0;
}

void apply_rule(int16_t page, wizard_answers* a, int32_t i, int32_t v)
{
    std::vector<wizard_choice>& c = a->choices;
    switch (page) {
    case 19:
    case 28: grouped(&c, {{0, 3}, {4, 6}}, i, v, true); break;
    case 21: grouped(&c, {{0, 2}, {3, 5}, {6, 7}}, i, v, true); break;
    case 22: page22_rule(a, i, v); break;
    case 23: grouped(&c, {{0, 1}, {2, 3}}, i, v, false); break;
    default:
        if (a->list_kind == 1)
            exclusive(&c, 0, int32_t(c.size()) - 1, i);
        else
            c[size_t(i)].selected = v ? 1 : 0;
        break;
    }
}

void remember(int16_t page, wizard_answers* a)
{
    uint8_t* row = a->rows[page];
    // Clearing the whole row first drops selections past the end of a shortened list, which commit
    // and the next visit would otherwise still find.
    std::fill(row, row + wizard_row_choices, uint8_t(0));
    for (size_t k = 0; k < a->choices.size() && k < size_t(wizard_row_choices); ++k)
        row[k] = a->choices[k].selected;
}

void commit(int16_t page, wizard_answers* a, int32_t i, int32_t v, wizard_rates* rates)
{
    switch (page) {
    case 2: a->delivery = int16_t(i); break;
    case 3:
        if (i == 0) a->cd_a = uint8_t(v != 0);
        if (i == 1) a->cd_b = uint8_t(v != 0);
        if (i == 2) a->cd_c = uint8_t(v != 0);
        break;
    case 4: a->web_method = int16_t(i); break;
    case 5:
    case 6:
        (page == 5 ? a->rate_choice : a->page6_choice) = int16_t(i);
        // The total reads the rows of both pages, so remember must have stored this click already.
        if (rates)
            rates->total = wizard_connection_total(*a);
        break;
    case 13: a->rate_choice = int16_t(i); break;
    case 14: a->avi = uint8_t(i == 2); break;
    case 18: {
        const uint8_t* row = a->rows[18];
        // Choice 4 counts only when choice 0 is off: choices 0, 1 and 4 make 2 audiences, and so
        // do 1 and 4. The sum relies on row values of 0 or 1.
        a->audience_count = int16_t(row[0] + row[1] + row[2] + row[3] + (row[4] && !row[0] ? 1 : 0));
        break;
    }
    case 22: a->rows[22][i] = uint8_t(v != 0); break;
    default: break;
    }
}

}  // namespace

bool wizard_page_valid(int32_t page)
{
    return page >= wizard_first_page && page <= wizard_last_page;
}

bool wizard_page_has_list(int32_t page)
{
    return (page >= 2 && page <= 6) || (page >= 13 && page <= 23) || (page >= 26 && page <= 29);
}

void wizard_answers_reset(wizard_answers* a)
{
    *a = wizard_answers{};
    set_row(a, 3, {0, 1});
    set_row(a, 19, {3, 6});
    set_row(a, 21, {2, 5, 7});
    set_row(a, 22, {6});
    set_row(a, 23, {0, 2});
    set_row(a, 28, {3, 6, 7});
}

bool wizard_choices_parse(const std::string& bytes, int16_t* kind, std::vector<wizard_choice>* choices)
{
    choices->clear();
    size_t at = 0;
    int16_t count = 0;
    // Only a block too short for kind and count fails. An entry cut off midway ends the list
    // below, and the whole entries before it are kept.
    if (!read16(bytes, &at, kind) || !read16(bytes, &at, &count))
        return false;
    for (int16_t n = 0; n < count && choices->size() < size_t(wizard_row_choices); ++n) {
        wizard_choice c;
        int16_t flag = 0;
        if (!read_text(bytes, &at, &c.title) || !read_text(bytes, &at, &c.description) || !read16(bytes, &at, &flag))
            break;
        choices->push_back(std::move(c));  // the flag gives way to the remembered selection
    }
    return true;
}

void wizard_choices_adjust(int16_t page, const wizard_list_context& c, wizard_answers* a)
{
    std::vector<wizard_choice>& list = a->choices;
    switch (page) {
    case 2:
        if (c.source.present && !c.source.has_video)
            keep_first(&list, 4);
        break;
    case 18:
        if (!c.music_codec)
            keep_first(&list, 4);
        break;
    case 22:
        if (a->web_method != 0) {
            keep_first(&list, 5);
        } else if (a->delivery != 0) {
            keep_first(&list, 6);
            if (list.size() == 6) {
                list[5].title = c.cd_title;
                list[5].description = c.cd_description;
            }
        }
        // This comes on top of the cuts above: a list of 6 ends with 3 choices. The test keeps the
        // unsigned size from wrapping when there are fewer than 3.
        if (c.source.present && !c.source.has_video)
            list.resize(list.size() > 3 ? list.size() - 3 : 0);
        break;
    default: break;
    }
    if (wizard_page_valid(page))
        for (size_t i = 0; i < list.size() && i < size_t(wizard_row_choices); ++i)
            list[i].selected = a->rows[page][i];
}

bool wizard_choice_drawn(int16_t page, size_t index)
{
    // The choice stays in the list undrawn, because the delivery is stored as an index and
    // removing it would renumber any choice after it.
    return !(page == 2 && index == 3);
}

int16_t wizard_choice_height(int16_t page, size_t index)
{
    switch (page) {
    case 2: return 62;
    case 4:
    case 17:
    case 26: return 86;
    case 19:
    case 21:
    case 22:
    case 28: return 40;
    case 23: return index == 3 ? 65 + 26 : 65;
    default: return 65;
    }
}

void wizard_choices_layout(int16_t page, const wizard_rect& area, std::vector<wizard_choice>* choices)
{
    int32_t y = area.top;
    for (size_t i = 0; i < choices->size(); ++i) {
        if (!wizard_choice_drawn(page, i))
            continue;
        wizard_choice& c = (*choices)[i];
        const int16_t h = wizard_choice_height(page, i);
        // A left edge of 0 marks a frame not yet placed; placed ones are kept, but y still moves
        // on. From a top of 10 with rows of 62, the frames run 11 to 72 and 73 to 134.
        if (c.frame.left == 0)
            c.frame = wizard_rect{int16_t(y + 1), int16_t(area.left + 1), int16_t(y + h), int16_t(area.right - 1)};
        y += h;
    }
}

wizard_rect wizard_choice_button_rect(const wizard_rect& f)
{
    return wizard_rect{int16_t(f.top + 4), int16_t(f.left + 4), int16_t(f.top + 19), f.right};
}

wizard_rect wizard_choice_text_rect(const wizard_rect& f)
{
    return wizard_rect{int16_t(f.top + 20), int16_t(f.left + 23), f.bottom, int16_t(f.right - 20)};
}

std::vector<std::pair<int16_t, int16_t>> wizard_choice_joins(int16_t page, size_t count)
{
    std::vector<std::pair<int16_t, int16_t>> pairs;
    switch (page) {
    case 18:
        if (count > 4)
            pairs = {{0, 1}, {1, 2}, {2, 3}};
        break;
    case 19:
    case 28: pairs = {{0, 1}, {2, 3}, {1, 2}, {4, 5}, {5, 6}}; break;
    case 21: pairs = {{0, 1}, {1, 2}, {3, 4}, {4, 5}, {6, 7}}; break;
    case 23: pairs = {{0, 1}, {2, 3}, {3, 4}}; break;
    default: break;
    }
    // Drops pairs that reach past a shortened list: with 6 choices on page 19, {5, 6} goes.
    std::erase_if(pairs, [count](const auto& p) { return size_t(p.second) >= count; });
    return pairs;
}

void wizard_choices_enable(int16_t page, const wizard_list_context& c, wizard_answers* a)
{
    std::vector<wizard_choice>& list = a->choices;
    for (wizard_choice& choice : list)
        choice.enabled = true;
    if (page == 4 && list.size() > 1 && !c.realmedia)
        list[1].enabled = false;
    if (page == 14 && list.size() > 1)
        list[1].enabled = false;
    if (page == 22 && c.source.present && !c.source.has_video)
        for (size_t i = 3; i <= 5 && i < list.size(); ++i)
            list[i].enabled = false;
}

void wizard_choice_click(int16_t page, int32_t i, int32_t v, wizard_answers* a, wizard_rates* rates)
{
    // Tested before anything changes, as the steps below index the list and the rows unchecked.
    if (!wizard_page_valid(page) || i < 0 || i >= int32_t(a->choices.size()) || i >= wizard_row_choices)
        return;
    apply_rule(page, a, i, v);
    remember(page, a);
    commit(page, a, i, v, rates);
}

double wizard_connection_total(const wizard_answers& a)
{
    const uint8_t* five = a.rows[5];
    const uint8_t* six = a.rows[6];
    // Later lines win, so the highest selected choice of page 5 sets the base, while both factors
    // of page 6 would multiply. Choice 2 of page 5 with choice 1 of page 6 gives 80000 * 2 / 8 =
    // 20000 bytes per second; with nothing chosen it is 2500.
    int32_t bits = 20000;
    if (five[1]) bits = 30000;
    if (five[2]) bits = 80000;
    if (five[3]) bits = 160000;
    if (five[4]) bits = 320000;
    if (six[1]) bits *= 2;
    if (six[2]) bits *= 4;
    return double(bits / 8);
}

bool wizard_choice_made(int16_t page, const wizard_answers& a)
{
    size_t limit = a.choices.size();
    // Choices past these limits don't count: on page 18, choice 4 alone doesn't answer the page.
    if (page == 17) limit = std::min<size_t>(limit, 3);
    if (page == 18) limit = std::min<size_t>(limit, 4);
    for (size_t i = 0; i < limit; ++i)
        if (a.choices[i].selected)
            return true;
    return false;
}
