// Output format 6: the export component list, the setting carried into a component's settings
// and back, which options a component takes, and the MP3 settings.
#include "engine/export/qtx.h"
#include "engine/media_out.h"
#include "platform/quicktime/qt_export.h"
#include "platform/toolbox/tb_byte_order.h"
#include "settings/settings_defaults.h"
#include "settings/settings_fixup.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"
#include "settings/settings_stock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// Taking the text as an array of five chars lets only a four-character literal with its end byte
// compile, so a code of the wrong length such as "WAV" stops the build instead of failing in a
// test.
constexpr uint32_t fourcc(const char (&c)[5]) { return tb_fourcc(c); }

// The installed hook reads this variable at each call, so a test can switch between QuickTime 6
// (0x0600) and QuickTime 3 (0x0300) halfway through without installing the hook again.
int32_t g_version = 0x0600;

// Each test starts from default current and process records and a reported version of 0x0600. The
// component list isn't built here: a test registers what it needs, calls qtx_list_build, picks a
// component with use(), and only then checks options or opens the exporter. A component registered
// later isn't in the list until it is built again.
class qtx_test : public testing::Test {
protected:
    void SetUp() override
    {
        // A failing ASSERT leaves a test at once, possibly while the version is still 0x0300, so
        // the value is put back here and not left to the tests' own resets.
        g_version = 0x0600;
        qtx_set_version_hook([] { return g_version; });
        set_curr_deflt(g_settings_current);
        set_curr_deflt(g_settings_process);
    }
    void TearDown() override
    {
        qtx_close();
        qt_unregister_components();
        qtx_set_version_hook(nullptr);
        // Both global records outlive the test. A container left in either is released here and
        // its field cleared, so the next test can't find a pointer to a container that is gone.
        for (settings_record* r : {&g_settings_current, &g_settings_process}) {
            qt_dispose_atom_container(r->handles[settings_h_export]);
            r->handles[settings_h_export] = nullptr;
        }
    }
    // Makes the current record an export setting for this component and then copies it whole over
    // the process record. Values a test wants in the process record must therefore be set after
    // this call, or the copy wipes them out.
    static void use(const char (&subtype)[5], const char (&maker)[5])
    {
        g_settings_current.output_format = format_qt_export;
        settings_set_export_component(g_settings_current, fourcc(subtype), fourcc(maker));
        g_settings_process = g_settings_current;
    }
    // Gives the names in list order, so a comparison checks the order and the count as well as the
    // texts.
    static std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < g_qtx.count; ++i)
            out.push_back(g_qtx.list[i].name);
        return out;
    }
};

