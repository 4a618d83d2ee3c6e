/*
 * Feeds lists of annotations to the event stream code and checks what it moves into the batch
 * item's setting and what it leaves in the list. The fixture installs two service tables whose
 * callbacks share one stored text, so a setting travels from the list through that text back into
 * g_settings_item, where the assertions read it. The services have to be installed before a
 * setting is loaded, saved or extracted. The later tests use no services: they walk a hand-built
 * annotation track, check the refusal of a track of another class, and rescale and clear event
 * times.
 */
#include "annotations/ano_track.h"
#include "annotations/chapter_ano.h"
#include "annotations/in_point_ano.h"
#include "annotations/local_insert_ano.h"
#include "annotations/marker_ano.h"
#include "annotations/metadata_ano.h"
#include "annotations/out_point_ano.h"
#include "base/kx_exception.h"
#include "events/eventstream.h"
#include "events/eventstream_file.h"
#include "events/events_util.h"
#include "framework/kx_source.h"
#include "settings/settings_current.h"
#include "settings/settings_metadata_kind.h"
#include "settings/settings_record.h"

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

// The batch queue's keeping of item 0's modified setting, as text.
struct batch_stand_in {
    // The text outlives a test, so SetUp loads what an earlier test of the same run saved last.
    static std::string& stored()
    {
        static std::string text;
        return text;
    }
    // The item number is ignored: any item reads the same text, which is empty until the first
    // save.
    static int16_t get_modified(int32_t, kx_string& out)
    {
        out = stored().c_str();
        return 0;
    }
    static int16_t set_modified(int32_t, const char* text)
    {
        stored() = text;
        return 0;
    }
    // Gives the extraction an item to write to; installing null in place of the table takes it
    // away again.
    static int32_t current_item() { return 0; }
};

class extract_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed first because the load and the save below go through its callbacks.
        settings_batch_services_install(&batch);
        eventstream_services_install(&events);
        settings_load_item_modified(0);
        // The defaults name a type in every custom entry; these tests start from free ones.
        std::memset(g_settings_item.metadata_other, 0, sizeof g_settings_item.metadata_other);
        // Writes the cleared entries into the stored text; clearing the global alone would be
        // undone by the next load.
        ASSERT_EQ(settings_save_item_modified(0), 0);
    }
    void TearDown() override
    {
        eventstream_services_install(nullptr);
        settings_batch_services_install(nullptr);
    }
    // The item's setting as the batch keeps it.
    const settings_record& saved()
    {
        // Loading again proves that the values reached the stored text and were not just left in
        // the global. The result refers to that global, so a later load changes what an earlier
        // reference shows. EXPECT is used because ASSERT cannot return from a function with a
        // value.
        EXPECT_EQ(settings_load_item_modified(0), 0);
        return g_settings_item;
    }
    static metadata_ano* meta(int32_t ms, const char* type, const char* value)
    {
        return new metadata_ano(ms, 1000, type, value, "", 0, 1000);
    }

    // Only the two callbacks for the modified setting are supplied; the other entries are null.
    const settings_batch_services batch{nullptr, nullptr, &batch_stand_in::get_modified,
                                        &batch_stand_in::set_modified, nullptr};
    const eventstream_services events{.current_item = &batch_stand_in::current_item};
};

TEST_F(extract_test, in_and_out_points_become_timecodes_and_leave_the_list)
{
    maml list;
    auto* in = new in_point_ano;
    in->set_time(54000, 600);  // 90 s
    list.add(in);
    auto* out = new out_point_ano;
    // 125.5 s is 2 min 5.5 s, and the expected code ends in 15 because half a second is 15 frames
    // at 30 a second.
    out->set_time(125500, 1000);
    list.add(out);
    list.add(new local_insert_ano(10, 600, 20, 600, "", ""));
    list.add(new marker_ano(300, 600, "stays"));
    eventstream_extract_item_settings(&list);
    // The local insert leaves the list along with the in and out points, so only the marker
    // remains.
    ASSERT_EQ(list.size(), 1u);
    // The marker that stays is rescaled too: 300 of 600 is half a second, which is 500 of 1000.
    EXPECT_EQ(list[0]->get_time().scale, 1000);
    EXPECT_EQ(list[0]->get_time().value, 500);
    const settings_record& s = saved();
    EXPECT_STREQ(s.begin_end_in_point_time, "00:01:30:00");
    EXPECT_STREQ(s.begin_end_out_point_time, "00:02:05:15");
    EXPECT_TRUE(s.option_is_on(9, 6));
    EXPECT_TRUE(s.option_is_on(9, 7));
}

