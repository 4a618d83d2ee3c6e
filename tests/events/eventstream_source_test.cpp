// The events of a newly opened source: its companion event-stream file (imported once), else
// the events stored with its item; both reach the event table, whose readers see them.
#include "annotations/keyframe_ano.h"
#include "annotations/maml.h"
#include "annotations/marker_ano.h"
#include "events/event_table.h"
#include "events/event_table_loader.h"
#include "events/event_text_import.h"
#include "events/events_util.h"
#include "events/eventstream.h"

#include <fstream>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// The batch's keeping of the current item's companion file and stored events.
struct item_stand_in {
    static inline std::string companion;  // empty: none
    static inline bool forgotten = false;
    static inline bool has_stored = false;
    static maml& stored()
    {
        static maml list;
        return list;
    }

    static bool events_file(tb_fsspec* out)
    {
        if (companion.empty())
            return false;
        tb_make_fsspec_path(companion.c_str(), out);
        return true;
    }
    static int16_t forget_file()
    {
        companion.clear();
        forgotten = true;
        return 0;
    }
    static int16_t load(maml* list)
    {
        if (!has_stored)
            return -1;
        for (uint32_t i = 0; i < stored().size(); ++i)
            list->add(stored()[i]->clone());
        return 0;
    }
    static int16_t store(maml* list)
    {
        stored().clear();
        stored().copy_from(*list);
        has_stored = true;
        return 0;
    }
};

const eventstream_services services{
    .current_item = [] { return int32_t(0); },
    .item_events_file = &item_stand_in::events_file,
    .forget_item_events_file = &item_stand_in::forget_file,
    .load_item_events = &item_stand_in::load,
    .store_item_events = &item_stand_in::store,
};

// "kind@ms" of each event of the list.
std::vector<std::string> listed(const maml& list)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.size(); ++i)
        out.push_back(std::to_string(list[i]->get_kind()) + "@" +
                      std::to_string(media_ano::rtn_time::rescale_value(list[i]->get_time().value,
                                                                        list[i]->get_time().scale, 1000)));
    return out;
}

// "type@time" of each record of the table.
std::vector<std::string> tabled()
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < g_event_table.count; ++i) {
        std::unique_ptr<event_table_record> r = event_copy(int16_t(i));
        out.push_back(std::to_string(r->type()) + "@" + std::to_string(r->time()));
    }
    return out;
}

class source_events_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        eventstream_services_install(&services);
        std::ofstream(dir.path("movie.kxes"), std::ios::binary)
            << "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n\t<keyframe time=\"0:0:1.000\"/>\r\n"
               "\t<keyframe time=\"0:0:2.400\"/>\r\n</EventStream>\r\n";
        item_stand_in::companion.clear();
        item_stand_in::forgotten = false;
        item_stand_in::has_stored = false;
        item_stand_in::stored().clear();
        // What the last source left behind.
        g_event_stream.add(new marker_ano(1, 600, "old"));
        maml old;
        old.add(new marker_ano(1, 600, "old"));
        event_table_load_list(&g_event_table, old, false);
    }
    void TearDown() override
    {
        eventstream_services_install(nullptr);
        g_event_stream.clear();
        item_stand_in::stored().clear();
    }

    evt::item_timing timing{600, 0, 60000, 600};
    evt::scratch dir;
};

}  // namespace

TEST_F(source_events_test, the_companion_file_or_the_stored_events_fill_the_list_and_the_table)
{
    const struct {
        const char* name;
        const char* companion;  // file name, or null
        bool stored;            // one marker at 3 s stored with the item
        int16_t result;
        std::vector<std::string> list;
        std::vector<std::string> table;
        bool forgotten;
    } cases[] = {
        {"companion file", "movie.kxes", false, 0, {"4@1000", "4@2400"}, {"14@600", "14@1440"}, true},
        {"companion file wins over stored events", "movie.kxes", true, 0, {"4@1000", "4@2400"},
         {"14@600", "14@1440"}, true},
        {"stored events", nullptr, true, 0, {"14@3000"}, {"0@1800"}, false},
        {"nothing", nullptr, false, 0, {}, {}, false},
        {"a companion that cannot be read stays for the next opening", "missing.kxes", true, -999, {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.companion)
            item_stand_in::companion = dir.path(c.companion);
        if (c.stored) {
            maml stored;
            stored.add(new marker_ano(3000, 1000, "stored"));
            item_stand_in::store(&stored);
        }
        evt::report_catcher reports;
        EXPECT_EQ(eventstream_read_source_events(), c.result);
        EXPECT_EQ(listed(g_event_stream), c.list);
        EXPECT_EQ(tabled(), c.table);
        EXPECT_EQ(item_stand_in::forgotten, c.forgotten);
        if (c.forgotten) {
            EXPECT_EQ(listed(item_stand_in::stored()), c.list);
        }
        EXPECT_EQ(evt::report_catcher::caught().size(), c.result == 0 ? 0u : 1u);
        TearDown();
    }
}

// The import command's reading: the list and the table take the file's events; a file that
// cannot be read is reported once and leaves neither the old list's records in the table.
TEST_F(source_events_test, importing_a_file_fills_the_list_and_the_table)
{
    const fsspec file = dir.file_spec("movie.kxes");
    EXPECT_EQ(event_text_import_file(&file), 0);
    EXPECT_EQ(listed(g_event_stream), (std::vector<std::string>{"4@1000", "4@2400"}));
    EXPECT_EQ(tabled(), (std::vector<std::string>{"14@600", "14@1440"}));
    evt::report_catcher reports;
    const fsspec missing = dir.file_spec("missing.kxes");
    EXPECT_EQ(event_text_import_file(&missing), -999);
    EXPECT_EQ(evt::report_catcher::caught().size(), 1u);
    EXPECT_EQ(tabled(), std::vector<std::string>{});
}

}  // namespace TEST_FILE_NAMESPACE