// The installed exporters, in the registry's order, with the MPEG pair merged.
TEST_F(qtx_test, the_list_holds_the_installed_exporters_and_merges_the_mpeg_pair)
{
    ASSERT_EQ(qtx_list_build(), 0);
    // These seven are there with nothing registered by the test, and later checks count from them:
    // their entries are 0 to 6. The two escaped bytes are the micro sign in UTF-8.
    EXPECT_EQ(names(), (std::vector<std::string>{"AIFF", "Wave", "\xC2\xB5Law", "MP3", "DV Stream", "BMP", "PNG"}));

    // Both MPEG registrations share type, subtype and maker and differ in name and flags, which is
    // what makes them a pair to merge.
    const qt_component_description mpeg{qt_movie_export_type, fourcc("MPEG"), fourcc("MPRt"), 16 | 0x8000, 0};
    qt_register_component(mpeg, "HEURIS MPEG");
    qt_register_component({qt_movie_export_type, fourcc("MPEG"), fourcc("MPRt"), 16, 0}, "HEURIS MPEG PRO");
    ASSERT_EQ(qtx_list_build(), 0);
    // Seven installed exporters and one merged entry make 8; without the merge the count would be
    // 9.
    ASSERT_EQ(g_qtx.count, 8);
    EXPECT_STREQ(g_qtx.list[7].name, "HEURIS MPEG PRO");
    EXPECT_EQ(g_qtx.list[7].flags, 16u);  // the later one's flags

    // The same pair in the opposite order. The "PRO" name must win again although it now comes
    // first, so the name doesn't depend on which one was registered last. Unregistering removes
    // the test's components and leaves the seven installed ones.
    qt_unregister_components();
    qt_register_component({qt_movie_export_type, fourcc("MPEG"), fourcc("MPRt"), 16, 0}, "HEURIS MPEG PRO");
    qt_register_component(mpeg, "HEURIS MPEG");
    ASSERT_EQ(qtx_list_build(), 0);
    ASSERT_EQ(g_qtx.count, 8);
    EXPECT_STREQ(g_qtx.list[7].name, "HEURIS MPEG PRO");

    // Refused kinds, DV under QuickTime 3, and the list's bound of 30.
    qt_unregister_components();
    // Of these five only the 'MooV' exporter by 'hint' reaches the list. The 'MooV' by 'appl' is
    // refused, so the subtype alone doesn't decide, and the last one is refused with its flags at
    // 0 where the others have 16.
    qt_register_component({qt_movie_export_type, fourcc("PICT"), fourcc("appl"), 16, 0}, "PICT");
    qt_register_component({qt_movie_export_type, fourcc("MooV"), fourcc("appl"), 16, 0}, "Movie");
    qt_register_component({qt_movie_export_type, fourcc("MooV"), fourcc("hint"), 16, 0}, "Hinted Movie");
    qt_register_component({qt_movie_export_type, fourcc("TEXT"), fourcc("text"), 16, 0}, "Text");
    qt_register_component({qt_movie_export_type, fourcc("NoFl"), fourcc("appl"), 0, 0}, "Not to files");
    g_version = 0x0300;
    ASSERT_EQ(qtx_list_build(), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"AIFF", "Wave", "\xC2\xB5Law", "MP3", "BMP", "PNG", "Hinted Movie"}));
    g_version = 0x0600;
    // The makers run from 1 to 40 so that no two components count as the same one. With the seven
    // installed exporters and "Hinted Movie" already taking 8 places, 22 of the 40 fit before the
    // list is full at 30.
    for (int i = 0; i < 40; ++i)
        qt_register_component({qt_movie_export_type, fourcc("Test"), uint32_t(i + 1), 16, 0},
                              "A test exporter with a name far longer than thirty-one");
    ASSERT_EQ(qtx_list_build(), 0);
    EXPECT_EQ(g_qtx.count, qtx_max_components);
    // Entry 29 is the last place and holds one of the long names, cut to 31 characters.
    EXPECT_EQ(std::strlen(g_qtx.list[29].name), 31u);
}

// For each row the setting's subtype and maker lead to a list entry, and the check fills in that
// entry's index and file extension. The two components registered here follow the installed seven,
// so they get entries 7 and 8.
TEST_F(qtx_test, extensions_and_the_entry_a_setting_names)
{
    ASSERT_EQ(qtx_list_build(), 0);
    qt_register_component({qt_movie_export_type, fourcc("snd "), fourcc("test"), 16, 0}, "Sound test");
    qt_register_component({qt_movie_export_type, fourcc("BMPf"), fourcc("othr"), 16, 0}, "Other BMP");
    // The list built before the two registrations doesn't know them, so it is built a second time.
    ASSERT_EQ(qtx_list_build(), 0);
    struct row {
        const char* subtype;
        const char* maker;
        const char* extension;
        int16_t entry;
    };
    // Maker 0 matches any maker: 'BMPf' exists at entry 5 by 'appl' and at entry 8 by 'othr', and
    // the lower entry is chosen. For 'snd ' the entry is still set to 7 although the check fails.
    const row rows[] = {
        {"Mp3 ", "soun", ".mp3", 3}, {"WAVE", "soun", ".wav", 1}, {"ULAW", "soun", ".au", 2},
        {"dvc!", "appl", ".dv", 4},  {"snd ", "test", "", 7},      // a failed request: no extension
        {"BMPf", "\0\0\0\0", ".bmp", 5},                         // maker 0: the first with the subtype
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.subtype);
        g_settings_current.output_format = format_qt_export;
        // The row holds plain pointers, which fourcc() can't take, so four bytes are read
        // directly. That also lets a maker of four zero bytes become 0.
        settings_set_export_component(g_settings_current, get_be32(reinterpret_cast<const uint8_t*>(r.subtype)),
                                      get_be32(reinterpret_cast<const uint8_t*>(r.maker)));
        // The test component answers no request: its settings cannot be had either.
        EXPECT_EQ(qt_export_check_options(), r.extension[0] ? 0 : -1);
        EXPECT_STREQ(g_qtx.extension, r.extension);
        EXPECT_EQ(g_qtx.current, r.entry);
    }
    // A component that is not installed is reported by its listed name.
    use("FLC ", "appl");
    qt_component_instance instance = nullptr;
    // The two ways of opening answer the same absent component differently: -1 when going through
    // a setting, -999 when given the codes directly. A caller can't test for one value in both
    // cases.
    EXPECT_EQ(qtx_open_for_setting(g_settings_current, &instance), -1);
    EXPECT_EQ(qtx_open_cd(fourcc("FLC "), fourcc("appl"), &instance, false), -999);
}

