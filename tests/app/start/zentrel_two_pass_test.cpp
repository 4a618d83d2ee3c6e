// Through the whole program: the "2-pass VBR" stock setting for CD-ROM meets its data rate and
// its peak, and settings naming video effects or Sorenson features this system lacks are
// refused before their output is made while the rest of the batch runs.
#include "app/zentrel_run_fixture.h"
#include "platform/quicktime/qt_atoms.h"
#include "settings/settings_stock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using zr::contains;
using zr::zentrel_run;

namespace {

struct packet {
    int64_t size;
    bool key;
};

// The video packets of a file's first video stream in order.
std::vector<packet> video_packets(const zt::fs::path& file)
{
    std::vector<packet> out;
    for (const std::string& line :
         mf::lines(mf::probe(file, "-select_streams v:0 -show_entries packet=size,flags -of csv=p=0"))) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        out.push_back({std::stoll(line.substr(0, comma)), line.find('K', comma) != std::string::npos});
    }
    return out;
}

// A parameter container naming an effect, as the effects dialog stores it.
tb_handle effect_container(const char (&effect)[5])
{
    tb_handle h = nullptr;
    EXPECT_EQ(qt_new_atom_container(&h), 0);
    const uint8_t what[4] = {uint8_t(effect[0]), uint8_t(effect[1]), uint8_t(effect[2]), uint8_t(effect[3])};
    EXPECT_EQ(qt_insert_child(h, qt_atom_root, tb_fourcc("what"), 1, 0, 4, what, nullptr), 0);
    const uint8_t radius[4] = {0, 0, 0, 3};
    EXPECT_EQ(qt_insert_child(h, qt_atom_root, tb_fourcc("radi"), 1, 0, 4, radius, nullptr), 0);
    return h;
}

std::vector<uint8_t> bytes_of(tb_handle h)
{
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    return {p, p + tb_get_handle_size(h)};
}

}  // namespace

// "QT CD-ROM, Sorenson" with its peak limit on, over six seconds of a busy 320 x 240 picture:
// the analysis pass measures, the plan sets each frame's size, and the final pass's targets
// reach the compressor's quantiser: the video's total lies within 5 % of 71,680 bytes a
// second, no second of frames is more than 10 % over the 143,360-byte peak, and the key
// frames fall every 75 frames as the analysis put them.
TEST_F(zentrel_run, cd_rom_sorenson_two_pass_meets_its_rate_and_peak)
{
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i \"testsrc2=size=320x240:rate=15:duration=6,noise=alls=12:allf=t\" "
                      "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=6 -c:v mjpeg -q:v 2 -c:a pcm_s16le " +
                      mf::q(dir / "busy.mov")),
              0);
    settings_record setting;
    ASSERT_TRUE(settings_stock_apply("QT CD-ROM, Sorenson", setting));
    ASSERT_EQ(setting.video_encode_quicktime_data_rate_mode, 4);
    setting.video_encode_quicktime_data_rate_vbr_peak_limit = 1;
    save_setting(setting, "CD Peak");
    zt::fs::create_directory(dir / "out");
    std::string err;
    ASSERT_EQ(run("file busy.mov 'CD Peak' -d out", &err), 0) << err;
    const std::vector<packet> frames = video_packets(dir / "out" / "busy.mov");
    ASSERT_EQ(frames.size(), 90u);
    int64_t total = 0;
    for (const packet& p : frames) total += p.size;
    const double rate = 71680, peak = 143360;
    std::printf("two-pass through the program: %lld bytes for %.0f (%.1f %%)\n", static_cast<long long>(total),
                rate * 6, 100.0 * total / (rate * 6));
    EXPECT_NEAR(double(total) / (rate * 6), 1.0, 0.05) << total;
    int64_t worst = 0;
    for (size_t i = 0; i + 15 <= frames.size(); ++i) {
        int64_t second = 0;
        for (size_t j = i; j < i + 15; ++j) second += frames[j].size;
        worst = std::max(worst, second);
    }
    EXPECT_LE(double(worst), 1.1 * peak) << worst;
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].key, i % 75 == 0) << "frame " << i;
}