TEST_F(extract_test, without_a_batch_item_the_setting_events_stay_in_the_list)
{
    // Undoes the fixture's install, so there is no current item to receive the setting.
    eventstream_services_install(nullptr);
    maml list;
    list.add(meta(1, "title", "kept"));
    list.add(new in_point_ano);
    eventstream_extract_item_settings(&list);
    EXPECT_EQ(list.size(), 2u);
    // A null list has to be accepted; returning at all is the whole check.
    eventstream_extract_item_settings(nullptr);
}

TEST_F(extract_test, a_file_with_setting_events_sets_the_item_and_keeps_the_rest)
{
    evt::scratch dir;
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before it is read.
    std::ofstream(dir.path("s.kxes"), std::ios::binary)
        << "<EventStream><in_point time=\"0:0:2.000\"/><metadata time=\"0:0:0.000\" type=\"author\">Ann"
           "</metadata><marker time=\"0:0:3.000\"/></EventStream>";
    const fsspec file = dir.file_spec("s.kxes");
    maml list;
    // Reading does the extraction itself: of the three events in the file only the marker is left
    // in the list.
    ASSERT_EQ(eventstream_read_file(&file, &list, false), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->get_kind(), 14);
    const settings_record& s = saved();
    EXPECT_STREQ(s.begin_end_in_point_time, "00:00:02:00");
    EXPECT_STREQ(s.metadata_author_value, "Ann");
}

// The item's stored setting has free custom entries: types outside the kind table each take
// an entry of their own and a repeat of one (in any letter case) updates its entry; the event
// stream fills only the first nineteen.
TEST_F(extract_test, unknown_metadata_types_keep_separate_entries)
{
    // The item's setting names the custom types as empty texts, so loading it does not bring
    // back the defaults' types.
    std::string& stored = batch_stand_in::stored();
    for (int n = 1; n <= 20; ++n) {
        // The text after the number keeps entry 1 from matching entries 10 to 19.
        const std::string bare = "<other" + std::to_string(n) + " active=";
        const size_t at = stored.find(bare);
        ASSERT_NE(at, std::string::npos) << n;
        stored.replace(at, bare.size(), "<other" + std::to_string(n) + " type=\"\" value=\"\" active=");
    }
    // Precondition: both names give kind 0, so they have to go to custom entries rather than to a
    // field of their own.
    ASSERT_EQ(settings_annotation_kind_from_name("mood"), 0);
    ASSERT_EQ(settings_annotation_kind_from_name("venue"), 0);
    maml list;
    list.add(meta(0, "mood", "calm"));
    list.add(meta(1, "venue", "hall"));
    list.add(meta(2, "MOOD", "bright"));
    // With mood and venue in entries 0 and 1, extra0 to extra16 fill entries 2 to 18, and the last
    // three find no place.
    for (int n = 0; n < 20; ++n)
        list.add(meta(3 + n, ("extra" + std::to_string(n)).c_str(), "x"));
    eventstream_extract_item_settings(&list);
    // The events that found no entry are taken out of the list as well.
    EXPECT_EQ(list.size(), 0u);
    const settings_record& s = saved();
    // The repeat replaces the spelling of the type as well as the value, yet stays in entry 0.
    EXPECT_STREQ(s.metadata_other[0].type, "MOOD");
    EXPECT_STREQ(s.metadata_other[0].value, "bright");
    EXPECT_STREQ(s.metadata_other[1].type, "venue");
    EXPECT_STREQ(s.metadata_other[1].value, "hall");
    EXPECT_STREQ(s.metadata_other[2].type, "extra0");
    EXPECT_STREQ(s.metadata_other[18].type, "extra16");
    EXPECT_TRUE(s.option_is_on(11, 6));
    EXPECT_TRUE(s.option_is_on(11, 7));
}