// What each installed exporter takes, as the settings window and the summary see it.
TEST_F(qtx_test, options_follow_the_atoms_of_each_exporter)
{
    ASSERT_EQ(qtx_list_build(), 0);
    // The codes are arrays of five chars and not pointers because use() takes its arguments by
    // reference to such an array.
    struct row {
        const char subtype[5];
        const char maker[5];
        bool audio, video, compressor, sample_size, depth, still, procedural;
    };
    const row rows[] = {
        {"AIFF", "soun", true, false, true, true, false, false, true},
        {"WAVE", "soun", true, false, false, true, false, false, true},  // 'ssct' does not count for WAVE
        {"ULAW", "soun", true, false, false, true, false, false, true},
        {"Mp3 ", "soun", true, false, false, false, false, false, true},
        {"dvc!", "appl", true, true, false, false, false, false, true},
        {"BMPf", "appl", false, true, false, false, true, true, true},
        {"PNGf", "appl", false, true, false, false, false, true, true},
    };
    // Each pass runs use() and then the check, which fills the option flags, the still flag and
    // the process record's procedural flag anew for that exporter. Only the last of these is
    // stored in a setting.
    for (const row& r : rows) {
        SCOPED_TRACE(r.subtype);
        use(r.subtype, r.maker);
        ASSERT_EQ(qt_export_check_options(), 0);
        const qtx_options& o = g_qtx.options;
        EXPECT_EQ(o.audio, r.audio);
        EXPECT_EQ(o.video, r.video);
        EXPECT_EQ(o.sound_compressor, r.compressor);
        EXPECT_EQ(o.sample_size, r.sample_size);
        EXPECT_EQ(o.depth, r.depth);
        EXPECT_FALSE(o.spatial_quality);  // BMP's 'sptl' gives only the depth
        // Only the two picture exporters are stills, and neither has sound. That sound closes for
        // a still which does report sound is shown with hand-set flags in
        // option_availability_table.
        EXPECT_EQ(g_media_out.format_still, r.still);
        EXPECT_EQ(g_settings_process.output_quicktime_export_procedural, r.procedural);
        // Every option called available for sound changes the file's settings when changed.
        EXPECT_EQ(media_option_available(8, 2), r.audio && !r.still);
    }
}

