// The batch file: items and their records survive a close and a reopen, the log saves as
// text with CR LF line ends, damaged files open cleanly or are refused, and a run killed at
// any point leaves a file that opens with every item.
#include "batch_fixture.h"

#include "platform/toolbox/tb_byte_order.h"
#include "platform/toolbox/tb_resources.h"

#include <csignal>
#include <cstring>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace TEST_FILE_NAMESPACE {

namespace {

using bt::file_spec;

// A batch is kept in two files: the log text in the file itself, the items and their records in
// this resource file beside it.
std::string res_path(const zt::fs::path& file)
{
    return file.string() + tb_res_suffix;
}

// Changes one resource of a closed batch file through the resource layer.
void edit_resource(const zt::fs::path& file, tb_ostype type, int16_t id, const std::vector<uint8_t>* bytes)
{
    const tb_fsspec s = file_spec(file);
    // Opening a file makes it the current one, so the earlier choice is kept and put back at the
    // end.
    const int16_t saved = tb_res_current();
    const int16_t ref = tb_res_open(&s, tb_perm_rdwr);
    ASSERT_GT(ref, 0);
    // The old resource goes first, so a replacement does not leave two with the same type and id.
    // With null bytes the function stops here and has only deleted.
    if (tb_handle h = tb_get1_resource(type, id)) {
        tb_remove_resource(h);
        tb_dispose_handle(h);
    }
    if (bytes) {
        tb_handle h = tb_new_handle(int32_t(bytes->size()));
        std::memcpy(*h, bytes->data(), bytes->size());
        tb_add_resource(h, type, id, nullptr);
    }
    // There is no separate update call: the tests rely on the close to write the change to disk.
    tb_res_close(ref);
    tb_res_use(saved);
}

class batch_file_test : public bt::batch_test {};

TEST_F(batch_file_test, items_records_and_log_survive_close_and_reopen)
{
    ASSERT_EQ(batch_new_file(file_spec(file)), 0);
    add(movie("first.mov"), "Web Video");
    add(movie("second.mov"), "Podcast");
    ASSERT_EQ(batch_set_item_crop(0, kx_rect{2, 4, 40, 60}), 0);
    ASSERT_EQ(batch_set_item_inout(0, 120, 480), 0);
    ASSERT_EQ(batch_set_item_error(1, -43, "The source is gone."), 0);
    ASSERT_EQ(batch_set_item_error(1, -108, "A later error."), 0);  // the first one stays
    ASSERT_EQ(batch_set_item_setting_override(1, "<Setting name=\"own\"/>"), 0);
    ASSERT_EQ(batch_set_item_status(1, batch_done_status, 0), 0);
    batch_log("Started", false);
    batch_log("Item done", true);
    // Taken by value, because batch_close empties the list that the reopened one is compared with.
    std::vector<batch_entry> before(g_batch.entries);

    const zt::fs::path text = dir / "log.txt";
    ASSERT_EQ(batch_save_log_text_to(file_spec(text), false), 0);
    const std::string saved = zt::read_text(text);
    // "Started" was logged without a time, so the line begins with the text itself: seven letters
    // and CR LF make nine bytes.
    EXPECT_EQ(saved.substr(0, 9), "Started\r\n");
    EXPECT_NE(saved.find(": Item done\r\n"), std::string::npos);
    // The search starts behind the first line's nine bytes. The next line end must also be the end
    // of the text, which proves there are exactly two lines.
    EXPECT_EQ(saved.find("\r\n", 9) + 2, saved.size());
    // A second save finds the log empty.
    ASSERT_EQ(batch_save_log_text_to(file_spec(dir / "again.txt"), false), 0);
    EXPECT_EQ(zt::read_text(dir / "again.txt"), "");

    batch_close();
    EXPECT_EQ(g_batch.count(), 0);
    ASSERT_EQ(batch_open_file(file_spec(file)), 0);
    ASSERT_EQ(g_batch.count(), 2);
    for (int i = 0; i < 2; ++i) {
        const batch_entry& a = before[size_t(i)];
        const batch_entry& b = g_batch.entries[size_t(i)];
        EXPECT_STREQ(a.source_path, b.source_path);
        EXPECT_STREQ(a.setting_name, b.setting_name);
        EXPECT_EQ(a.status, b.status);
        EXPECT_EQ(a.item_id, b.item_id);
        // Nothing in this test sets the priority or the interlaced value; these are the values an
        // item gets when it is added, and they have to come back from the file as well.
        EXPECT_EQ(b.priority, 5);
        EXPECT_EQ(b.interlaced, 255);
        // A pointer cannot be restored from a file, so the open has to give each item a new
        // adapter.
        ASSERT_NE(b.adapter, nullptr);
    }
    kx_rect crop;
    ASSERT_EQ(batch_get_item_crop(0, &crop), 0);
    EXPECT_EQ((std::vector<int>{crop.top, crop.left, crop.bottom, crop.right}), (std::vector<int>{2, 4, 40, 60}));
    int32_t in = 0, out = 0;
    ASSERT_EQ(batch_get_item_inout(0, &in, &out), 0);
    EXPECT_EQ(in, 120);
    EXPECT_EQ(out, 480);
    // The batch-wide in point agrees with that of the item just read.
    EXPECT_EQ(g_batch.in_time, 120);
    int32_t code = 0;
    char message[256];
    ASSERT_EQ(batch_get_item_error(1, &code, message, sizeof message), 0);
    // The item was given two errors; the code and the message must both come from the first, and
    // not be a mix of the two.
    EXPECT_EQ(code, -43);
    EXPECT_STREQ(message, "The source is gone.");
    kx_string own;
    ASSERT_EQ(batch_get_item_setting_override(1, own), 0);
    EXPECT_STREQ(own.c_str(), "<Setting name=\"own\"/>");
    tb_fsspec source{};
    ASSERT_EQ(batch_get_item_fsspec(0, &source, 1, true), 0);
    EXPECT_EQ(bt::file_spec(before[0].source_path).name[0], source.name[0]);

    // The stored 'INOU' record holds the out point first, little-endian.
    if (zt::have_program("exiftool")) {
        // This part runs only where exiftool is installed. The listing of a copy must name the
        // record types, as a check by a reader that does not share the batch code.
        const zt::fs::path copy = dir / "copy.rsrc";
        zt::fs::copy_file(res_path(file), copy);
        std::string listing;
        ASSERT_EQ(zt::run("exiftool -a -u -G1 -v2 '" + copy.string() + "'", &listing), 0);
        for (const char* type : {"INOU", "LERR", "StOv", "Btch", "BVrs", "Alis"})
            EXPECT_NE(listing.find(type), std::string::npos) << type << "\n" << listing;
    }
}

TEST_F(batch_file_test, save_as_copies_the_whole_batch_and_keeps_the_old_one)
{
    ASSERT_EQ(batch_new_file(file_spec(file)), 0);
    add(movie("one.mov"));
    add(movie("two.mov"));
    ASSERT_EQ(batch_set_item_crop(1, kx_rect{0, 0, 10, 10}), 0);
    const zt::fs::path copy = dir / "Copy.batch";
    ASSERT_EQ(batch_save_as_file(file_spec(copy)), 0);
    EXPECT_EQ(g_batch.count(), 2);
    // The list alone would satisfy the count. The crop is a record of its own, so finding it for
    // item 1 shows that the records were copied along with the list.
    kx_rect crop;
    EXPECT_EQ(batch_get_item_crop(1, &crop), 0);
    batch_close();
    // Opened again from the old path, to show that saving under a new name left the first file
    // complete.
    ASSERT_EQ(batch_open_file(file_spec(file)), 0);
    EXPECT_EQ(g_batch.count(), 2);
}

TEST_F(batch_file_test, a_batch_whose_log_went_missing_opens_with_its_items)
{
    ASSERT_EQ(batch_new_file(file_spec(file)), 0);
    add(movie("kept.mov"));
    batch_close();
    // Removes only the log file. The items are in the resource file, so the open still succeeds.
    zt::fs::remove(file);
    ASSERT_EQ(batch_open_file(file_spec(file)), 0);
    EXPECT_EQ(g_batch.count(), 1);
    batch_close();
    // Now both files go. Without the resource file there is no batch to open, and the call returns
    // -43.
    zt::fs::remove(file);
    zt::fs::remove(res_path(file));
    EXPECT_EQ(batch_open_file(file_spec(file)), -43);
}

TEST_F(batch_file_test, damaged_files_are_refused_or_opened_as_far_as_they_hold)
{
    const zt::fs::path good = dir / "Good.batch";
    ASSERT_EQ(batch_new_file(file_spec(good)), 0);
    add(movie("a.mov"));
    add(movie("b.mov"));
    add(movie("c.mov"));
    // The ids are noted before the close, which empties the entries; a damage case needs them to
    // hit the record of one particular item.
    const std::vector<int16_t> ids{g_batch.entries[0].item_id, g_batch.entries[1].item_id,
                                   g_batch.entries[2].item_id};
    batch_close();
    // Read after the close, when the file is complete. Every damage below starts from a fresh copy
    // of these bytes, so the cases do not build on each other.
    const std::vector<uint8_t> companion = zt::read_file(res_path(good));

    // One kind of damage, with the result and the item count that batch_open_file must then give.
    // The function is a plain pointer, so the lambdas capture nothing and get the path and the ids
    // as arguments.
    struct damage {
        const char* name;
        void (*apply)(const zt::fs::path& file, const std::vector<int16_t>& ids);
        int16_t result;
        int16_t items;
    };
    const damage cases[] = {
        {"truncated",
         [](const zt::fs::path& f, const std::vector<int16_t>&) {
             std::vector<uint8_t> bytes = zt::read_file(res_path(f));
             bytes.resize(bytes.size() / 2);
             zt::write_file(res_path(f), bytes);
         },
         -199, 0},
        {"another version",
         [](const zt::fs::path& f, const std::vector<int16_t>&) {
             std::vector<uint8_t> v(4);
             // The version record is replaced by one that holds 50000, and the open refuses the
             // file with -1. A file with no version record at all gets -999 in the next case.
             put_le32(v.data(), 50000);
             edit_resource(f, tb_fourcc("BVrs"), 1127, &v);
         },
         -1, 0},
        {"no version",
         [](const zt::fs::path& f, const std::vector<int16_t>&) { edit_resource(f, tb_fourcc("BVrs"), 1127, nullptr); },
         -999, 0},
        {"a list longer than the aliases",
         [](const zt::fs::path& f, const std::vector<int16_t>& item_ids) {
             // The list still has three records but the second item's alias is gone. The open
             // succeeds and keeps two items.
             edit_resource(f, tb_fourcc("Alis"), item_ids[1], nullptr);
         },
         0, 2},
        {"a list with a partial record",
         [](const zt::fs::path& f, const std::vector<int16_t>&) {
             // 1837 zero bytes: two stretches of 900 and 37 bytes left over, too few for another.
             // The open neither fails nor makes items from them.
             std::vector<uint8_t> list(900 * 2 + 37, 0);
             edit_resource(f, tb_fourcc("Btch"), 1127, &list);
         },
         0, 0},
    };
    for (const damage& c : cases) {
        SCOPED_TRACE(c.name);
        zt::write_file(res_path(file), companion);
        // An empty log file goes with the restored resources, so that the damage is the only thing
        // wrong with the batch.
        zt::write_text(file, "");
        c.apply(file, ids);
        EXPECT_EQ(batch_open_file(file_spec(file)), c.result);
        EXPECT_EQ(g_batch.count(), c.items);
        batch_close();
        // Checked for the refused files too: a failed open must not leave the log file open.
        EXPECT_EQ(g_batch.log_refnum, 0);
    }

    // Seeded random damage: every result is an error or a batch that closes cleanly.
    std::mt19937 random(20);
    for (int round = 0; round < 150; ++round) {
        std::vector<uint8_t> bytes = companion;
        // One to eight bytes are overwritten at random places.
        const int flips = 1 + int(random() % 8);
        for (int i = 0; i < flips; ++i)
            bytes[random() % bytes.size()] = uint8_t(random());
        // Every fifth round, starting with round 0, also cuts the file to a random length, which
        // may be zero.
        if (round % 5 == 0)
            bytes.resize(random() % bytes.size());
        zt::write_file(res_path(file), bytes);
        zt::write_text(file, "");
        if (batch_open_file(file_spec(file)) == 0) {
            // The undamaged file has three items; damage may lose some but must not add any.
            EXPECT_LE(g_batch.count(), 3);
            batch_close();
        }
        // Runs after a refused open as well, so that the next round does not inherit state from
        // this one.
        batch_init();
    }
}

// Records stored while the writes are held (a drop, a command line's files) reach the file
// when the hold ends, also when the list itself kept its length. Read from a copy taken at
// that moment, as a program killed right after would leave it.
TEST_F(batch_file_test, records_stored_during_a_held_write_reach_the_file_when_it_ends)
{
    ASSERT_EQ(batch_new_file(file_spec(file)), 0);
    add(movie("first.mov"), "Web Video");
    add(movie("second.mov"), "Podcast");
    // Both items were added before the hold. What follows changes only their records and not the
    // number of items, so the end of the hold cannot go by the list's length to decide whether to
    // write.
    batch_begin_bulk();
    ASSERT_EQ(batch_set_item_crop(0, kx_rect{2, 4, 40, 60}), 0);
    ASSERT_EQ(batch_set_item_setting_override(1, "<Setting name=\"own\"/>"), 0);
    ASSERT_EQ(batch_end_bulk(), 0);

    const zt::fs::path copy = dir / "Copy.batch";
    // Both files are copied before batch_close, since the close could write what the end of the
    // hold had missed and so hide the loss.
    zt::fs::copy_file(file, copy);
    zt::fs::copy_file(res_path(file), res_path(copy));
    batch_close();
    ASSERT_EQ(batch_open_file(file_spec(copy)), 0);
    ASSERT_EQ(g_batch.count(), 2);
    kx_rect crop{};
    ASSERT_EQ(batch_get_item_crop(0, &crop), 0);
    EXPECT_EQ((std::vector<int>{crop.top, crop.left, crop.bottom, crop.right}), (std::vector<int>{2, 4, 40, 60}));
    kx_string own;
    ASSERT_EQ(batch_get_item_setting_override(1, own), 0);
    EXPECT_STREQ(own.c_str(), "<Setting name=\"own\"/>");
}

// A run writes statuses and records item after item; the program is killed at several
// points. Every reopen finds all items, the finished ones still finished.
TEST_F(batch_file_test, a_batch_killed_while_it_runs_reopens_whole)
{
    ASSERT_EQ(batch_new_file(file_spec(file)), 0);
    constexpr int items = 6;
    const zt::fs::path source = movie("clip.mov");
    // All six items use the same movie; each is still an item of its own, with its own status and
    // records.
    for (int i = 0; i < items; ++i)
        add(source, "Web Video");
    // Closed before the fork, so that the child opens the batch itself and shares no open file
    // with the parent.
    batch_close();

    // The same batch goes through all the delays: each child continues with the file that the
    // killed one before it left behind.
    for (int delay_ms : {5, 20, 45, 80, 130, 200}) {
        SCOPED_TRACE(delay_ms);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            batch_init();
            // _exit runs no destructors and no exit handlers, so the child does not remove the
            // temporary folder that the parent still uses.
            if (batch_open_file(file_spec(file)) != 0)
                _exit(2);
            // The loop has no end; only the parent's signal stops it, wherever it happens to be.
            // The child thus never returns into the test code.
            for (int round = 0;; ++round)
                for (int16_t i = 0; i < items; ++i) {
                    batch_set_item_status(i, batch_encoding, 0);
                    batch_set_item_error(i, -43, "A source went missing.");
                    // The out point is always 600 above the in point, whatever the round, which
                    // lets the parent recognise a half-written pair.
                    batch_set_item_inout(i, round, 600 + round);
                    batch_set_item_status(i, batch_done_status, 0);
                    batch_log("Item done", true);
                    batch_save();
                }
        }
        usleep(useconds_t(delay_ms) * 1000);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // Fails if the child ended by itself, for example with exit code 2 because it could not
        // open the batch. The checks below would then say nothing about a kill.
        ASSERT_TRUE(WIFSIGNALED(status));

        ASSERT_EQ(batch_open_file(file_spec(file)), 0);
        ASSERT_EQ(g_batch.count(), items);
        // The list is saved after each item: finished items come first and stay finished.
        bool unfinished_seen = false;
        for (const batch_entry& e : g_batch.entries) {
            // An item caught in the middle of its work must not come back as batch_encoding: it is
            // either finished or as it was before.
            EXPECT_TRUE(e.status == 0 || e.status == batch_done_status) << e.status;
            if (e.status == 0)
                unfinished_seen = true;
            else
                EXPECT_FALSE(unfinished_seen);
        }
        // The in and out points of a record are written together.
        int32_t in = 0, out = 0;
        // An early kill may come before any points were stored, so a failed read or an out point
        // of 0 is skipped. Otherwise a pair such as 3 and 603 is whole, while 4 and 603 would mix
        // two rounds.
        if (batch_get_item_inout(0, &in, &out) == 0 && out != 0) {
            EXPECT_EQ(out - in, 600);
        }
        batch_close();
    }
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
