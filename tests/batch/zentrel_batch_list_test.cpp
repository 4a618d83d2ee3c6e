// A batch file whose item list is damaged, run by the real program: no item goes without a
// word. A list cut inside its last record still gives that item when every field of it is
// there; a list cut further names each item it lost and keeps the file as it was beside;
// bytes after a field's terminator never decide whether a record is read.
#include "support/program_run.h"

#include "platform/toolbox/tb_files.h"
#include "platform/toolbox/tb_memory.h"
#include "platform/toolbox/tb_resources.h"

#include <gtest/gtest.h>

#include <functional>

namespace TEST_FILE_NAMESPACE {

namespace {

constexpr int32_t record = 900;

class batch_list_run : public zp::program_run {
protected:
    const zt::fs::path batch = dir / "jobs.batch";

    // A batch of six one-second movies with the setting "Fast", into "out", not yet run.
    void SetUp() override
    {
        program_run::SetUp();
        fast_setting();
        std::string ini = "[batch]\nname=jobs.batch\ndestination=out\n[files]\n";
        for (int i = 1; i <= 6; ++i) {
            const std::string name = "m" + std::to_string(i) + ".mov";
            ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc=size=160x120:rate=15:duration=1 -c:v mjpeg", name));
            ini += "file" + std::to_string(i) + "=" + name + "\nsetting" + std::to_string(i) + "=Fast\n";
        }
        zt::write_text(dir / "jobs.ini", ini);
        std::string err;
        ASSERT_EQ(run("text jobs.ini -noprocess", &err), 1) << err;
        ASSERT_EQ(list_size(), 6 * record);
    }

    // Changes the stored item list through the resource layer.
    void edit_list(const std::function<void(tb_handle)>& edit)
    {
        tb_fsspec spec{};
        tb_make_fsspec_path(batch.c_str(), &spec);
        const int16_t ref = tb_res_open(&spec, tb_perm_rdwr);
        ASSERT_GT(ref, 0);
        tb_handle list = tb_get1_resource(tb_fourcc("Btch"), 1127);
        ASSERT_NE(list, nullptr);
        edit(list);
        tb_changed_resource(list);
        tb_res_update(ref);
        tb_res_close(ref);
    }

    int32_t list_size()
    {
        tb_fsspec spec{};
        tb_make_fsspec_path(batch.c_str(), &spec);
        const int16_t ref = tb_res_open(&spec, tb_perm_read);
        if (ref <= 0) return -1;
        tb_handle list = tb_get1_resource(tb_fourcc("Btch"), 1127);
        const int32_t size = list ? tb_get_handle_size(list) : -1;
        tb_res_close(ref);
        return size;
    }
};

}  // namespace

// The list cut to 5,399 bytes (the sixth record lacks a byte of padding), to 901 (one record
// and a byte) and to 1,800 (two whole records): the first gives all six items and is saved
// whole again; the others give what they hold, name each item lost (its source alias is
// still in the file), keep the file as it was and end with 1.
TEST_F(batch_list_run, a_list_cut_short_keeps_or_names_every_item)
{
    const struct {
        int32_t size;
        int rc;
        size_t encoded;
        const char* said;  // "" when nothing is to be said
        int32_t saved;     // the list's size after the run
    } rows[] = {
        {5399, 0, 6, "", 6 * record},
        {901, 1, 1, "Items 2, 3, 4, 5, 6 of the batch file", record},
        {1800, 1, 2, "Items 3, 4, 5, 6 of the batch file", 2 * record},
    };
    const std::vector<uint8_t> stored = zt::read_file(batch.string() + tb_res_suffix);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.size);
        zt::write_file(batch.string() + tb_res_suffix, stored);
        zt::fs::remove_all(dir / "out");
        zt::fs::create_directories(dir / "out");
        edit_list([&](tb_handle list) { tb_set_handle_size(list, r.size); });
        const std::vector<uint8_t> damaged = zt::read_file(batch.string() + tb_res_suffix);
        std::string err;
        EXPECT_EQ(run("batch jobs.batch", &err), r.rc) << err;
        EXPECT_EQ(outputs().size(), r.encoded) << err;
        EXPECT_EQ(list_size(), r.saved);
        if (*r.said) {
            EXPECT_TRUE(zp::contains(err, std::string(r.said) + " \"" + batch.string() +
                                              "\" cannot be read: their records are damaged. The file as it was is "
                                              "kept as \"" + batch.string() + ".damaged\"."))
                << err;
            EXPECT_EQ(zt::read_file(batch.string() + ".damaged" + tb_res_suffix), damaged);
        } else {
            EXPECT_FALSE(zp::contains(err, "cannot be read")) << err;
            EXPECT_FALSE(zt::fs::exists(batch.string() + ".damaged" + tb_res_suffix));
        }
    }
}

// Bytes after the terminator of an item's source path, setting name, destination label and
// custom name, and after the nine codes of its output formats, changed in five items: every
// item is read and encoded, and nothing is said.
TEST_F(batch_list_run, bytes_after_a_fields_end_never_decide_whether_an_item_is_read)
{
    const struct {
        int item;
        int32_t at;  // within the record
    } changes[] = {{1, 255}, {2, 200}, {2, 256 + 31}, {3, 312 + 36}, {3, 312 + 47}, {4, 362 + 100}, {4, 362 + 255},
                   {5, 619 + 30}, {5, 619 + 255}, {5, 890}};
    edit_list([&](tb_handle list) {
        auto* bytes = reinterpret_cast<uint8_t*>(*list);
        for (const auto& c : changes) bytes[size_t(c.item) * record + size_t(c.at)] = uint8_t(0xA5 + c.at);
    });
    std::string err;
    EXPECT_EQ(run("batch jobs.batch", &err), 0) << err;
    EXPECT_EQ(outputs(), (std::vector<std::string>{"m1.mov", "m2.mov", "m3.mov", "m4.mov", "m5.mov", "m6.mov"}));
    EXPECT_FALSE(zp::contains(err, "cannot be read")) << err;
    EXPECT_EQ(list_size(), 6 * record);
}

}  // namespace TEST_FILE_NAMESPACE