// A table of the availability rules with hand-set flags.
TEST_F(qtx_test, option_availability_table)
{
    ASSERT_EQ(qtx_list_build(), 0);
    use("AIFF", "soun");
    // Writes the flags directly in place of qt_export_check_options, so combinations no installed
    // exporter has can be tried. It must come after use(), which still supplies the format and
    // component.
    auto set = [](qtx_options o, bool procedural, bool still) {
        g_qtx.options = o;
        g_settings_current.output_quicktime_export_procedural = procedural;
        g_media_out.format_still = still;
    };
    // The empty braces clear the other flags, so a result can come only from the ones named next.
    qtx_options width_only{};
    width_only.video = width_only.width = true;
    set(width_only, false, false);
    EXPECT_TRUE(media_option_available(3, 3));   // display size by the width atom
    EXPECT_FALSE(media_option_available(3, 2));  // no crop without procedures
    EXPECT_FALSE(media_category_available(4));

    use("dvc!", "appl");
    qtx_options dv{};
    dv.video = dv.audio = dv.dv_video_format = dv.dv_locked = true;
    set(dv, true, false);
    // The reverse of the case above: no width atom closes the display size (3, 3), while the
    // procedural flag opens the crop (3, 2).
    EXPECT_FALSE(media_option_available(3, 3));
    EXPECT_TRUE(media_option_available(3, 2));
    EXPECT_TRUE(media_option_available(3, 1));
    EXPECT_TRUE(media_option_available(8, 18));
    EXPECT_TRUE(media_category_available(9));

    use("BMPf", "appl");
    qtx_options image{};
    image.video = image.audio = image.sample_rate = true;
    set(image, true, true);
    // The sound flags are on, yet the still flag closes categories 8 and 9. A later reader must
    // not take o.audio alone as meaning that sound can be set.
    EXPECT_FALSE(media_category_available(8));
    EXPECT_FALSE(media_category_available(9));
    EXPECT_TRUE(media_option_available(3, 11));

    use("Mp3 ", "soun");
    qtx_options mp3{};
    mp3.audio = mp3.sample_rate = mp3.channels = mp3.audio_data_rate = true;
    set(mp3, false, false);
    // Items 20 to 27 are tried under the MP3 component with procedures off, so they don't depend
    // on the procedural flag.
    for (int16_t item = 20; item <= 27; ++item)
        EXPECT_TRUE(media_option_available(8, item)) << item;
    EXPECT_TRUE(media_option_available(8, 9));
    EXPECT_FALSE(media_category_available(3));
    EXPECT_FALSE(media_category_available(5));

    set({}, false, false);
    // With no flag set, categories 1 and 12 stay open and the six listed below stay closed.
    EXPECT_TRUE(media_category_available(1));
    EXPECT_TRUE(media_category_available(12));
    for (uint8_t tab : {2, 6, 7, 10, 11, 13})
        EXPECT_FALSE(media_category_available(tab)) << int(tab);
    qtx_options all{};
    // Filling the struct with bytes of 1 turns on its bool flags without naming them, including
    // flags added later. The three options that follow stay closed even so.
    std::memset(&all, 1, sizeof all);
    set(all, true, false);
    EXPECT_FALSE(media_option_available(5, 5));
    EXPECT_FALSE(media_option_available(8, 6));
    EXPECT_FALSE(media_option_available(3, 5));
}

