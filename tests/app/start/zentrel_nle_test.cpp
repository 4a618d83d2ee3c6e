#include "app/zentrel_run_fixture.h"
#include "sources/bridges/bridge_peer.h"

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

using zr::quoted;

class zentrel_nle : public zr::zentrel_run {
protected:
    std::string tag = bridge_test::use_own_tag();

    std::string environment() const { return "ZENTREL_BRIDGE_TAG=" + tag; }

    // The current setting ("Untitled"): Animation at 24 bits and 29.97 fps, 16-bit stereo 48 kHz
    // sound, both kept as they come. A first start makes the stock settings; this one then
    // takes the place of theirs.
    void lossless_setting()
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
        record.audio_encode_sample_rate_hz = 48000;
        record.audio_encode_sample_depth_bits = 16;
        record.audio_encode_stereo_on = 1;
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

// The peer offers 300 frames of a 320 x 240 timeline from its frame 100, stereo sound at 48 kHz,
// and markers; "zentrel nle -d out" encodes exactly those frames and samples, with the markers'
// chapters, and ends with the job.
TEST_F(zentrel_nle, a_handed_over_timeline_is_encoded_frame_for_frame_and_sample_for_sample)
{
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=30000/1001 -frames:v 300 -f rawvideo "
                      "-pix_fmt bgra " + quoted((dir / "frames.bgra").string())),
              0);
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i 'sine=frequency=440:sample_rate=48000,aformat=channel_layouts=stereo,"
                      "aeval=val(0)|-val(0)*0.5' -t 13.5 -f s16le " + quoted((dir / "samples.s16le").string())),
              0);
    lossless_setting();
    zt::fs::create_directories(dir / "out");
    bridge_test::peer p({"--video", "320x240", "--frames", (dir / "frames.bgra").string(), "--audio", "48000",
                         "--channels", "2", "--samples", (dir / "samples.s16le").string(), "--time-scale", "30000",
                         "--frame-duration", "1001", "--first-frame", "100", "--end-frame", "400", "--events", "rich"},
                        dir.path());
    ASSERT_TRUE(p.ready());
    std::string err;
    ASSERT_EQ(run("nle -d out", &err, nullptr, environment()), 0) << err;
    EXPECT_EQ(p.wait_exit(), 0);
    const zt::fs::path made = dir / "out" / "Zavodoro.mov";
    ASSERT_TRUE(zt::fs::exists(made)) << err;

    std::string probe;
    zt::run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,duration -of csv=p=0 " +
                quoted(made.string()),
            &probe);
    ASSERT_EQ(probe.substr(probe.find(',')), ",300\n") << streams(made);
    EXPECT_NEAR(std::stod(probe), 10.01, 0.001);
    // Every frame is the peer's frame 100 + i (the file's frame i).
    const std::vector<uint8_t> ours = decoded(made, "|-map 0:v:0 -f rawvideo -pix_fmt rgb24");
    const std::vector<uint8_t> theirs =
        decoded(dir / "frames.bgra", "-f rawvideo -pix_fmt bgra -s 320x240|-f rawvideo -pix_fmt rgb24");
    ASSERT_EQ(ours.size(), size_t(320 * 240 * 3 * 300));
    EXPECT_TRUE(ours == theirs);
    // The sound from timeline sample 160,160 (frame 100) on, for 10.01 s.
    const std::vector<uint8_t> sound = decoded(made, "|-map 0:a:0 -f s16le");
    const std::vector<uint8_t> all = zt::read_file(dir / "samples.s16le");
    ASSERT_EQ(sound.size(), size_t(480480 * 4));
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), all.begin() + 160160 * 4));
    // The markers' chapters at their times.
    std::string chapters;
    zt::run("ffprobe -v error -show_chapters -show_entries chapter=start_time:chapter_tags=title -of csv=p=0 " +
                quoted(made.string()),
            &chapters);
    EXPECT_EQ(chapters, "0.000000,Opening\n4.000000,End\n");
    // The requests: the four info records first, the markers from -1 until none is left, and the
    // end request last.
    const std::vector<std::string> log = p.log();
    ASSERT_GE(log.size(), 12u);
    EXPECT_EQ(log[0] + log[1] + log[2] + log[3], "4137");
    EXPECT_EQ(log[4].substr(0, 2), "6 ");
    EXPECT_EQ(log.back(), "9");
}

