#include "app/zentrel_run_fixture.h"
#include "sources/bridges/bridge_peer.h"

#include "settings/settings_formats.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace TEST_FILE_NAMESPACE {

using zr::quoted;

class zentrel_qtexp : public zr::zentrel_run {
protected:
    std::string tag = bridge_test::use_own_tag();

    std::string environment() const { return "ZENTREL_BRIDGE_TAG=" + tag; }

    // The current setting ("Untitled"): Animation at 24 bits and 29.97 fps, 16-bit sound at the
    // given rate and channels, both kept as they come.
    void lossless_setting(int32_t rate, bool stereo)
    {
        std::string out;
        ASSERT_EQ(run("summary Untitled", nullptr, &out), 0);
        settings_record record;
        set_curr_deflt(record);
        record.option_set(3, 3, 0);
        record.option_set(3, 8, 0);
        record.video_encode_quicktime_codec_type = tb_fourcc("rle ");
        record.video_encode_depth_value = 24;
        record.option_set(5, 8, 1);
        record.video_encode_frame_rate_value = 299700;
        record.audio_encode_quicktime_codec = tb_fourcc("twos");
        record.audio_encode_sample_rate_hz = static_cast<uint32_t>(rate);
        record.audio_encode_sample_depth_bits = 16;
        record.audio_encode_stereo_on = stereo ? 1 : 0;
        save_setting(record, "Untitled");
    }

    std::vector<uint8_t> decoded(const zt::fs::path& input, const std::string& options)
    {
        const zt::fs::path raw = dir / "decoded.raw";
        zt::run("ffmpeg -v error -y " + options.substr(0, options.find('|')) + " -i " + quoted(input.string()) + " " +
                options.substr(options.find('|') + 1) + " " + quoted(raw.string()));
        return zt::read_file(raw);
    }
};

// The peer offers 60 frames of 320 x 240 at 29.97 fps, sound, and an event stream; "zentrel
// qtexp -d out" encodes exactly those frames and samples into "Quicktime Movie Export.mov",
// with the events' chapter, for sound of either byte order, one or two channels and two rates.
TEST_F(zentrel_qtexp, an_exported_movie_is_encoded_frame_for_frame_and_sample_for_sample)
{
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=30000/1001 -frames:v 60 -f rawvideo "
                      "-pix_fmt bgra " + quoted((dir / "frames.bgra").string())),
              0);
    zt::write_text(dir / "events.kxes", "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n"
                                        "\t<chapter time=\"0:0:0.500\">Middle</chapter>\r\n</EventStream>\r\n");
    struct row {
        const char* format;
        int channels;
        int rate;
    } rows[] = {{"sowt", 2, 44100}, {"twos", 1, 22050}, {"twos", 2, 44100}, {"sowt", 1, 22050}};
    for (const row& c : rows) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.channels << " " << c.rate);
        const zt::fs::path samples = dir / "samples.s16le";
        ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i 'sine=frequency=440:sample_rate=" + std::to_string(c.rate) +
                          "' -af 'volume=0.8' -t 2.002 -ac " + std::to_string(c.channels) + " -f s16le " +
                          quoted(samples.string())),
                  0);
        lossless_setting(c.rate, c.channels == 2);
        zt::fs::remove_all(dir / "out");
        zt::fs::create_directories(dir / "out");
        bridge_test::peer p({"--vide", (dir / "frames.bgra").string(), "320x240", "BGRA", "--soun", samples.string(),
                             std::to_string(c.rate), std::to_string(c.channels), c.format, "--maml",
                             (dir / "events.kxes").string(), "--time-scale", "30000", "--frame-duration", "1001"},
                            dir.path(), "zentrel-qtexport-peer");
        ASSERT_TRUE(p.ready());
        std::string err;
        ASSERT_EQ(run("qtexp -d out", &err, nullptr, environment()), 0) << err;
        EXPECT_EQ(p.wait_exit(), 0);
        const zt::fs::path made = dir / "out" / "Quicktime Movie Export.mov";
        ASSERT_TRUE(zt::fs::exists(made)) << err;

        const std::vector<uint8_t> ours = decoded(made, "|-map 0:v:0 -f rawvideo -pix_fmt rgb24");
        const std::vector<uint8_t> theirs =
            decoded(dir / "frames.bgra", "-f rawvideo -pix_fmt bgra -s 320x240|-f rawvideo -pix_fmt rgb24");
        ASSERT_EQ(ours.size(), size_t(320 * 240 * 3 * 60));
        EXPECT_TRUE(ours == theirs);
        const std::vector<uint8_t> sound = decoded(made, "|-map 0:a:0 -f s16le");
        const std::vector<uint8_t> all = zt::read_file(samples);
        // 60 frames at 29.97 fps: 2.002 s of sound.
        const size_t expected = size_t(std::llround(2.002 * c.rate)) * 2 * c.channels;
        ASSERT_EQ(sound.size(), expected);
        EXPECT_TRUE(std::equal(sound.begin(), sound.end(), all.begin()));
        std::string chapters;
        zt::run("ffprobe -v error -show_chapters -show_entries chapter=start_time:chapter_tags=title -of csv=p=0 " +
                    quoted(made.string()),
                &chapters);
        // The chapter at 0.5 s, within one frame of the movie.
        const size_t middle = chapters.find(",Middle");
        ASSERT_NE(middle, std::string::npos) << chapters;
        const size_t line = chapters.rfind('\n', middle);
        EXPECT_NEAR(std::stod(chapters.substr(line == std::string::npos ? 0 : line + 1)), 0.5, 1.001 / 30) << chapters;
        // The hand-shake first, the end request last.
        const std::vector<std::string> log = p.log();
        ASSERT_GE(log.size(), 5u);
        EXPECT_EQ(log[0] + "|" + log[1] + "|" + log[2] + "|" + log[3], "0|1 0|1 1|1 2");
        EXPECT_EQ(log.back(), "3");
    }
}