// The setting written into atoms and read back; video atoms follow the byte order rule.
TEST_F(qtx_test, setting_to_atoms_and_back)
{
    ASSERT_EQ(qtx_list_build(), 0);
    qt_atom_container c = nullptr;
    ASSERT_EQ(qt_new_atom_container(&c), 0);
    qt_atom video = 0, sound = 0;
    ASSERT_EQ(qt_insert_child(c, 0, fourcc("vide"), 1, 0, 0, nullptr, &video), 0);
    // The size belongs to the rule: an atom whose size differs from the expected one ends the
    // mapping with -1, as the 3-byte 'sscc' shows further down.
    const std::pair<uint32_t, int32_t> video_atoms[] = {{fourcc("wdth"), 2},  {fourcc("hegt"), 2},
                                                        {fourcc("sptl"), 14}, {fourcc("tprl"), 12},
                                                        {fourcc("drat"), 16}, {fourcc("dvcv"), 1}};
    for (const auto& [type, size] : video_atoms)
        ASSERT_EQ(qt_insert_child(c, video, type, 1, 0, size, nullptr, nullptr), 0);
    ASSERT_EQ(qt_insert_child(c, 0, fourcc("soun"), 1, 0, 0, nullptr, &sound), 0);
    ASSERT_EQ(qt_insert_child(c, sound, fourcc("ssrt"), 1, 0, 4, nullptr, nullptr), 0);
    ASSERT_EQ(qt_insert_child(c, sound, fourcc("sscc"), 1, 0, 2, nullptr, nullptr), 0);
    ASSERT_EQ(qt_insert_child(c, sound, fourcc("ssct"), 1, 0, 4, nullptr, nullptr), 0);

    settings_record& s = g_settings_current;
    s.video_encode_image_size_width = 320;
    s.video_encode_image_size_height = 240;
    s.video_encode_frame_rate_value = 0;  // no division by a rate of 0
    s.video_encode_quicktime_temporal_quality_value = 600;
    s.video_encode_keyframes_frequency = 12;
    s.video_encode_ntsc_or_pal_format = 2;
    s.audio_encode_sample_rate_hz = 22050;
    s.audio_encode_stereo_on = 1;
    s.audio_encode_quicktime_codec = fourcc("NONE");
    ASSERT_EQ(qtx_setting_to_atoms(0, s, c, 0), 0);
    auto data = [&](const char (&type)[5], qt_atom parent) {
        int32_t size = 0;
        uint8_t* d = nullptr;
        EXPECT_EQ(qt_get_atom_data(c, qt_find_child_by_index(c, parent, fourcc(type), 1, nullptr), &size, &d), 0);
        return d;
    };
    EXPECT_EQ(get_be16(data("wdth", video)), 320);
    EXPECT_EQ(get_be32(data("tprl", video)), 600u);
    EXPECT_EQ(get_be32(data("drat", video) + 4), 0u);
    // The atom and the setting number the formats differently: the setting's 2 is PAL and becomes
    // 0 in 'dvcv'.
    EXPECT_EQ(data("dvcv", video)[0], 0);
    // The rate is stored as 16.16 fixed point, so 22050 Hz stands in the upper 16 bits and the
    // lower 16 are 0.
    EXPECT_EQ(get_be32(data("ssrt", sound)), 22050u << 16);
    // The codec code isn't passed through as it is: 'NONE' in the setting is written as 'sowt',
    // the code for little-endian samples.
    EXPECT_EQ(get_be32(data("ssct", sound)), fourcc("sowt"));

    // QuickTime 3: video atoms in this machine's order, sound atoms big-endian still.
    g_version = 0x0300;
    ASSERT_EQ(qtx_setting_to_atoms(0, s, c, 0), 0);
    EXPECT_EQ(get_le32(data("tprl", video)), 600u);
    EXPECT_EQ(get_be32(data("ssrt", sound)), 22050u << 16);
    g_version = 0x0600;

    settings_record back;
    set_curr_deflt(back);
    // The container still holds video atoms in the QuickTime 3 order. They are written again under
    // 0x0600 so that writing and reading follow the same byte order.
    ASSERT_EQ(qtx_setting_to_atoms(0, s, c, 0), 0);
    ASSERT_EQ(qtx_atoms_to_setting(0, back, c, 0), 0);
    EXPECT_EQ(back.video_encode_image_size_width, 320);
    EXPECT_EQ(back.video_encode_image_size_height, 240);
    EXPECT_EQ(back.video_encode_keyframes_frequency, 12);
    EXPECT_EQ(back.video_encode_ntsc_or_pal_format, 2);
    EXPECT_EQ(back.audio_encode_sample_rate_hz, 22050);
    EXPECT_EQ(back.audio_encode_stereo_on, 1);

    // An atom of another size ends the mapping; so does a damaged container.
    ASSERT_EQ(qt_set_atom_data(c, qt_find_child_by_index(c, sound, fourcc("sscc"), 1, nullptr), 3, "abc"), 0);
    EXPECT_EQ(qtx_atoms_to_setting(0, back, c, 0), -1);
    // The number at byte 12 is the root's size. At 9999 it claims more than the block holds, so
    // the call answers -1.
    put_be32(reinterpret_cast<uint8_t*>(*c) + 12, 9999);
    EXPECT_EQ(qtx_setting_to_atoms(0, s, c, 0), -1);
    qt_dispose_atom_container(c);
}

