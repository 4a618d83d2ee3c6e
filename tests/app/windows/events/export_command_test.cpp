// The export command: the save dialog it asks (prompt, proposed name, filter), the file it
// writes and reads back, a file replaced whole, and a failed replacement that leaves what was
// there as it was.
#include "annotations/maml.h"
#include "annotations/marker_ano.h"
#include "app/commands/app_commands.h"
#include "base/error_hook.h"
#include "base/fsspec.h"
#include "base/text_res.h"
#include "events/eventstream.h"
#include "events/eventstream_file.h"
#include "platform/win/win.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

struct answering {
    std::string answer;
    bool ok = true;
    std::string text, caption, filter;
};

int32_t answer_request(const w32_modal_request& r, void* user)
{
    auto* a = static_cast<answering*>(user);
    if (std::strcmp(r.kind, "save_file") != 0)
        return IDOK;
    a->text = r.text;
    a->caption = r.caption;
    a->filter = r.filter ? r.filter : "";
    if (!a->ok)
        return IDCANCEL;
    std::strncpy(r.answer, a->answer.c_str(), static_cast<size_t>(r.answer_size) - 1);
    return IDOK;
}

std::vector<int16_t>* g_reported = nullptr;

class export_command : public ::testing::Test {
protected:
    void SetUp() override
    {
        app_res_open();
        w32_set_modal_hook(answer_request, &hook);
        g_reported = &reported;
        error_hook_install(nullptr, [](int16_t, int16_t message) { g_reported->push_back(message); });
        g_event_stream.clear();
        g_event_stream.insert(new marker_ano(1500, 1000, "one"), nullptr);
        g_event_stream.insert(new marker_ano(300, 600, "two"), nullptr);  // 500 ms
    }
    void TearDown() override
    {
        w32_set_modal_hook(nullptr, nullptr);
        error_hook_install(nullptr, nullptr);
        g_reported = nullptr;
        g_event_stream.clear();
    }
    std::vector<std::string> read_back(const zt::fs::path& path)
    {
        fsspec file{};
        tb_make_fsspec_path(path.c_str(), &file);
        maml list;
        EXPECT_EQ(eventstream_read_file(&file, &list, false), 0);
        std::vector<std::string> out;
        for (uint32_t i = 0; i < list.size(); ++i)
            out.push_back(std::to_string(list[i]->get_time().value) + " " + list[i]->get_label().c_str());
        return out;
    }

    zt::temp_dir dir;
    answering hook;
    std::vector<int16_t> reported;
};

TEST_F(export_command, asks_where_and_writes_the_events_as_a_file_that_reads_back)
{
    const zt::fs::path path = dir / "chosen.kxes";
    hook.answer = path.string();
    hook.ok = false;
    EXPECT_EQ(cmd_export_event_stream(), -1);
    EXPECT_FALSE(zt::fs::exists(path));
    hook.ok = true;
    ASSERT_EQ(cmd_export_event_stream(), 0);
    EXPECT_EQ(hook.caption, "Save the event stream as:");
    EXPECT_EQ(hook.text, "EventStream.kxes");
    EXPECT_EQ(hook.filter, "KXES Files (*.kxes)");
    EXPECT_EQ(read_back(path), (std::vector<std::string>{"500 two", "1500 one"}));
    EXPECT_TRUE(reported.empty());

    // Asked again for the same name: the file is replaced whole, nothing is left beside it.
    g_event_stream.insert(new marker_ano(2500, 1000, "three"), nullptr);
    ASSERT_EQ(cmd_export_event_stream(), 0);
    EXPECT_EQ(read_back(path), (std::vector<std::string>{"500 two", "1500 one", "2500 three"}));
    EXPECT_FALSE(zt::fs::exists(dir / "chosen.kxes.part"));
}

TEST_F(export_command, a_replacement_that_fails_leaves_what_was_there)
{
    // A file whose path leaves no room for the name the events are first written under.
    std::string name = "kept.kxes";
    const size_t room = 252 - (dir / "").string().size();
    name = std::string(room - name.size(), 'k') + name;
    const zt::fs::path kept = dir / name;
    ASSERT_EQ(kept.string().size(), 252u);
    zt::write_text(kept, "<EventStream/>");
    hook.answer = kept.string();
    EXPECT_NE(cmd_export_event_stream(), 0);
    EXPECT_EQ(reported, std::vector<int16_t>{8002});
    EXPECT_EQ(zt::read_text(kept), "<EventStream/>");

    // A folder that is not there: reported, nothing made.
    reported.clear();
    hook.answer = (dir / "missing" / "e.kxes").string();
    EXPECT_NE(cmd_export_event_stream(), 0);
    EXPECT_EQ(reported, std::vector<int16_t>{8002});
    EXPECT_FALSE(zt::fs::exists(dir / "missing"));
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