// An annotation track of fixed time groups; a group may be empty (a bare marker time).
class group_track : public ano_track {
public:
    int32_t get_timescale() override { return 600; }
    int32_t get_duration() override { return 6000; }
    // Hands out the first group at or after the asked time, relying on the map's ascending keys.
    // The pointers added to out still belong to the group. An empty group also returns true with
    // its time set, so a caller must not take an empty result for the end.
    bool get_next_annotations(const media_ano::rtn_time& from, media_ano::rtn_time& at,
                              std::vector<media_ano*>& out) override
    {
        // Counts the last, unsuccessful ask too.
        ++asks;
        for (auto& [value, group] : groups) {
            if (media_ano::rtn_time(value, 600) < from)
                continue;
            at = media_ano::rtn_time(value, 600);
            for (auto& a : group)
                out.push_back(a.get());
            return true;
        }
        return false;
    }
    std::map<int32_t, std::vector<std::unique_ptr<media_ano>>> groups;
    int asks = 0;
};

// Holds one track of whatever class a test needs and counts init and uninit, so that a test can
// see them paired.
class track_source : public kx_source {
public:
    explicit track_source(kx_track* track) { id = add_track(track); }
    ~track_source() override { unanalyze(); }
    void init() override
    {
        ++inits;
        kx_source::init();
    }
    void uninit() override
    {
        ++uninits;
        set_analyzed();
    }
    int32_t get_duration() override { return 6000; }
    media_view* make_media_view() override { return nullptr; }
    void get_name(char* name) override { std::strcpy(name, "events"); }
    int32_t id = -1;
    int inits = 0;
    int uninits = 0;
};

TEST(get_events_test, the_walk_goes_past_empty_groups_to_the_end_of_the_track)
{
    auto* track = new group_track;
    track->groups[0].emplace_back(new chapter_ano(0, 600, "one", ""));
    track->groups[0].emplace_back(new chapter_ano(0, 600, "two", ""));
    // Indexing the map is enough to create the empty group.
    track->groups[600];  // a time with nothing to give
    track->groups[1200].emplace_back(new marker_ano(1200, 600, "after the empty one"));
    // The group lies at 3000 / 600 = 5 s and the annotation says 5 at scale 1: the same moment,
    // but the annotation's own scale must survive.
    track->groups[3000].emplace_back(new marker_ano(5, 1, "own scale"));
    track_source source(track);
    maml list;
    eventstream_get_events(&source, &list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_STREQ(list[2]->get_label().c_str(), "after the empty one");
    EXPECT_EQ(list[3]->get_time().scale, 1);
    // Four groups, the empty one included, and a fifth ask that returns false and ends the walk.
    EXPECT_EQ(track->asks, 5);
    EXPECT_EQ(source.inits, 1);
    EXPECT_EQ(source.uninits, 1);
}

// An annotation-type track that is no annotation track.
class plain_track : public kx_track {
public:
    // Reports the annotation type although the class does not derive from ano_track, so a check of
    // the type alone would let it pass.
    uint8_t get_media_type() override { return annotation; }
    const char* get_compression_name() override { return ""; }
    int32_t get_timescale() override { return 600; }
    int32_t get_duration() override { return 0; }
    kx_track_config* get_default_config() override { return nullptr; }
};

TEST(get_events_test, a_source_without_an_annotation_track_of_the_right_class_is_refused)
{
    maml list;
    // A null source is no error: nothing is thrown and the list stays empty.
    eventstream_get_events(nullptr, &list);
    track_source source(new plain_track);
    try {
        eventstream_get_events(&source, &list);
        FAIL() << "no exception";
    } catch (const kx_exception& e) {
        EXPECT_EQ(e.code, -2009);
        EXPECT_STREQ(e.message.c_str(), "eventstream_get_events: Anotation track expected");
    }
    EXPECT_EQ(list.size(), 0u);
}

TEST(eventstream_test, rescale_and_clear_times)
{
    // Values other than zero, so that the clearing shows.
    g_event_in_point = 5;
    g_event_out_point = 6;
    eventstream_clear_times();
    EXPECT_EQ(g_event_in_point, 0);
    EXPECT_EQ(g_event_out_point, 0);
    maml list;
    list.add(new marker_ano(600, 600, ""));
    // 600 at scale 600 is one second, hence 1000 at the new scale; a null list is accepted below.
    eventstream_rescale(1000, &list);
    EXPECT_EQ(list[0]->get_time().value, 1000);
    eventstream_rescale(1000, nullptr);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