// WAVE takes its format from the data source: applying a setting gives it nothing.
TEST_F(qtx_test, wave_never_gets_settings_and_retained_settings_are_written)
{
    ASSERT_EQ(qtx_list_build(), 0);
    use("WAVE", "soun");
    ASSERT_EQ(qt_export_check_options(), 0);
    g_settings_process.audio_encode_sample_rate_hz = 22050;
    qt_component_instance instance = nullptr;
    ASSERT_EQ(qtx_open_for_setting(g_settings_process, &instance), 0);
    // Success here doesn't mean that anything was handed over: the call answers 0 for WAVE, and
    // the check below finds the exporter still at 44100 and not at the setting's 22050.
    ASSERT_EQ(qtx_apply_settings(1, g_settings_process, instance), 0);
    qt_atom_container now = nullptr;
    ASSERT_EQ(qt_export_get_settings(instance, &now), 0);
    int32_t size = 0;
    uint8_t* d = nullptr;
    ASSERT_EQ(qt_get_atom_data(now,
                               qt_find_child_by_index(now, qt_find_child_by_index(now, 0, fourcc("soun"), 1, nullptr),
                                                      fourcc("ssrt"), 1, nullptr),
                               &size, &d),
              0);
    EXPECT_EQ(get_be32(d), 44100u << 16);
    // An AIFF setting's retained container gets the setting's values, then goes to the exporter.
    use("AIFF", "soun");
    ASSERT_EQ(qt_export_check_options(), 0);
    ASSERT_EQ(qtx_open_for_setting(g_settings_process, &instance), 0);
    // The container read from the WAVE exporter now belongs to the process record, and TearDown
    // releases it, so this test must not dispose of it too. It is stored after use(), whose copy
    // would have replaced the field.
    g_settings_process.handles[settings_h_export] = now;
    g_settings_process.audio_encode_sample_rate_hz = 11025;
    ASSERT_EQ(qtx_apply_settings(1, g_settings_process, instance), 0);
    qt_atom_container taken = nullptr;
    ASSERT_EQ(qt_export_get_settings(instance, &taken), 0);
    ASSERT_EQ(qt_get_atom_data(taken,
                               qt_find_child_by_index(taken, qt_find_child_by_index(taken, 0, fourcc("soun"), 1, nullptr),
                                                      fourcc("ssrt"), 1, nullptr),
                               &size, &d),
              0);
    // The container came in with 44100, so finding 11025 shows that the record's value was written
    // into it before the exporter got it.
    EXPECT_EQ(get_be32(d), 11025u << 16);
    qt_dispose_atom_container(taken);
}

