/*
 * Drives the output, tracks, alternates and metadata tabs of the settings window without a person
 * at the mouse. A test applies a stock setting to the current record, adjusts options in it,
 * builds one tab from it, then reports control changes as the window would and compares both the
 * record and what the controls show. The record, the format list and the two globals below are
 * shared state, so the fixture sets them up again for each test. The back ends have to be
 * installed before the format list is built, and a tab has to be built before its fields are read.
 */
#include "pane_fixture.h"

#include "app/windows/settings/win_set_tab_alternates.h"
#include "app/windows/settings/win_set_tab_metadata.h"
#include "app/windows/settings/win_set_tab_output.h"
#include "app/windows/settings/win_set_tab_tracks.h"
#include "base/text.h"
#include "base/text_res.h"
#include "engine/aiff/aiff_backend.h"
#include "engine/asf/asf_wiring.h"
#include "engine/avi/avi_backend.h"
#include "engine/avi/avi_codecs.h"
#include "engine/export/qtx.h"
#include "engine/export/qtx_format_list.h"
#include "engine/media_out.h"
#include "engine/mpeg/mpeg_backend.h"
#include "engine/quicktime/qt_backend.h"
#include "engine/real/real_out.h"
#include "engine/still/still.h"
#include "engine/wm/wm_backend.h"
#include "mpeg/mpeg_settings_defaults.h"
#include "platform/quicktime/qt_export.h"
#include "platform/toolbox/tb_byte_order.h"
#include "settings/settings_defaults.h"
#include "settings/settings_fixup.h"
#include "settings/settings_option.h"
#include "settings/settings_stock.h"

#include <set>

namespace TEST_FILE_NAMESPACE {

using namespace pane_test;

// Raised by the host callback that SetUp puts in place and zeroed there, so a test sees no calls
// left over from an earlier one.
int g_tab_updates = 0;
// The answer real_double gives about RealMedia output. A test changes it before building the tab,
// and SetUp puts it back to true.
bool g_real_answer = true;

void count_tab_update()
{
    ++g_tab_updates;
}

bool real_double()
{
    return g_real_answer;
}

// Packs four characters with the first in the low byte, so "cvid" (63 76 69 64) becomes
// 0x64697663. The casts through uint8_t keep a character of 0x80 or above from spreading its sign
// into the higher bytes. Four bytes are read whatever the text, so a shorter code must be padded
// with spaces, as "ab  " is further down.
uint32_t le(const char* code)
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

// The output, tracks, alternates and metadata tabs built from the application's own layouts in
// a window of their own, with the output back ends and the codec lists of a real start.
class output_tabs : public pane_window {
protected:
    void SetUp() override
    {
        pane_window::SetUp();
        // A function-local static is initialised once per process, so the back ends are installed
        // by the first test that runs and shared by the later ones instead of being installed
        // again for each.
        static const bool started = [] {
            qt_backend_install();
            avi_backend_install();
            asf_backend_install();
            wm_backend_install();
            real_backend_install();
            aiff_backend_install();
            still_backend_install();
            qtx_backend_install();
            mpeg_backend_install();
            avi_init();
            return true;
        }();
        ASSERT_TRUE(started);
        // Kept outside the once-only block because TearDown empties the handlers of these tabs and
        // removes the hook, so each test needs them put back.
        win_set_tab_output_install();
        // Building the list again also drops entries an earlier test left in it, such as the
        // made-up exporters of the capacity test.
        qtx_list_build();
        win_set_output_real_available_hook(real_double);
        g_real_answer = true;
        g_tab_updates = 0;
        win_set_panes_use_layouts(0);
        // Starts from the host the base fixture attached and changes one callback, so the others
        // keep working as the base class set them.
        win_set_pane_host host = win_set_panes_host();
        host.update_tabs = count_tab_update;
        win_set_panes_attach(&host);
    }
    void TearDown() override
    {
        // The hook and the handlers belong to the process and outlive the fixture, so they are
        // taken out here. Otherwise a later test with another fixture would still get the answers
        // of this one.
        win_set_output_real_available_hook(nullptr);
        for (int16_t tab : {1, 2, 10, 11})
            win_set_tab_handlers_replace(tab, {});
        pane_window::TearDown();
    }