// A setting whose first effect slot names 'blur' (kind 1, drawn into the frames) keeps its
// parameters through saving and loading, and its job is refused before its output is made
// with -8961 naming the effect; the items before and after it are encoded. The refused job
// follows a finished one whose sound track is gone: nothing of it is touched again.
TEST_F(zentrel_run, effects_that_are_not_installed_refuse_their_job_and_the_batch_goes_on)
{
    for (const char* name : {"a.mov", "b.mov", "c.mov"})
        movie(name);
    settings_record setting;
    set_curr_deflt(setting);
    setting.option_set(4, 8, 1);
    setting.video_process_quicktime_effects_enabled[0] = 1;
    setting.video_process_quicktime_effects_type[0] = 1;
    setting.handles[settings_h_effect1] = effect_container("blur");
    const std::vector<uint8_t> stored = bytes_of(setting.handles[settings_h_effect1]);

    // Saved and loaded again, the slot keeps its bytes.
    const std::string document = document_text(setting);
    settings_record loaded;
    bool modified = false;
    ASSERT_EQ(settings_from_document(loaded, modified, document.c_str()), 0);
    ASSERT_NE(loaded.handles[settings_h_effect1], nullptr);
    EXPECT_EQ(bytes_of(loaded.handles[settings_h_effect1]), stored);
    EXPECT_EQ(loaded.video_process_quicktime_effects_enabled[0], 1);
    EXPECT_EQ(document_text(loaded), document);

    save_setting(setting, "Blurred");
    zt::fs::create_directory(dir / "out");
    zt::write_text(dir / "jobs.ini", "[batch]\nname=Jobs.batch\ndestination=out\n"
                                     "[files]\nfile1=a.mov\nsetting1=Untitled\nfile2=b.mov\nsetting2=Blurred\n"
                                     "file3=c.mov\nsetting3=Untitled\n");
    std::string err;
    run("text jobs.ini -log", &err);
    EXPECT_EQ(files_under(dir / "out"), (std::vector<std::string>{"a.mov", "c.mov"})) << err;
    EXPECT_TRUE(contains(err, "'blur' (slot 1)")) << err;
    EXPECT_TRUE(contains(err, "-8961")) << err;
    EXPECT_FALSE(contains(err, "AddressSanitizer")) << err;
    const std::string log = zt::read_text(dir / "QVRBatchLog.txt");
    EXPECT_TRUE(contains(log, "Batch finished with 1 failures")) << log;
    EXPECT_TRUE(decodes_cleanly(dir / "out" / "c.mov"));

    // The fourth slot is the one added as a track: its job from the command line is refused
    // the same way.
    setting.video_process_quicktime_effects_enabled[0] = 0;
    setting.video_process_quicktime_effects_enabled[3] = 1;
    setting.handles[settings_h_effect4] = effect_container("fire");
    save_setting(setting, "Fire Track");
    zt::fs::create_directory(dir / "track");
    EXPECT_EQ(run("file a.mov 'Fire Track' -d track", &err), 1);
    EXPECT_TRUE(contains(err, "'fire' (slot 4)")) << err;
    EXPECT_TRUE(files_under(dir / "track").empty());
}

// The Sorenson watermark and media key have no compressor here: a job asking for either is
// refused naming it, before its output is made.
TEST_F(zentrel_run, sorenson_watermark_and_media_key_are_refused_as_not_installed)
{
    movie("in.mov");
    const struct {
        const char* name;
        uint8_t item;
        const char* said;
    } rows[] = {
        {"Watermarked", 4, "The Sorenson Video watermark"},
        {"Keyed", 3, "The Sorenson Video media key"},
    };
    for (const auto& r : rows) {
        settings_record setting;
        ASSERT_TRUE(settings_stock_apply("QT CD-ROM, Sorenson", setting));
        setting.option_set(6, r.item, 1);
        std::snprintf(setting.video_encode_quicktime_sorenson_access_key,
                      sizeof setting.video_encode_quicktime_sorenson_access_key, "%s", "key");
        save_setting(setting, r.name);
        const zt::fs::path out = dir / r.name;
        zt::fs::create_directory(out);
        std::string err;
        EXPECT_NE(run(std::string("file in.mov '") + r.name + "' -d '" + out.string() + "'", &err), 0);
        EXPECT_TRUE(contains(err, r.said)) << err;
        EXPECT_TRUE(files_under(out).empty()) << r.name;
    }
}

}  // namespace TEST_FILE_NAMESPACE