// The settings window's calls: the component's dialog (answered here), the depth list.
TEST_F(qtx_test, settings_dialog_and_depth_list)
{
    ASSERT_EQ(qtx_list_build(), 0);
    use("dvc!", "appl");
    ASSERT_EQ(qt_export_check_options(), 0);
    // The dialog turns the exporter to PAL and answers OK: the setting follows.
    qt_export_set_dialog([](qt_component_instance instance) -> int16_t {
        // Works on a container fetched from the component and gives it back with
        // qt_export_set_settings; changing the fetched one alone wouldn't show that the setting
        // follows the component.
        qt_atom_container c = nullptr;
        qt_export_get_settings(instance, &c);
        const qt_atom video = qt_find_child_by_index(c, 0, fourcc("vide"), 1, nullptr);
        const uint8_t pal = 0;
        qt_set_atom_data(c, qt_find_child_by_index(c, video, fourcc("dvcv"), 1, nullptr), 1, &pal);
        qt_export_set_settings(instance, c);
        qt_dispose_atom_container(c);
        return 0;
    });
    ASSERT_EQ(qtx_settings_dialog(), 0);
    EXPECT_NE(g_settings_current.handles[settings_h_export], nullptr);
    EXPECT_EQ(g_settings_current.video_encode_ntsc_or_pal_format, 2);
    EXPECT_EQ(g_settings_current.video_encode_image_size_height, 576);
    // The frame rate is kept in ten-thousandths: PAL's 25 frames per second are 25 x 10000 =
    // 250000.
    EXPECT_EQ(g_settings_current.video_encode_frame_rate_value, 250000);
    // Cancel (1) keeps the setting and raises the export stop flag; another failure is 2236.
    qt_export_set_dialog([](qt_component_instance) -> int16_t { return 1; });
    // Set to a value other than the 2 left by the first dialog, so the check after the cancel can
    // tell an untouched setting from one read back again.
    g_settings_current.video_encode_ntsc_or_pal_format = 1;
    ASSERT_EQ(qtx_settings_dialog(), 0);
    EXPECT_EQ(g_settings_current.video_encode_ntsc_or_pal_format, 1);
    qt_export_set_dialog(nullptr);
    // With no dialog installed the call fails with -999, while a cancel counts as success and
    // returns 0.
    EXPECT_EQ(qtx_settings_dialog(), -999);
    qtx_dispose_settings();
    EXPECT_EQ(g_settings_current.handles[settings_h_export], nullptr);

    int16_t depths[16];
    use("BMPf", "appl");
    // BMP's list has no 32, so asking for the list also changes the setting, to 24. The call is
    // more than a query.
    g_settings_current.video_encode_depth_value = 32;
    ASSERT_EQ(qtx_depth_list(depths), 5);
    EXPECT_EQ(std::vector<int16_t>(depths, depths + 5), (std::vector<int16_t>{40, 0, 4, 8, 24}));
    EXPECT_EQ(g_settings_current.video_encode_depth_value, 24);
    use("PNGf", "appl");
    ASSERT_EQ(qtx_depth_list(depths), 2);
    EXPECT_EQ(std::vector<int16_t>(depths, depths + 2), (std::vector<int16_t>{8, 24}));
}

// The two functions settle a mismatch from opposite sides: mp3_clamp_sample_rate lowers the sample
// rate to suit the bit rate, and mp3_fit_bitrate raises the bit rate to suit the sample rate. Both
// change the record in place, so the inputs are set again before each call.
TEST_F(qtx_test, mp3_rates_clamp_and_fit)
{
    settings_record& s = g_settings_current;
    s.audio_encode_stereo_on = 0;
    s.audio_encode_data_rate_bits_per_second = 8000;
    s.audio_encode_sample_rate_hz = 22050;
    mp3_clamp_sample_rate(s);
    // Mono at 8000 bits per second can't carry 22050 Hz, so the rate drops to 11025 and the bit
    // rate stays.
    EXPECT_EQ(s.audio_encode_sample_rate_hz, 11025);
    s.audio_encode_data_rate_bits_per_second = 16000;
    s.audio_encode_sample_rate_hz = 22050;
    mp3_fit_bitrate(s);
    EXPECT_EQ(s.audio_encode_data_rate_bits_per_second, 24000);
    s.audio_encode_stereo_on = 1;
    s.audio_encode_data_rate_bits_per_second = 48000;
    s.audio_encode_sample_rate_hz = 44100;
    mp3_clamp_sample_rate(s);
    EXPECT_EQ(s.audio_encode_sample_rate_hz, 22050);
    s.audio_encode_sample_rate_hz = 44100;
    s.audio_encode_data_rate_bits_per_second = 8000;
    mp3_fit_bitrate(s);
    // Channels and sample rate both raise the floor: mono at 22050 Hz needed 24000, stereo at
    // 44100 Hz needs 96000, and stereo at 48000 Hz needs 128000.
    EXPECT_EQ(s.audio_encode_data_rate_bits_per_second, 96000);
    s.audio_encode_sample_rate_hz = 48000;
    s.audio_encode_data_rate_bits_per_second = 8000;
    mp3_fit_bitrate(s);
    EXPECT_EQ(s.audio_encode_data_rate_bits_per_second, 128000);
    s.audio_encode_data_rate_bits_per_second = 100000;
    // Takes no record: it reads the current one, which s refers to. Calling it after changing a
    // local record would give the answer for another setting.
    EXPECT_EQ(mp3_bitrate_index(), 14);
    bool at_most = false, at_least = false;
    mp3_bitrate_range_flags(&at_most, &at_least);
    EXPECT_TRUE(at_most && at_least);
    // The menu has 17 texts of up to 15 characters each, and index 16, checked below, is the last
    // of them.
    char texts[17][16];
    mp3_bitrate_menu_texts(false, texts);
    EXPECT_STREQ(texts[2], "2.25");
    mp3_bitrate_menu_texts(true, texts);
    EXPECT_STREQ(texts[16], "256");
    EXPECT_EQ(mp3_rate_index(12000), 3);
    EXPECT_EQ(mp3_rate_index(48000), 8);
    // Position 0 is 44100 while 12000 has index 3, so a higher index doesn't always mean a higher
    // rate.
    EXPECT_EQ(mp3_rate_at(0), 44100);
}