    // Returns a reference into the live settings, so a write through it is seen by the next build
    // or handler. Code that needs the earlier values has to take a copy.
    settings_record& current() { return settings_copy_by_selector(settings_sel_current); }
    // A fatal assertion leaves just the function it stands in, so after a failure here the calling
    // test still runs on. The same holds for choose.
    void use(const char* stock) { ASSERT_TRUE(settings_stock_apply(stock, current())) << stock; }
    // Group visibility, titles and values are derived from the record while the tab is built, so
    // tests write the record first and call this afterwards.
    void build_tab(int16_t tab)
    {
        win_set_build_tab_panes(tab);
        pump();
    }
    // Groups are numbered from 1 and gathered in ascending order, so the result can be compared
    // directly with a written list.
    std::vector<int16_t> visible_groups()
    {
        std::vector<int16_t> out;
        for (int16_t item = 1; item <= win_set_group_count(); ++item)
            if (win_set_group_at(item)->visible)
                out.push_back(item);
        return out;
    }
    // The wanted field is a bit mask in which bit n stands for control n: control 2 is tested with
    // the value 4.
    bool wanted(int16_t item, int16_t control) { return (win_set_group_at(item)->wanted >> control) & 1; }
    int32_t index(int16_t item, int16_t control) { return win_set_find_control(item, control); }
    // A control is named by one number, tab * 10000 + item * 100 + control, so control 1 of group
    // 12 on tab 2 is 21201. Item and control must stay below 100 or they would run into the next
    // part.
    void change(int16_t tab, int16_t item, int16_t control, int32_t value)
    {
        win_set_control_changed(window_, tab * 10000 + item * 100 + control, value);
    }
    // The value sent is 0 for any text, so the handler has to fetch the text from the field. That
    // is why the field is filled before the change is reported.
    void type(int16_t tab, int16_t item, int16_t control, const std::string& text)
    {
        ditem_edit_set_text(index(item, control), text.c_str());
        change(tab, item, control, 0);
    }
    // The buffer leaves room for 254 bytes and the terminator. Tests of longer texts therefore
    // compare the record and not the field.
    std::string field(int16_t item, int16_t control)
    {
        char text[255] = {};
        ditem_edit_get_text(index(item, control), text);
        return text;
    }
    // Gives the place in the menu counted from 1, with 0 for an entry that is not there. Export
    // components all share format 6, so the subtype tells them apart, and for other formats it is
    // ignored. AVI, sixth in the list, gives 6.
    int16_t position_of(int16_t format, uint32_t subtype = 0)
    {
        const win_set_format_entry* list = win_set_format_menu();
        for (int16_t i = 0; i < win_set_format_count(); ++i)
            if (list[i].format == format && (format != 6 || list[i].subtype == subtype))
                return int16_t(i + 1);
        return 0;
    }
    void choose(int16_t format, uint32_t subtype = 0)
    {
        const int16_t position = position_of(format, subtype);
        ASSERT_GT(position, 0) << format;
        // The format pop-up is control 1 of group 1 on tab 1, and its value is the menu position,
        // not the format number.
        change(1, 1, 1, position);
    }
};

TEST_F(output_tabs, the_format_list_holds_the_fixed_entries_then_the_export_components_at_most_99)
{
    const win_set_format_entry* list = win_set_format_menu();
    // Positions matter as well as contents: the separators count as entries with format 0, so the
    // twelve pairs take indexes 0 to 11 and the first export component lands at index 12.
    const std::vector<std::pair<int16_t, std::string>> fixed = {
        {1, "QuickTime"}, {2, "Real"}, {10, "Windows Media"}, {51, "MPEG-1"}, {52, "MPEG-2"}, {9, "AVI"},
        {0, "-"},         {101, "JPEG"}, {103, "PNG"},        {104, "PICT"}, {105, "QuickTime Image (QTIF)"}, {0, "-"}};
    for (size_t i = 0; i < fixed.size(); ++i) {
        EXPECT_EQ(list[i].format, fixed[i].first) << i;
        EXPECT_EQ(list[i].name, fixed[i].second) << i;
    }
    // How many exporters there are depends on the build, so the number is measured here and later
    // compared with itself, not with a constant.
    const int16_t exports = int16_t(win_set_format_count() - win_set_format_fixed);
    EXPECT_GT(exports, 0);
    EXPECT_EQ(list[12].format, 6);
    // A second scan starts the list again rather than adding the same components twice.
    qtx_list_build();
    EXPECT_EQ(win_set_format_count(), win_set_format_fixed + exports);

    // 120 more components: the list stops at 99, the entries past it stay untouched.
    for (int i = 0; i < 120; ++i)
        qt_register_component({qt_movie_export_type, 0x54300000u + uint32_t(i), tb_fourcc("test"),
                               qt_export_can_export_to_file, 0},
                              ("Test exporter " + std::to_string(i)).c_str());
    // Twelve fixed entries and 120 test exporters already exceed 99, so the limit is reached
    // whatever else is registered.
    qtx_list_build();
    // Taking the components out of the registry does not shorten the list already built: the count
    // below is still the full 99. It does keep them out of the next scan.
    qt_unregister_components();
    EXPECT_EQ(win_set_format_count(), win_set_format_capacity);
    EXPECT_EQ(list[win_set_format_capacity - 1].format, 6);
    // An entry refused for lack of room is reported by the return value, and the count stays as it
    // was.
    EXPECT_FALSE(win_set_format_add_export(1, 2, "one too many"));
    EXPECT_EQ(win_set_format_count(), win_set_format_capacity);
    // Names are cut to 36 bytes on a character boundary.
    win_set_format_count_init();
    // The count was just set back to the fixed entries, so this name goes to index 12.
    ASSERT_TRUE(win_set_format_add_export(1, 2, "Exporter \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"));
    // "Exporter " takes 9 bytes and each é takes 2, so the fourteen given make 37 bytes. A cut at
    // 36 would split the last é; thirteen of them remain, 35 bytes in all.
    EXPECT_EQ(std::string(list[12].name), "Exporter \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
}

TEST_F(output_tabs, choosing_the_format_already_set_does_nothing_except_for_an_export_component)
{
    use("QT big progressive");
    build_tab(1);
    EXPECT_EQ(ditem_get_value(index(1, 1)), 1);
    // The odd suffix and the width of 123 are markers: if the format's defaults were applied
    // again, both would be overwritten.
    settings_set_text(current().output_file_suffix_value, ".keep");
    current().video_encode_image_size_width = 123;
    choose(format_quicktime);
    EXPECT_STREQ(current().output_file_suffix_value, ".keep");
    EXPECT_EQ(current().video_encode_image_size_width, 123);

    // The DV exporter: each choice is taken again (the frame size follows the TV standard).
    choose(6, tb_fourcc("dvc!"));
    EXPECT_EQ(current().output_format, 6);
    EXPECT_EQ(settings_export_subtype(current()), tb_fourcc("dvc!"));
    EXPECT_EQ(win_set_output_format_position(), position_of(6, tb_fourcc("dvc!")));
    // Each row gives the TV standard, then the height and aspect value expected from it. Standard
    // 2 is PAL with 576 lines; 1 and 0 both lead to 480.
    for (const auto& [standard, height, aspect] :
         {std::tuple{uint8_t(2), 576, 9375}, std::tuple{uint8_t(1), 480, 11250}, std::tuple{uint8_t(0), 480, 11250}}) {
        current().video_encode_ntsc_or_pal_format = standard;
        // The width is spoiled in each round, so finding 720 afterwards proves that choosing the
        // same exporter again did its work.
        current().video_encode_image_size_width = 123;
        choose(6, tb_fourcc("dvc!"));
        EXPECT_EQ(current().video_encode_image_size_width, 720) << int(standard);
        EXPECT_EQ(current().video_encode_display_size_width, 720) << int(standard);
        EXPECT_EQ(current().video_encode_image_size_height, height) << int(standard);
        EXPECT_EQ(current().video_encode_display_size_height, height) << int(standard);
        EXPECT_EQ(current().video_encode_mpeg_mpeg1_aspect_ratio, aspect) << int(standard);
    }
    EXPECT_GT(g_tab_updates, 0);
}

TEST_F(output_tabs, avi_takes_the_default_codec_in_place_of_a_windows_media_only_one)
{
    // The replacement expected below is Cinepak, so the check makes sense just in a build whose
    // codec list has it.
    ASSERT_GE(avi_vcodec_find(le("cvid")), 0) << "the codec list of this build has Cinepak";
    for (const char* codec : {"MP42", "MP43"}) {
        use("QT big progressive");
        current().video_encode_avi_codec = le(codec);
        build_tab(1);
        choose(format_avi);
        EXPECT_EQ(current().output_format, format_avi);
        EXPECT_EQ(current().video_encode_avi_codec, le("cvid")) << codec;
        EXPECT_STREQ(current().output_file_suffix_value, ".avi");
    }
    // A codec AVI carries stays.
    for (int16_t i = 0; i < g_avi_codecs.video_count; ++i) {
        const uint32_t fourcc = g_avi_codecs.video[i].fourcc;
        if (fourcc == le("cvid") || !avi_vcodec_usable_in_avi(fourcc))
            continue;
        use("QT big progressive");
        current().video_encode_avi_codec = fourcc;
        choose(format_avi);
        EXPECT_EQ(current().video_encode_avi_codec, fourcc);
        break;
    }
}

TEST_F(output_tabs, every_refresh_of_the_suffix_puts_the_default_extension_back)
{
    for (const auto& [stock, suffix] : {std::pair{"QT big progressive", ".mov"}, std::pair{"AVI 2X CD-ROM", ".avi"},
                                        std::pair{"MPEG-1 Video CD (NTSC)", ".mpg"}}) {
        use(stock);
        // The arguments are tab, group and state: group 4 of the output tab, which holds the
        // suffix field, is switched on.
        current().option_set(1, 4, 1);
        build_tab(1);
        settings_set_text(current().output_file_suffix_value, ".typed");
        // The typed suffix was written to the record behind the tab's back. The refresh of group 4
        // replaces it there and in the field, so both are checked.
        win_set_output_refresh(4);
        EXPECT_STREQ(current().output_file_suffix_value, suffix) << stock;
        EXPECT_EQ(field(4, 1), suffix) << stock;
    }
}

// A typed suffix becomes part of the output's name: one that would place the output outside
// its folder, or that does not fit, is refused and the field shows the stored suffix again.
TEST_F(output_tabs, a_typed_suffix_that_is_no_file_name_part_or_too_long_is_refused)
{
    use("QT big progressive");
    current().option_set(1, 4, 1);
    build_tab(1);
    // One byte for the dot, 27 for the x's, two for é and one for the last x make 31, the longest
    // suffix that is accepted. The two-byte é shows that bytes are counted, not characters.
    const std::string fits31 = "." + std::string(27, 'x') + "\xC3\xA9x";  // 31 bytes
    ASSERT_EQ(fits31.size(), 31u);
    type(1, 4, 1, fits31);
    EXPECT_EQ(std::string(current().output_file_suffix_value), fits31);
    // The last two are 32 bytes long, one too many. In the one ending in é, a plain cut at 31
    // bytes would also leave half a character. Since each refusal leaves the stored suffix alone,
    // the same expected text serves the whole loop.
    for (const std::string& bad : {std::string("a/b"), std::string("."), std::string(".."), std::string("/"),
                                  std::string(32, 'x'), "." + std::string(29, 'x') + "\xC3\xA9"}) {
        type(1, 4, 1, bad);
        EXPECT_EQ(std::string(current().output_file_suffix_value), fits31) << bad;
        EXPECT_EQ(field(4, 1), fits31) << bad;
    }
    EXPECT_TRUE(win_set_output_suffix_acceptable(".mov"));
    // The length is passed because a plain literal would end at the zero byte and test just "a".
    EXPECT_FALSE(win_set_output_suffix_acceptable(std::string("a\0b", 3)));
}

TEST_F(output_tabs, server_url_and_page_label_longer_than_their_fields_are_refused_whole)
{
    use("Real 56k stream");
    for (int16_t item : {11, 14})
        current().option_set(1, uint8_t(item), 1);
    // The address field is checked to be wanted with this flag set, before anything is typed into
    // it.
    current().output_set_server_url_override_default = 1;
    build_tab(1);
    ASSERT_EQ(current().output_format, format_real);
    ASSERT_TRUE(wanted(11, 2));
    // 125 letters and a two-byte é make 127 bytes, the longest label that is stored.
    const std::string label127 = std::string(125, 'l') + "\xC3\xA9";
    type(1, 14, 1, label127);
    EXPECT_EQ(std::string(current().output_create_html_label_text), label127);
    type(1, 14, 1, std::string(126, 'l') + "\xC3\xA9");  // 128 bytes: not cut inside the é
    EXPECT_EQ(std::string(current().output_create_html_label_text), label127);

    // The URL is read whole from the field, past the 254 bytes the plain text reader takes.
    const std::string url = "rtsp://example.invalid/" + std::string(900, 'u') + "\xE2\x98\x85";
    // The address is 23 + 900 + 3 = 926 bytes long and is stored whole. The 200 bytes added next
    // make 1126, which is past the field's limit, and the earlier address stays instead of a
    // shortened one.
    type(1, 11, 2, url);
    EXPECT_EQ(std::string(current().output_set_server_url_value), url);
    type(1, 11, 2, url + std::string(200, 'v'));
    EXPECT_EQ(std::string(current().output_set_server_url_value), url);
}

TEST_F(output_tabs, real_is_offered_only_while_realmedia_output_is_available)
{
    use("QT big progressive");
    for (bool available : {false, true}) {
        g_real_answer = available;
        build_tab(1);
        char text[128] = {};
        // Real is the second entry and keeps its place and name in both rounds. Availability
        // changes whether it can be chosen, so the positions of the entries after it do not move.
        ditem_popup_get_item_text(index(1, 1), 2, text);
        EXPECT_STREQ(text, "Real");
        EXPECT_EQ(win_set_output_format_entry_enabled(2), available);
        EXPECT_TRUE(win_set_output_format_entry_enabled(1));
    }
}

TEST_F(output_tabs, mpeg_multiplexing_is_offered_only_with_both_tracks_processed_and_no_video_cd)
{
    struct row {
        const char* what;
        uint8_t format, video, audio;
        bool vcd;
        int32_t layer;
        bool offered;
    };
    // In the video and audio columns 1 means copy and 2 means process. The last two rows show
    // where MPEG-2 differs: the Video CD flag does not matter to it, while audio layer 1 rules
    // multiplexing out.
    const row rows[] = {
        {"MPEG-1, both processed", 51, 2, 2, false, 3, true},
        {"MPEG-1 Video CD", 51, 2, 2, true, 3, false},
        {"MPEG-1, video copied", 51, 1, 2, false, 3, false},
        {"MPEG-1, audio copied", 51, 2, 1, false, 3, false},
        {"MPEG-2, both processed", 52, 2, 2, false, 3, true},
        {"MPEG-2 with the Video CD flag", 52, 2, 2, true, 3, true},
        {"MPEG-2, audio layer 1", 52, 2, 2, false, 1, false},
    };
    for (const row& r : rows) {
        // Applying the stock setting again in each round keeps one row's changes out of the next.
        use("MPEG-1 web (NTSC)");
        settings_record& s = current();
        s.output_format = r.format;
        s.tracks_video_tracks_action = r.video;
        s.tracks_audio_tracks_action = r.audio;
        s.audio_encode_mpeg_layer = r.layer;
        s.option_set(1, 22, r.vcd ? 1 : 0);
        // The track groups 2 and 3 are switched on so that the actions set above decide the
        // outcome.
        s.option_set(2, 2, 1);
        s.option_set(2, 3, 1);
        build_tab(1);
        EXPECT_EQ(win_set_group_at(21)->visible != 0, r.offered) << r.what;
        // Group 21 holds one control for each format, control 1 for MPEG-1 and control 2 for
        // MPEG-2, so at most one of them is wanted and neither is when the group is not offered.
        EXPECT_EQ(wanted(21, 1), r.offered && r.format == 51) << r.what;
        EXPECT_EQ(wanted(21, 2), r.offered && r.format == 52) << r.what;
    }
}

TEST_F(output_tabs, choosing_mpeg_gives_the_encoders_frame_size_and_choosing_video_cd_its_stream)
{
    use("QT big progressive");
    // PAL is set on purpose, so that the height of 240 below shows the TV standard being changed
    // by the choice of format.
    current().video_encode_ntsc_or_pal_format = 2;
    build_tab(1);
    choose(format_mpeg1);
    EXPECT_EQ(current().output_format, format_mpeg1);
    EXPECT_EQ(current().video_encode_image_size_width, 352);
    EXPECT_EQ(current().video_encode_image_size_height, 240);  // the Video CD recipe makes it NTSC
    EXPECT_EQ(current().audio_encode_mpeg_layer, 3);
    EXPECT_STREQ(current().output_file_suffix_value, ".mpg");
    EXPECT_EQ(std::vector<int16_t>(visible_groups()), (std::vector<int16_t>{1, 4, 21, 22}));
    // Video CD switched on: its stream's rates, and no multiplexing choice (it always is).
    win_set_group_toggled(window_, 12200, 1);
    EXPECT_TRUE(current().option_is_on(1, 22));
    EXPECT_EQ(current().video_encode_data_rate_bytes_per_second, 143850);
    EXPECT_EQ(current().output_mpeg_multiplexed_value, 1);
    EXPECT_EQ(std::vector<int16_t>(visible_groups()), (std::vector<int16_t>{1, 4, 22}));
    // Switched off again, multiplexing is offered again.
    win_set_group_toggled(window_, 12200, 0);
    EXPECT_EQ(std::vector<int16_t>(visible_groups()), (std::vector<int16_t>{1, 4, 21, 22}));

    choose(format_mpeg2);
    EXPECT_EQ(current().output_format, format_mpeg2);
    EXPECT_EQ(current().video_encode_image_size_width, 720);
    // 480 and not the 576 of PAL, because the earlier choice of MPEG-1 already turned the record
    // to NTSC.
    EXPECT_EQ(current().video_encode_image_size_height, 480);
}

TEST_F(output_tabs, mpeg_defaults_by_format_tv_standard_and_video_cd)
{
    struct row {
        uint8_t format;
        uint8_t standard;
        bool vcd;
        int16_t width, height;
        int32_t video_rate;
    };
    // The video rates are in bytes per second: 143850 is 1150800 bits per second, 232000 is
    // 1856000 and 750000 is 6000000. The Video CD flag lowers the rate for MPEG-1 and has no
    // effect in the MPEG-2 row. The audio rate checked below is in bits per second.
    const row rows[] = {
        {51, 1, false, 352, 240, 232000}, {51, 2, false, 352, 288, 232000}, {51, 2, true, 352, 288, 143850},
        {51, 1, true, 352, 240, 143850},  {52, 1, false, 720, 480, 750000}, {52, 2, false, 720, 576, 750000},
        {52, 2, true, 720, 576, 750000},
    };
    for (const row& r : rows) {
        use("QT big progressive");
        settings_record& s = current();
        s.video_encode_ntsc_or_pal_format = r.standard;
        // Values that no row expects, so each check below proves that the defaults were really
        // written.
        s.video_encode_image_size_width = 200;
        s.audio_encode_sample_rate_hz = 22050;
        s.audio_encode_data_rate_bits_per_second = 100000;
        s.option_set(1, 22, r.vcd ? 1 : 0);
        // Called directly, the defaults follow the TV standard in the record, so PAL gives 288
        // lines here. Choosing MPEG-1 on the tab gives 240 because the record is turned to NTSC on
        // that path.
        mpeg_settings_defaults(s, r.format);
        const std::string what = std::to_string(r.format) + (r.standard == 2 ? " PAL" : " NTSC") + (r.vcd ? " VCD" : "");
        EXPECT_EQ(s.video_encode_image_size_width, r.width) << what;
        EXPECT_EQ(s.video_encode_image_size_height, r.height) << what;
        EXPECT_EQ(s.video_encode_data_rate_bytes_per_second, r.video_rate) << what;
        EXPECT_EQ(s.audio_encode_mpeg_layer, 3) << what;
        EXPECT_EQ(s.audio_encode_sample_rate_hz, 44100) << what;
        EXPECT_EQ(s.audio_encode_data_rate_bits_per_second, 224000) << what;
    }
    // Other formats are left alone.
    use("AVI 2X CD-ROM");
    // A copy and not a reference, since the call below works on the live record and would
    // otherwise be compared with itself.
    const settings_record before = current();
    mpeg_settings_defaults(current(), format_avi);
    EXPECT_EQ(current().video_encode_image_size_width, before.video_encode_image_size_width);
    EXPECT_EQ(current().audio_encode_sample_rate_hz, before.audio_encode_sample_rate_hz);
}

TEST_F(output_tabs, the_output_groups_follow_the_format)
{
    const std::vector<std::pair<const char*, std::vector<int16_t>>> rows = {
        {"QT big progressive", {1, 4, 6, 7, 14, 15, 19, 20}},
        {"AVI 2X CD-ROM", {1, 4, 16}},
        {"WMV 56k streaming", {1, 14, 18}},
        {"MPEG-1 Video CD (NTSC)", {1, 4, 22}},
        {"Real 56k stream", {1, 2, 3, 4, 8, 9, 10, 11, 14}},
        {"WAV Redbook (44-16-stereo)", {1, 4}},
        {"JPEG (high quality)", {1, 4}},
    };
    for (const auto& [stock, groups] : rows) {
        use(stock);
        build_tab(1);
        EXPECT_EQ(visible_groups(), groups) << stock << " (format " << int(current().output_format) << ")";
        EXPECT_EQ(ditem_get_value(index(1, 1)), win_set_output_format_position()) << stock;
        // Without this the comparison above would also pass if the pop-up and the position were
        // both 0, that is, if the format were not found in the list.
        EXPECT_GT(win_set_output_format_position(), 0) << stock;
    }
}

TEST_F(output_tabs, tracks_by_format)
{
    struct row {
        const char* stock;
        bool flatten_only;
        std::vector<int16_t> groups;
    };
    // With flatten-only set, group 1 stands alone for QuickTime. An MPEG-1 setting loses all its
    // track groups once Video CD is on, and keeps groups 2 and 3 when it is off.
    const row rows[] = {
        {"AVI 2X CD-ROM", false, {12, 14}},
        {"QT big progressive", true, {1}},
        {"QT big progressive", false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"MPEG-1 Video CD (NTSC)", false, {}},
        {"MPEG-1 web (NTSC)", false, {2, 3}},
        {"WMV 56k streaming", false, {2}},
        {"JPEG (high quality)", false, {1}},
    };
    for (const row& r : rows) {
        use(r.stock);
        // The flag is set for both MPEG-1 rows, so their result does not depend on what the stock
        // settings hold.
        if (std::string(r.stock) == "MPEG-1 Video CD (NTSC)")
            current().option_set(1, 22, 1);
        if (std::string(r.stock) == "MPEG-1 web (NTSC)")
            current().option_set(1, 22, 0);
        current().option_set(2, 1, r.flatten_only ? 1 : 0);
        build_tab(2);
        EXPECT_EQ(visible_groups(), r.groups) << r.stock << " (format " << int(current().output_format) << ")";
    }
    // ASF: the flatten-only group alone.
    use("WMV 56k streaming");
    current().output_format = format_asf;
    build_tab(2);
    EXPECT_EQ(visible_groups(), std::vector<int16_t>{1});

    // AVI lists process before copy; both AVI groups and the video group edit one action.
    use("AVI 2X CD-ROM");
    for (int16_t item : {2, 12, 14})
        current().option_set(2, uint8_t(item), 1);
    // Action 1 is copy and 2 is process. The AVI groups list them the other way round, so control
    // 2 is the one that is on here.
    current().tracks_video_tracks_action = 1;
    build_tab(2);
    EXPECT_EQ(ditem_get(index(12, 1))->title, "Process");
    EXPECT_EQ(ditem_get(index(12, 2))->title, "Copy");
    EXPECT_EQ(ditem_get_value(index(12, 1)), 0);
    EXPECT_EQ(ditem_get_value(index(12, 2)), 1);
    // Control 1 of an AVI group is "Process", so switching it on stores 2. The action is not the
    // control's number.
    change(2, 12, 1, 1);
    EXPECT_EQ(current().tracks_video_tracks_action, 2);
    EXPECT_EQ(ditem_get_value(index(12, 1)), 1);
    // Written straight into the record, since choosing the format on the tab would apply its
    // defaults as well.
    current().output_format = format_quicktime;
    current().option_set(2, 1, 0);
    build_tab(2);
    EXPECT_EQ(ditem_get(index(2, 1))->title, "Copy");
    // The action chosen in the AVI group shows here in control 2, because group 2 lists copy first
    // and process second.
    EXPECT_EQ(ditem_get_value(index(2, 2)), 1);
    // Group 14 belongs to AVI and is not shown now, but its handler still answers: its control 2
    // is "Copy", so 1 is stored.
    change(2, 14, 2, 1);
    EXPECT_EQ(current().tracks_audio_tracks_action, 1);
    EXPECT_GT(g_tab_updates, 0);
}

TEST_F(output_tabs, an_other_tracks_type_stores_four_one_byte_characters)
{
    use("QT big progressive");
    current().option_set(2, 1, 0);
    current().option_set(2, 10, 1);
    current().tracks_other_tracks_1_type = le("none");
    build_tab(2);
    EXPECT_EQ(field(10, 4), "none");
    // Each row gives the typed text, the code expected in the record and the text expected in the
    // field. The order matters: the two refused rows expect "tmcd", which the row before them
    // stored. "ab" is filled up with spaces to four characters.
    const std::vector<std::tuple<std::string, const char*, std::string>> rows = {
        {"abcdef", "abcd", "abcd"},
        {"ab", "ab  ", "ab"},
        {"tmcd", "tmcd", "tmcd"},
        {"\xC3\xA9tre", "tmcd", "tmcd"},    // é in the first four: refused
        {"abc\xE2\x98\x85", "tmcd", "tmcd"},  // ★ across the fourth byte: refused
        {"wxyz\xC3\xA9", "wxyz", "wxyz"},   // past the first four it does not matter
    };
    for (const auto& [typed, stored, shown] : rows) {
        type(2, 10, 4, typed);
        EXPECT_EQ(current().tracks_other_tracks_1_type, le(stored)) << typed;
        // A long text is replaced by the four stored characters; a short one stays as typed.
        if (typed.size() > 4 || std::string(stored) == "tmcd") {
            EXPECT_EQ(field(10, 4), shown) << typed;
        }
    }
    // The explicit length carries the zero byte into the string; a type holding one is refused.
    uint32_t code = 0;
    EXPECT_FALSE(win_set_tracks_type_from_text(std::string("a\0bc", 4), &code));
}

TEST_F(output_tabs, processor_speed_menu_and_quality)
{
    use("QT big progressive");
    for (int16_t item = 1; item <= 8; ++item)
        current().option_set(10, uint8_t(item), 1);
    // Group 8 is the fallback switch, and turning it on hides the custom path group, so it is
    // taken back after the loop.
    current().option_set(10, 8, 0);
    current().output_quicktime_alternate_processor_speed = 250;
    current().output_quicktime_alternate_quality_value = 4;
    build_tab(10);
    // Reads the pop-up from entry 1 until an entry is missing or empty, so a menu that is too long
    // fails the comparison as surely as one that is too short.
    auto entries = [&] {
        std::vector<std::string> out;
        for (int n = 1;; ++n) {
            char text[128] = {};
            if (ditem_popup_get_item_text(index(5, 2), n, text) != 0 || !text[0])
                break;
            out.push_back(text);
        }
        return out;
    };
    const std::vector<std::string> named = {"100: slow", "200: moderate", "300: fast", "400: faster", "500: fastest"};
    // 250 is not one of the named speeds, so it is put on top with a separator below it, which
    // moves each named speed down by two.
    std::vector<std::string> with_250 = {"250", "-"};
    with_250.insert(with_250.end(), named.begin(), named.end());
    EXPECT_EQ(field(5, 1), "250");
    EXPECT_EQ(entries(), with_250);
    EXPECT_EQ(ditem_get_value(index(5, 2)), 1);

    // With the two extra entries, "300: fast" is the fifth. Once it is chosen the menu is built
    // again without them, and the same speed is then the third.
    change(10, 5, 2, 5);  // "300: fast"
    EXPECT_EQ(field(5, 1), "300");
    EXPECT_EQ(current().output_quicktime_alternate_processor_speed, 300);
    EXPECT_EQ(entries(), named);
    EXPECT_EQ(ditem_get_value(index(5, 2)), 3);

    // Outside 0 to 32767 (no wrapped number) or no number at all: refused, the stored speed shown.
    for (const char* typed : {"70000", "-5", "40000", "12abc", ""}) {
        type(10, 5, 1, typed);
        EXPECT_EQ(current().output_quicktime_alternate_processor_speed, 300) << typed;
        EXPECT_EQ(field(5, 1), "300") << typed;
    }
    type(10, 5, 1, "32767");
    EXPECT_EQ(current().output_quicktime_alternate_processor_speed, 32767);

    // The quality menu runs downwards, entry = 11 - value: the stored 4 is entry 7, entry 1 stores
    // 10 and entry 10 stores 1.
    EXPECT_EQ(ditem_get_value(index(4, 1)), 7);
    change(10, 4, 1, 1);
    EXPECT_EQ(current().output_quicktime_alternate_quality_value, 10);
    change(10, 4, 1, 10);
    EXPECT_EQ(current().output_quicktime_alternate_quality_value, 1);
    // The stored number is not the menu position: entry 3 of the language menu stores 2, and entry
    // 2 of the version menu below stores 4.
    change(10, 2, 1, 3);
    EXPECT_EQ(current().output_quicktime_alternate_language_name, 2);
    change(10, 6, 1, 2);
    EXPECT_EQ(current().output_quicktime_alternate_version_number, 4);
}

TEST_F(output_tabs, fallback_hides_the_custom_path)
{
    use("QT big progressive");
    for (int16_t item = 1; item <= 8; ++item)
        current().option_set(10, uint8_t(item), 1);
    current().option_set(1, 15, 0);
    current().option_set(10, 8, 0);
    build_tab(10);
    EXPECT_TRUE(win_set_group_at(7)->visible);
    EXPECT_EQ(ditem_get(index(7, 1))->title, text_res_get(1516));
    current().option_set(10, 8, 1);
    build_tab(10);
    EXPECT_FALSE(win_set_group_at(7)->visible);
    EXPECT_EQ(visible_groups(), (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 8}));
}

TEST_F(output_tabs, metadata_offered_by_format_and_free_entries_once_they_hold_a_type_and_value)
{
    const std::vector<std::pair<const char*, std::vector<int16_t>>> rows = {
        {"WMV 56k streaming", {1, 2, 3}},
        {"Real 56k stream", {1, 2, 3}},
        {"AVI 2X CD-ROM", {}},
        {"QT big progressive", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const auto& [stock, groups] : rows) {
        use(stock);
        // A free entry is offered once it has a type and a value, so leftovers of a stock setting
        // would add groups to the expected lists.
        for (auto& e : current().metadata_other)
            e = settings_metadata_entry{};
        build_tab(11);
        EXPECT_EQ(visible_groups(), groups) << stock;
    }
    // Entry 8 with a type and a value; entry 9 with a value only.
    settings_set_text(current().metadata_other[7].type, "host");
    settings_set_text(current().metadata_other[7].value, "example");
    settings_set_text(current().metadata_other[8].value, "no type");
    build_tab(11);
    EXPECT_EQ(visible_groups(), (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13}));
    // A batch item's own setting offers them all whatever its format.
    use("AVI 2X CD-ROM");
    // The same AVI setting offered no groups as the current one, so the ten expected below come
    // from its being a batch item's.
    settings_copy_by_selector(settings_sel_item) = current();
    attach(2);
    build_tab(11);
    EXPECT_EQ(visible_groups(), (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(output_tabs, metadata_texts_and_kinds_are_stored_whole_or_refused)
{
    use("QT big progressive");
    for (int16_t item = 1; item <= 10; ++item)
        current().option_set(11, uint8_t(item), 1);
    // Put into the record before the build, since it is the build that replaces a kind it does not
    // know.
    settings_set_text(current().metadata_other[0].type, "no such kind");
    build_tab(11);
    // An unknown kind is shown and kept as the first one.
    EXPECT_STREQ(current().metadata_other[0].type, "artist");
    EXPECT_EQ(ditem_get_value(index(6, 1)), 1);

    type(11, 1, 1, "\xC3\x89t\xC3\xA9 \xE2\x98\x85");
    EXPECT_STREQ(current().metadata_title_value, "\xC3\x89t\xC3\xA9 \xE2\x98\x85");
    // 124 letters and the three bytes of the star make 127, the most the author field stores. One
    // letter more is refused whole instead of being cut inside the star.
    const std::string author127 = std::string(124, 'a') + "\xE2\x98\x85";
    type(11, 2, 1, author127);
    EXPECT_EQ(std::string(current().metadata_author_value), author127);
    type(11, 2, 1, std::string(125, 'a') + "\xE2\x98\x85");  // 128 bytes
    EXPECT_EQ(std::string(current().metadata_author_value), author127);
    // After the refusal the field shows the stored author again. At 127 bytes it is well below the
    // 254 that field can return, so it is compared in full.
    EXPECT_EQ(field(2, 1), author127.substr(0, 254));

    // Control 1 picks the kind by menu position and the record keeps its name: entry 8 is stored
    // as "host".
    change(11, 6, 1, 8);
    EXPECT_STREQ(current().metadata_other[0].type, "host");
    type(11, 6, 2, "value");
    EXPECT_STREQ(current().metadata_other[0].value, "value");
    // A position outside the menu has no name to store, so the kind chosen before stays.
    change(11, 6, 1, 21);  // not a kind of the menu
    EXPECT_STREQ(current().metadata_other[0].type, "host");
}

}  // namespace TEST_FILE_NAMESPACE