// A graphics-overlay track beside the picture: a QuickTime output keeps it as a track of its own,
// an AVI output has it merged into the picture (the overlay's yellow box over the picture,
// the picture itself elsewhere).
TEST_F(zentrel_qtexp, the_overlay_track_is_kept_in_quicktime_and_merged_into_avi)
{
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i color=c=blue:size=320x240:rate=30000/1001 -frames:v 30 -f rawvideo "
                      "-pix_fmt bgra " + quoted((dir / "frames.bgra").string())),
              0);
    // The overlay: a yellow, opaque box of 100 x 60 at (160, 120), clear elsewhere ('BGRA' bytes).
    std::vector<uint8_t> overlay(size_t(320) * 240 * 4 * 30, 0);
    for (size_t f = 0; f < 30; ++f)
        for (int y = 120; y < 180; ++y)
            for (int x = 160; x < 260; ++x) {
                uint8_t* p = &overlay[((f * 240 + size_t(y)) * 320 + x) * 4];
                p[1] = p[2] = p[3] = 255;
            }
    zt::write_file(dir / "overlay.bgra", overlay);
    const std::vector<std::string> tracks = {"--vide", (dir / "frames.bgra").string(), "320x240", "BGRA",
                                             "--grol", (dir / "overlay.bgra").string(), "320x240", "BGRA",
                                             "--time-scale", "30000", "--frame-duration", "1001"};
    for (const bool avi : {false, true}) {
        SCOPED_TRACE(avi ? "avi" : "quicktime");
        std::string out;
        ASSERT_EQ(run("summary Untitled", nullptr, &out), 0);
        settings_record record;
        set_curr_deflt(record);
        record.option_set(3, 3, 0);
        record.option_set(3, 8, 0);
        record.video_encode_quicktime_codec_type = tb_fourcc("rle ");
        record.video_encode_depth_value = 24;
        record.option_set(5, 8, 1);
        record.video_encode_frame_rate_value = 299700;
        if (avi) {
            record.output_format = settings_fmt::avi;
            std::snprintf(record.output_file_suffix_value, sizeof record.output_file_suffix_value, ".avi");
        }
        save_setting(record, "Untitled");
        zt::fs::remove_all(dir / "out");
        zt::fs::create_directories(dir / "out");
        bridge_test::peer p(tracks, dir.path(), "zentrel-qtexport-peer");
        std::string err;
        ASSERT_EQ(run("qtexp -d out", &err, nullptr, environment()), 0) << err;
        const zt::fs::path made = dir / "out" / (avi ? "Quicktime Movie Export.avi" : "Quicktime Movie Export.mov");
        ASSERT_TRUE(zt::fs::exists(made)) << err << files_under(dir / "out").size();
        std::string probe;
        zt::run("ffprobe -v error -select_streams v -show_entries stream=index -of csv=p=0 " + quoted(made.string()),
                &probe);
        EXPECT_EQ(std::count(probe.begin(), probe.end(), '\n'), avi ? 1 : 2) << streams(made);
        // The first picture stream's first frame at the box's middle and away from it.
        const std::vector<uint8_t> rgb = decoded(made, "|-map 0:v:0 -frames:v 1 -f rawvideo -pix_fmt rgb24");
        ASSERT_GE(rgb.size(), size_t(320 * 240 * 3));
        auto pixel = [&](int x, int y) { return &rgb[(size_t(y) * 320 + x) * 3]; };
        const uint8_t* inside = pixel(210, 150);
        const uint8_t* outside = pixel(40, 40);
        if (avi) {
            EXPECT_GT(inside[0], 200);
            EXPECT_GT(inside[1], 200);
            EXPECT_LT(inside[2], 80);
        } else {
            EXPECT_LT(inside[0], 60);  // the picture track alone: the box is in the overlay track
            EXPECT_GT(inside[2], 200);
        }
        EXPECT_LT(outside[0], 60);
        EXPECT_GT(outside[2], 200);
    }
}