// Builds the expected 28 bytes, big-endian, the longs first and the shorts straight after them: 3
// x 4 + 8 x 2 = 28. Values left out stay 0, and a caller must not pass more than fit.
std::vector<uint8_t> record_of(std::initializer_list<uint32_t> longs, std::initializer_list<uint16_t> shorts)
{
    std::vector<uint8_t> r(28);
    size_t at = 0;
    for (uint32_t v : longs) {
        put_be32(&r[at], v);
        at += 4;
    }
    for (uint16_t v : shorts) {
        put_be16(&r[at], v);
        at += 2;
    }
    return r;
}

// Follows a stock setting by name into a record and from there into the 28 bytes meant for the MP3
// exporter, then compares every byte. The last part reads the same kind of record back from a
// freshly opened exporter.
TEST_F(qtx_test, each_stock_mp3_setting_gives_its_record)
{
    struct row {
        const char* name;
        std::vector<uint8_t> record;
    };
    // The second long is the bit rate and the third the sample rate. The two VBR settings end in
    // 50 and the other two in 0, which is all that separates the two 256k rows.
    const row rows[] = {
        {"MP3 standard 128k", record_of({2, 128000, 44100}, {2, 5, 0, 1, 0, 0, 0, 0})},
        {"MP3 archival 256k", record_of({2, 256000, 44100}, {2, 5, 0, 1, 0, 0, 0, 0})},
        {"MP3 high-quality 256k VBR", record_of({2, 256000, 44100}, {2, 5, 0, 1, 0, 0, 0, 50})},
        {"MP3 streaming modem VBR", record_of({2, 40000, 44100}, {1, 5, 1, 1, 0, 0, 0, 50})},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        settings_record s;
        ASSERT_TRUE(settings_stock_apply(r.name, s));
        EXPECT_TRUE(media_is_mp3_output(s));
        uint8_t got[28];
        mp3_settings_record(s, got);
        EXPECT_EQ(std::vector<uint8_t>(got, got + 28), r.record);
    }
    // The default record the exporter gets each time it opens.
    ASSERT_EQ(qtx_list_build(), 0);
    qt_component_instance instance = nullptr;
    ASSERT_EQ(qtx_open_cd(fourcc("Mp3 "), fourcc("soun"), &instance, true), 0);
    qt_atom_container c = nullptr;
    ASSERT_EQ(qt_export_get_settings(instance, &c), 0);
    int32_t size = 0;
    uint8_t* d = nullptr;
    ASSERT_EQ(qt_get_atom_data(c, qt_find_child_by_index(c, 0, fourcc("mp3 "), 1, nullptr), &size, &d), 0);
    // The vector is made with the size the atom reports, so a record of another length than 28
    // fails here as well.
    EXPECT_EQ(std::vector<uint8_t>(d, d + size), record_of({1, 256000, 44100}, {2, 9, 1, 0, 0, 0, 1, 0}));
    qt_dispose_atom_container(c);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
