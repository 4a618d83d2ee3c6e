#include "pane_fixture.h"

#include "app/services/app_prefs.h"
#include "app/windows/settings/win_set_tab_audio.h"
#include "app/windows/settings/win_set_tab_audio_parts.h"
#include "engine/avi/avi_codecs.h"
#include "engine/compress.h"
#include "engine/media_out.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/quicktime/qt_codec_settings.h"
#include "engine/wm/wm_tables.h"
#include "platform/toolbox/tb_memory.h"
#include "settings/settings_option.h"
#include "settings/settings_stock.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdlib>
#include <memory>

namespace TEST_FILE_NAMESPACE {

using namespace pane_test;

namespace {

constexpr int16_t tab = win_set_audio_tab;

std::vector<std::string> entries_of(int16_t item, int16_t k)
{
    std::vector<std::string> out;
    const int32_t index = win_set_find_control(item, k);
    for (int32_t n = 1; n <= 80; ++n) {
        char text[128] = {};
        if (ditem_popup_get_item_text(index, n, text) != 0 || (text[0] == '\0' && n > 1 && out.back().empty()))
            break;
        out.emplace_back(text);
    }
    while (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

int32_t id_of(int16_t item, int16_t k)
{
    return int32_t(tab) * 10000 + item * 100 + k;
}

// The refreshes the tab asks for, in order, each still done by the tab's own refresh.
std::vector<int16_t>& refreshed()
{
    static std::vector<int16_t> items;
    return items;
}

void recording_refresh(int16_t item)
{
    refreshed().push_back(item);
    win_set_audio_refresh(item);
}

}  // namespace

// The Audio tab built from the program's own layouts over a stock setting, with the sound
// compressor tables the engine fills at start-up.
class audio_tab_window : public pane_window {
protected:
    void SetUp() override
    {
        pane_window::SetUp();
        static const bool engine_ready = [] {
            compress_init();
            avi_init();
            wm_codec_table_init();
            return true;
        }();
        ASSERT_TRUE(engine_ready);
        saved_unit_ = g_prefs.u8(prefs_at_rate_units);
        g_prefs.set_u8(prefs_at_rate_units, 2);
        previous_tab_ = win_set_tab_handlers_replace(tab, {recording_refresh, win_set_audio_changed});
        win_set_panes_use_layouts(0);
        win_set_set_custom_rate(0);
        refreshed().clear();
    }
    void TearDown() override
    {
        win_set_tab_handlers_replace(tab, previous_tab_);
        g_prefs.set_u8(prefs_at_rate_units, saved_unit_);
        win_set_set_custom_rate(0);
        pane_window::TearDown();
    }

    settings_record& current() { return settings_copy_by_selector(settings_sel_current); }

    // The stock setting made current, every option group of the tab switched on, the tab built.
    void open(const char* stock, void (*adjust)(settings_record&) = nullptr)
    {
        ASSERT_TRUE(settings_stock_apply(stock, current())) << stock;
        for (int16_t item = 1; item <= 28; ++item)
            current().option_set(tab, uint8_t(item), 1);
        if (adjust)
            adjust(current());
        build_tab();
    }
    void build_tab()
    {
        win_set_build_tab_panes(tab);
        ASSERT_EQ(win_set_panes_stop_reason(), "");
        pump();
        refreshed().clear();
    }
    bool shown(int16_t item) { return win_set_group_at(item)->visible != 0; }
    bool wanted(int16_t item, int16_t k) { return (win_set_group_at(item)->wanted & (1u << k)) != 0; }
    void change(int16_t item, int16_t k, int32_t value) { win_set_control_changed(window_, id_of(item, k), value); }
    void type(int16_t item, int16_t k, const char* text)
    {
        ditem_edit_set_text(win_set_find_control(item, k), text);
        change(item, k, 0);
    }
    std::string field(int16_t item, int16_t k)
    {
        char text[256] = {};
        ditem_edit_get_text(win_set_find_control(item, k), text);
        return text;
    }
    int32_t value(int16_t item, int16_t k) { return ditem_get_value(win_set_find_control(item, k)); }

    uint8_t saved_unit_ = 0;
    win_set_tab_handlers previous_tab_;
};

// The MP3 compressor of a QuickTime setting makes the tab show the MP3 exporter's lists: its
// eight rates, its seventeen bit rates and its speed-or-quality pop-up.
TEST_F(audio_tab_window, the_mp3_compressor_under_quicktime_shows_the_mp3_lists)
{
    open("QT big progressive", [](settings_record& s) {
        s.output_format = format_quicktime;
        s.audio_encode_quicktime_codec = tb_fourcc("Mp3!");
        s.audio_encode_sample_rate_hz = 44100;
        s.audio_encode_data_rate_bits_per_second = 128000;
    });
    ASSERT_TRUE(shown(2));
    EXPECT_TRUE(wanted(2, 6));
    EXPECT_FALSE(wanted(2, 2));
    EXPECT_EQ(entries_of(2, 6),
              (std::vector<std::string>{"8.000", "11.025", "12.000", "16.000", "22.050", "24.000", "32.000", "44.100"}));
    EXPECT_EQ(value(2, 6), 8);
    ASSERT_TRUE(shown(4));
    EXPECT_EQ(entries_of(4, 1).size(), 17u);
    EXPECT_TRUE(wanted(4, 3));
    ASSERT_TRUE(shown(9));
    EXPECT_TRUE(wanted(9, 4));
    EXPECT_FALSE(wanted(9, 1));
    // Choosing the MP3 rate list's fifth entry stores 22,050 Hz.
    change(2, 6, 5);
    EXPECT_EQ(current().audio_encode_sample_rate_hz, 22050);
}

// Which groups show, by output format and compressor.
TEST_F(audio_tab_window, groups_follow_the_format_and_the_compressor)
{
    // A batch item's own setting never offers the compressor.
    open("QT big progressive");
    EXPECT_TRUE(shown(1));
    settings_copy_by_selector(settings_sel_item) = current();
    attach(2);
    build_tab();
    EXPECT_FALSE(shown(1));
    attach(0);

    // asf takes the avi rules: the same compressor list and the same sample-rate controls.
    const auto groups_seen = [&] {
        std::vector<std::pair<bool, uint32_t>> seen;
        for (int16_t item = 1; item <= 28; ++item)
            seen.emplace_back(shown(item), win_set_group_at(item)->wanted);
        return seen;
    };
    open("AVI 2X CD-ROM");
    ASSERT_TRUE(shown(1));
    EXPECT_FALSE(entries_of(1, 1).empty());
    const auto avi_groups = groups_seen();
    const std::vector<std::string> avi_rates = entries_of(2, 2), avi_data_rates = entries_of(4, 1);
    EXPECT_FALSE(avi_data_rates.empty());
    open("AVI 2X CD-ROM", [](settings_record& s) { s.output_format = format_asf; });
    EXPECT_EQ(groups_seen(), avi_groups);
    EXPECT_EQ(entries_of(2, 2), avi_rates);
    EXPECT_EQ(entries_of(4, 1), avi_data_rates);

    // MPEG: the three audio formats; PCM shows the channels, a layer hides them and the bit
    // rate with PCM.
    open("MPEG-1 web (NTSC)", [](settings_record& s) {
        s.tracks_audio_tracks_action = 2;
        s.option_set(2, 3, 1);
        s.audio_encode_mpeg_layer = 1;
    });
    EXPECT_EQ(entries_of(1, 1), (std::vector<std::string>{"MPEG Layer 1", "MPEG Layer 2", "Uncompressed PCM"}));
    EXPECT_EQ(value(1, 1), 3);
    EXPECT_TRUE(shown(5));
    EXPECT_FALSE(shown(4));
    EXPECT_FALSE(shown(28));

    // No sound compressor here has a dialog of its own: the options button's group never shows.
    open("QT big progressive", [](settings_record& s) { s.output_format = format_quicktime; });
    EXPECT_FALSE(shown(19));
    // The music compressor's note opens the options page, which points at the README's list
    // of what the program does not do.
    EXPECT_EQ(win_set_options_page_address(), "http://www.pobrik.example/zentrel/options/README.md#what-it-does-not-do");

    // Windows Media: its two compressors, and the processing groups.
    open("WMA big download");
    EXPECT_EQ(entries_of(1, 1), (std::vector<std::string>{"Windows Media Audio", "ACELP.net"}));
    EXPECT_TRUE(shown(4));
    EXPECT_TRUE(shown(20));
    EXPECT_FALSE(shown(19));
}

// A QuickTime compressor that takes no 8-bit sound makes an 8-bit setting 16-bit as soon as
// the size group is refreshed, and greys the 8-bit choice.
TEST_F(audio_tab_window, a_compressor_refusing_8_bit_makes_the_setting_16_bit)
{
    open("QT big progressive", [](settings_record& s) {
        s.output_format = format_quicktime;
        s.audio_encode_quicktime_codec = tb_fourcc("ima4");
        s.audio_encode_sample_depth_bits = 8;
    });
    EXPECT_EQ(current().audio_encode_sample_depth_bits, 16);
    EXPECT_FALSE(ditem_is_enabled(win_set_find_control(3, 1)));
    EXPECT_EQ(value(3, 2), 1);
}

// The rate pop-up of a QuickTime setting: a stored rate outside the list comes first with a
// separator and is selected; a stored list rate selects its entry; a rate below 1000 Hz (0
// included) is never offered and selects the first entry.
TEST_F(audio_tab_window, the_rate_list_offers_a_stored_custom_rate_first)
{
    const std::vector<std::string> standard{" 4.000", " 6.000", " 8.000", "-", "11.025", "22.050", "44.100"};
    struct row {
        int32_t stored;
        std::vector<std::string> first;
        int32_t selected;
    };
    for (const row& r : {row{32000, {"32.000", "-"}, 1}, row{22050, {}, 6}, row{0, {}, 1}, row{500, {}, 1},
                         row{44100, {}, 7}}) {
        win_set_set_custom_rate(0);
        open("QT big progressive", [](settings_record& s) { s.output_format = format_quicktime; });
        current().audio_encode_sample_rate_hz = r.stored;
        win_set_audio_refresh(2);
        std::vector<std::string> expected = r.first;
        expected.insert(expected.end(), standard.begin(), standard.end());
        EXPECT_EQ(entries_of(2, 2), expected) << r.stored;
        EXPECT_EQ(value(2, 2), r.selected) << r.stored;
    }
}

// Typing a rate in kHz, then choosing from the list with and without the typed rate pending.
TEST_F(audio_tab_window, typed_and_chosen_rates)
{
    open("QT big progressive", [](settings_record& s) { s.output_format = format_quicktime; });
    type(2, 1, "22.05");
    EXPECT_EQ(current().audio_encode_sample_rate_hz, 22050);
    EXPECT_EQ(win_set_custom_rate(), 0);  // 22,050 Hz is on the list: nothing pending
    type(2, 1, "12.5");
    EXPECT_EQ(current().audio_encode_sample_rate_hz, 12500);
    EXPECT_EQ(win_set_custom_rate(), 12500);
    ASSERT_FALSE(entries_of(2, 2).empty());
    EXPECT_EQ(entries_of(2, 2).front(), "12.500");
    EXPECT_EQ(value(2, 2), 1);

    // With the typed rate pending, the third entry is the first standard rate.
    change(2, 2, 3);
    EXPECT_EQ(current().audio_encode_sample_rate_hz, 4000);
    EXPECT_EQ(win_set_custom_rate(), 0);
    // With none pending, the first entry is.
    current().audio_encode_sample_rate_hz = 44100;
    change(2, 2, 1);
    EXPECT_EQ(current().audio_encode_sample_rate_hz, 4000);

    // A rate that does not fit 32 bits, a negative one, one below 1 Hz or no number at all is
    // refused: the setting keeps its rate and the field shows it again.
    current().audio_encode_sample_rate_hz = 11025;
    for (const char* text : {"300000000", "-8", "0.0001", "abc", "", "1e9", "22.05.1"}) {
        type(2, 1, text);
        EXPECT_EQ(current().audio_encode_sample_rate_hz, 11025) << text;
        EXPECT_EQ(field(2, 1), "11.025") << text;
    }
}

TEST(audio_tab_numbers, typed_numbers_are_read_without_the_locale)
{
    struct row {
        const char* text;
        bool ok;
        int32_t hz;
    };
    for (const row& r : {row{"22.05", true, 22050}, row{"22.050", true, 22050}, row{" 44.1 ", true, 44100},
                         row{"8", true, 8000}, row{"11.025", true, 11025}, row{"22,05", true, 22050},
                         row{"214748.3647", true, 214748364}, row{"214748.3648", false, 0},
                         row{"0.001", true, 1}, row{"0.0009", false, 0}, row{"-1", false, 0}, row{"1,2,3", false, 0},
                         row{"nan", false, 0}, row{"inf", false, 0}, row{"1e3", false, 0}}) {
        int32_t hz = -7;
        EXPECT_EQ(win_set_audio_parse_khz(r.text, &hz), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(hz, r.hz) << r.text;
        }
    }

    // Under a locale that writes a decimal comma, "22.050" is still 22.05 (strtod reads 22).
    zt::temp_dir dir;
    const std::string locales = (dir / "locales").string();
    zt::fs::create_directories(locales);
    if (zt::run("localedef -i de_DE -f UTF-8 '" + locales + "/de_DE.UTF-8' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no locale could be made";
    setenv("LOCPATH", locales.c_str(), 1);
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    EXPECT_EQ(std::strtod("22.050", nullptr), 22.0);
    double v = 0;
    EXPECT_TRUE(win_set_audio_parse_number("22.050", &v));
    EXPECT_EQ(v, 22.05);
    int32_t hz = 0;
    EXPECT_TRUE(win_set_audio_parse_khz("22.050", &hz));
    EXPECT_EQ(hz, 22050);
    std::setlocale(LC_NUMERIC, previous.c_str());
    unsetenv("LOCPATH");
}

// The rates an AVI codec's rate pop-up offers by its rate flags (1: reaches 44.1 kHz, 2: takes
// any rate typed, 3: 8 or 16 kHz only, 4: 8 kHz only, 5: refuses 8 kHz), and whether the
// pop-up stands without the typed-rate field.
TEST(audio_tab_rates, an_avi_codecs_rate_list_follows_its_flags)
{
    struct row {
        std::array<uint32_t, 5> flags;
        std::vector<int32_t> rates;
        bool without_field;
    };
    for (const row& r : {row{{0, 0, 0, 1, 0}, {8000}, true}, row{{0, 0, 1, 0, 0}, {8000, 16000}, true},
                         row{{1, 0, 0, 0, 0}, {8000, 11025, 22050, 44100}, true},
                         row{{1, 1, 0, 0, 0}, {8000, 11025, 22050, 44100}, false},
                         row{{0, 0, 0, 0, 0}, {8000, 11025, 22050}, true},
                         row{{1, 0, 0, 0, 1}, {11025, 22050, 44100}, true}}) {
        const audio_tab::rate_list list = audio_tab::avi_rate_list(r.flags.data());
        EXPECT_EQ(list.rates, r.rates) << r.flags[0] << r.flags[1] << r.flags[2] << r.flags[3] << r.flags[4];
        EXPECT_EQ(list.without_field, r.without_field);
    }
}

TEST(audio_tab_numbers, results_outside_their_field_are_refused)
{
    int32_t out = -7;
    EXPECT_TRUE(win_set_audio_kilo_to_bps(16, true, &out));
    EXPECT_EQ(out, 128000);
    EXPECT_TRUE(win_set_audio_kilo_to_bps(16, false, &out));
    EXPECT_EQ(out, 16000);
    out = -7;
    EXPECT_FALSE(win_set_audio_kilo_to_bps(300000, true, &out));  // 2.4e9 bits per second
    EXPECT_FALSE(win_set_audio_kilo_to_bps(1e300, false, &out));
    EXPECT_FALSE(win_set_audio_kilo_to_bps(-1, false, &out));
    EXPECT_EQ(out, -7);
    EXPECT_TRUE(win_set_audio_scaled(2.5, 1000, 0, 2147483647, &out));
    EXPECT_EQ(out, 2500);
    EXPECT_FALSE(win_set_audio_scaled(3e6, 1000, 0, 2147483647, &out));
    EXPECT_FALSE(win_set_audio_scaled(-0.5e10, 1, 0, 2147483647, &out));
    EXPECT_EQ(out, 2500);
}

// The data rate typed in thousands of the preferred unit; a Windows Media bit rate chosen from
// its list is stored as it is in either unit.
TEST_F(audio_tab_window, data_rates_in_the_preferred_unit)
{
    open("QT big progressive", [](settings_record& s) { s.output_format = format_quicktime; });
    for (const auto& [unit, expected] : {std::pair<uint8_t, int32_t>{1, 128000}, {2, 16000}}) {
        g_prefs.set_u8(prefs_at_rate_units, unit);
        current().audio_encode_data_rate_bits_per_second = 1;
        type(4, 5, "16");
        EXPECT_EQ(current().audio_encode_data_rate_bits_per_second, expected) << int(unit);
        // Past 32 bits, or not a whole number: refused.
        type(4, 5, "999999999");
        EXPECT_EQ(current().audio_encode_data_rate_bits_per_second, expected);
        type(4, 5, "16.5");
        EXPECT_EQ(current().audio_encode_data_rate_bits_per_second, expected);
    }
    for (uint8_t unit : {uint8_t(1), uint8_t(2)}) {
        g_prefs.set_u8(prefs_at_rate_units, unit);
        open("WMA big download", [](settings_record& s) {
            s.audio_encode_windows_media_codec = wm_tag_wma;
            s.audio_encode_sample_rate_hz = 44100;
        });
        const std::vector<std::string> rates = entries_of(4, 1);
        ASSERT_GE(rates.size(), 2u);
        const int16_t entry = int16_t(rates.size());
        change(4, 1, entry);
        EXPECT_EQ(current().audio_encode_data_rate_bits_per_second, wm_audio_bitrate_at(entry, current())) << int(unit);
    }
}

// MPEG: either layer switches stereo on; uncompressed PCM leaves the channels alone.
TEST_F(audio_tab_window, mpeg_layers_switch_stereo_on)
{
    struct row {
        int32_t entry;
        int32_t layer;
        uint8_t stereo;
    };
    for (const row& r : {row{1, 2, 1}, row{2, 3, 1}, row{3, 1, 0}}) {
        open("MPEG-1 web (NTSC)", [](settings_record& s) {
            s.tracks_audio_tracks_action = 2;
            s.option_set(2, 3, 1);
            s.audio_encode_stereo_on = 0;
        });
        change(1, 1, r.entry);
        EXPECT_EQ(current().audio_encode_mpeg_layer, r.layer) << r.entry;
        EXPECT_EQ(current().audio_encode_stereo_on, r.stereo) << r.entry;
    }
}

// QDesign presets write the filter limits too; an entry past the presets records only its
// number.
TEST_F(audio_tab_window, qdesign_presets)
{
    open("QT big progressive", [](settings_record& s) {
        s.output_format = format_quicktime;
        s.audio_encode_quicktime_codec = tb_fourcc("QDMC");
    });
    EXPECT_TRUE(shown(6));
    EXPECT_TRUE(shown(7));
    struct row {
        int32_t entry;
        int32_t high_pass;
        int32_t low_pass;
    };
    for (const row& r : {row{5, 150, 6000}, row{1, 0, -1}, row{2, 0, -1}, row{3, 0, -1}, row{4, 0, -1},
                         row{6, 100, 11025}}) {
        current().audio_process_high_pass_limit = 77;
        current().audio_process_low_pass_limit = 77;
        change(6, 4, r.entry);
        EXPECT_EQ(current().audio_process_high_pass_limit, r.high_pass) << r.entry;
        EXPECT_EQ(current().audio_process_low_pass_limit, r.low_pass) << r.entry;
        EXPECT_EQ(current().audio_encode_quicktime_qdesign_music_optimize, r.entry);
    }
    current().audio_encode_quicktime_qdesign_music_attack_sensitivity = 11;
    change(6, 4, 7);
    EXPECT_EQ(current().audio_encode_quicktime_qdesign_music_optimize, 7);
    EXPECT_EQ(current().audio_encode_quicktime_qdesign_music_attack_sensitivity, 11);
    EXPECT_EQ(current().audio_process_high_pass_limit, 100);
}

// Choosing another QuickTime compressor releases the settings kept from the last one.
TEST_F(audio_tab_window, a_new_compressor_releases_the_kept_settings)
{
    open("QT big progressive", [](settings_record& s) { s.output_format = format_quicktime; });
    tb_handle& kept = current().handles[settings_h_sound_codec];
    if (kept)
        tb_dispose_handle(kept);
    kept = tb_new_handle_clear(40);
    const std::vector<std::string> names = entries_of(1, 1);
    ASSERT_GE(names.size(), 2u);
    change(1, 1, 2);
    EXPECT_EQ(current().handles[settings_h_sound_codec], nullptr);
    EXPECT_EQ(current().audio_encode_quicktime_codec, qt_scodec_at_menu_index(2));
}

// Which groups a change refreshes: notch and reverb never the groups above them; noise removal
// every processing group below it.
TEST_F(audio_tab_window, processing_changes_refresh_the_groups_below)
{
    open("QT big progressive", [](settings_record& s) { s.output_format = format_quicktime; });
    struct row {
        int16_t item;
        int16_t k;
        int32_t value;
        std::vector<int16_t> must;
    };
    for (const row& r : {row{26, 1, 2, {26, 27, 28}}, row{27, 1, 3, {27, 28}}, row{27, 2, 50, {27, 28}},
                         row{23, 1, 2, {23, 24, 25, 26, 27, 28}}, row{24, 1, 1, {24, 25, 26, 27, 28}},
                         row{25, 1, 1, {25, 26, 27, 28}}}) {
        refreshed().clear();
        change(r.item, r.k, r.value);
        for (int16_t item : r.must)
            EXPECT_NE(std::find(refreshed().begin(), refreshed().end(), item), refreshed().end())
                << r.item << " refreshes " << item;
        for (int16_t item = 1; item < r.item; ++item)
            EXPECT_EQ(std::find(refreshed().begin(), refreshed().end(), item), refreshed().end())
                << r.item << " refreshed " << item;
    }
}

// Presets are written on refresh for types 1 to 3; type 4 (custom) keeps what is stored.
TEST_F(audio_tab_window, processing_presets_and_custom_values)
{
    open("QT big progressive", [](settings_record& s) { s.output_format = format_quicktime; });
    current().audio_process_noise_removal_threshold = 99;
    change(23, 1, 2);
    EXPECT_EQ(current().audio_process_noise_removal_type, 2);
    EXPECT_EQ(current().audio_process_noise_removal_threshold, 30);
    EXPECT_FALSE(wanted(23, 2));
    current().audio_process_noise_removal_threshold = 99;
    change(23, 1, 4);
    EXPECT_EQ(current().audio_process_noise_removal_threshold, 99);
    EXPECT_TRUE(wanted(23, 2));

    struct preset {
        int16_t item;
        int32_t kind;
        std::vector<int32_t> values;
    };
    for (const preset& p : {preset{24, 3, {20, 80, 40}}, preset{25, 1, {25, 2}}, preset{26, 4, {50, 15, 4}},
                            preset{27, 2, {65, 20}}}) {
        change(p.item, 1, p.kind);
        const settings_record& s = current();
        std::vector<int32_t> got;
        if (p.item == 24)
            got = {s.audio_process_dynamic_range_min_amplitude, s.audio_process_dynamic_range_max_amplitude,
                   s.audio_process_dynamic_range_lookahead};
        else if (p.item == 25)
            got = {s.audio_process_noise_gate_threshold, audio_tab::tenths(s.audio_process_noise_gate_min_duration)};
        else if (p.item == 26)
            got = {s.audio_process_notch_center, s.audio_process_notch_width, s.audio_process_notch_overtones};
        else
            got = {s.audio_process_reverb_decay, s.audio_process_reverb_mix};
        EXPECT_EQ(got, p.values) << p.item;
    }

    // Typed limits and notch values outside 32 bits, and slider values outside 8 bits, are
    // refused and shown again; in range they are stored in the setting's units.
    type(21, 2, "2.5");
    EXPECT_EQ(current().audio_process_low_pass_limit, 2500);
    type(21, 2, "3000000");
    EXPECT_EQ(current().audio_process_low_pass_limit, 2500);
    EXPECT_EQ(field(21, 2), "2.5");
    type(22, 2, "80.9");
    EXPECT_EQ(current().audio_process_high_pass_limit, 80);
    type(22, 2, "99999999999");
    EXPECT_EQ(current().audio_process_high_pass_limit, 80);
    change(26, 1, 5);
    type(26, 3, "120");
    EXPECT_EQ(current().audio_process_notch_center, 120);
    type(26, 3, "2147483648");
    EXPECT_EQ(current().audio_process_notch_center, 120);
    EXPECT_EQ(field(26, 3), "120");
    change(27, 1, 4);
    change(27, 2, 300);
    EXPECT_EQ(current().audio_process_reverb_decay, 65);
    change(27, 2, 12);
    EXPECT_EQ(current().audio_process_reverb_decay, 12);
}

// A sound stream's group switches the video stream of the same number with it.
TEST_F(audio_tab_window, a_sound_stream_pairs_with_its_video_stream)
{
    open("Real modem SureStream");
    for (int16_t k = 1; k <= 8; ++k) {
        const int16_t item = int16_t(9 + k);
        ASSERT_TRUE(shown(item));
        win_set_group_toggled(window_, id_of(item, 0), 1);
        EXPECT_TRUE(settings_option_is_on(settings_sel_current, 5, uint8_t(22 + k))) << k;
        win_set_group_toggled(window_, id_of(item, 0), 0);
        EXPECT_FALSE(settings_option_is_on(settings_sel_current, 5, uint8_t(22 + k))) << k;
    }
}

// The kept speech-compressor settings are read at byte 24 only from a block of 32 bytes or
// more: a shorter one (stored, or damaged) changes nothing and is never read past its end.
TEST(audio_tab_speech_settings, a_short_kept_block_is_not_read)
{
    for (int64_t size : {0, 8, 20, 24, 28, 31}) {
        std::unique_ptr<uint8_t[]> block(new uint8_t[size_t(size > 0 ? size : 1)]());
        int16_t mode = 9, stream_format = 9;
        EXPECT_FALSE(win_set_audio_read_speech_settings(block.get(), size, &mode, &stream_format)) << size;
        EXPECT_EQ(mode, 9);
        EXPECT_EQ(stream_format, 9);
    }
    // What the compressor's settings builder makes reads back as it was made.
    struct row {
        int16_t mode, stream_format;
        int16_t read_mode, read_stream_format;
    };
    for (const row& r : {row{1, 1, 1, 1}, row{1, 0, 1, 0}, row{2, 1, 2, 0}}) {
        settings_record s;
        s.audio_encode_quicktime_purevoice_mode = r.mode;
        s.audio_encode_quicktime_purevoice_stream_format = r.stream_format;
        tb_handle h = nullptr;
        ASSERT_EQ(qt_purevoice_settings(s, &h), 0);
        const int32_t size = tb_get_handle_size(h);
        std::unique_ptr<uint8_t[]> copy(new uint8_t[size_t(size)]);
        std::memcpy(copy.get(), *h, size_t(size));
        tb_dispose_handle(h);
        int16_t mode = 0, stream_format = 0;
        ASSERT_TRUE(win_set_audio_read_speech_settings(copy.get(), size, &mode, &stream_format));
        EXPECT_EQ(mode, r.read_mode);
        EXPECT_EQ(stream_format, r.read_stream_format);
    }
    // Another type at byte 24: full rate, stream format 1.
    uint8_t other[32] = {};
    std::memcpy(other + 24, "abcd", 4);
    int16_t mode = 0, stream_format = 0;
    ASSERT_TRUE(win_set_audio_read_speech_settings(other, 32, &mode, &stream_format));
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(stream_format, 1);
}

}  // namespace TEST_FILE_NAMESPACE