TEST_F(zentrel_nle, without_a_peer_the_hand_over_jobs_fail_naming_the_missing_channel)
{
    zt::fs::create_directories(dir / "out");
    for (const char* job : {"nle", "qtexp"}) {
        std::string err;
        EXPECT_EQ(run(std::string(job) + " -d out", &err, nullptr, environment()), 1) << job;
        EXPECT_TRUE(zr::contains(err, "nothing offers")) << job << ": " << err;
        EXPECT_TRUE(files_under(dir / "out").empty()) << job;
    }
}

// A controlling program sends remote command 1398 to a running copy: the editing
// application's timeline is opened and added as the batch's item (the peer sees the four info
// requests and the markers, then the end of that connection); 1393 then ends the program.
TEST_F(zentrel_nle, remote_command_1398_adds_the_handed_over_timeline_to_a_running_copy)
{
    if (!zt::have_program("dbus-run-session") || !zt::have_program("gdbus"))
        GTEST_SKIP() << "dbus-run-session or gdbus is not installed";
    zt::fs::create_directories(dir / "tmp");
    const std::string send = "gdbus call --session --timeout 60 --dest org.zentrel.win.CMainClassW.TZentrel_20VO "
                             "--object-path /win/CMainClassW/TZentrel_20VO --method org.zentrel.Window.WindowMessage ";
    zt::write_text(dir / "inner.sh",
                   "peer=" + quoted((zt::bin_dir() / "zentrel-nle-peer").string()) + "\n" +
                       "$peer --video 32x24 --end-frame 30 --audio 8000 --events 2 --connections 0 --log peer.log "
                       "--ready ready & p=$!\n"
                       "trap 'kill $p 2>/dev/null' EXIT\n"
                       "while [ ! -e ready ]; do sleep 0.05; done\n" +
                       quoted((zt::bin_dir() / "zentrel").string()) + " -noquit 2>program.txt & z=$!\n"
                       "until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
                       "--method org.freedesktop.DBus.NameHasOwner org.zentrel.win.CMainClassW.TZentrel_20VO | "
                       "grep -q true; do kill -0 $z || exit; sleep 0.1; done\n" +
                       send + "1398 0 0 [] >/dev/null\n"
                       "until grep -qx 9 peer.log 2>/dev/null; do kill -0 $z || exit; sleep 0.1; done\n" +
                       send + "1393 0 0 [] >/dev/null\n"
                       "wait $z; echo exit=$?\n");
    const std::string script = "cd " + quoted(dir.path().string()) + " && export QT_QPA_PLATFORM=offscreen ZENTREL_HOME=home TMPDIR=" +
                               quoted((dir / "tmp").string()) + " " + environment() +
                               " && unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS"
                               " && timeout " + zt::hang_limit() + " dbus-run-session -- bash inner.sh";
    std::string out;
    zt::run(script + " 2>&1", &out);
    EXPECT_TRUE(zr::contains(out, "exit=0")) << out << zt::read_text(dir / "program.txt");
    EXPECT_EQ(zt::read_text(dir / "peer.log"), "4\n1\n3\n7\n6 6 0 0 0 0 0 0 0 0 0 0 -1 -1 0\n6 6 0 0 0 0 0 0 0 0 0 0 0 -1 0\n"
                                              "6 6 0 0 0 0 0 0 0 0 0 0 1 -1 0\n9\n");
}

}  // namespace TEST_FILE_NAMESPACE