// A controlling program sends remote command 1399 to a running copy: the exported movie is
// opened and added as the batch's item (the peer sees the hand-shake and the settings request,
// then the end of that connection); 1393 then ends the program.
TEST_F(zentrel_qtexp, remote_command_1399_adds_the_exported_movie_to_a_running_copy)
{
    if (!zt::have_program("dbus-run-session") || !zt::have_program("gdbus"))
        GTEST_SKIP() << "dbus-run-session or gdbus is not installed";
    zt::fs::create_directories(dir / "tmp");
    zt::write_file(dir / "f.raw", std::vector<uint8_t>(32 * 24 * 4 * 3, 9));
    zt::write_text(dir / "e.kxes", "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n</EventStream>\r\n");
    const std::string send = "gdbus call --session --timeout 60 --dest org.zentrel.win.CMainClassW.TZentrel_20VO "
                             "--object-path /win/CMainClassW/TZentrel_20VO --method org.zentrel.Window.WindowMessage ";
    zt::write_text(dir / "inner.sh",
                   "peer=" + quoted((zt::bin_dir() / "zentrel-qtexport-peer").string()) + "\n" +
                       "$peer --vide f.raw 32x24 BGRA --maml e.kxes --connections 0 --log peer.log --ready ready & p=$!\n"
                       "trap 'kill $p 2>/dev/null' EXIT\n"
                       "while [ ! -e ready ]; do sleep 0.05; done\n" +
                       quoted((zt::bin_dir() / "zentrel").string()) + " -noquit 2>program.txt & z=$!\n"
                       "until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
                       "--method org.freedesktop.DBus.NameHasOwner org.zentrel.win.CMainClassW.TZentrel_20VO | "
                       "grep -q true; do kill -0 $z || exit; sleep 0.1; done\n" +
                       send + "1399 0 0 [] >/dev/null\n"
                       "until grep -qx 3 peer.log 2>/dev/null; do kill -0 $z || exit; sleep 0.1; done\n" +
                       send + "1393 0 0 [] >/dev/null\n"
                       "wait $z; echo exit=$?\n");
    const std::string script = "cd " + quoted(dir.path().string()) + " && export QT_QPA_PLATFORM=offscreen ZENTREL_HOME=home TMPDIR=" +
                               quoted((dir / "tmp").string()) + " " + environment() +
                               " && unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS"
                               " && timeout " + zt::hang_limit() + " dbus-run-session -- bash inner.sh";
    std::string out;
    zt::run(script + " 2>&1", &out);
    EXPECT_TRUE(zr::contains(out, "exit=0")) << out << zt::read_text(dir / "program.txt");
    // The hand-shake (the movie, its two tracks), the settings block, and the end of the
    // connection: nothing else is asked until the item is encoded.
    EXPECT_EQ(zt::read_text(dir / "peer.log"), "0\n1 0\n1 1\n0\n3\n");
}

}  // namespace TEST_FILE_NAMESPACE
