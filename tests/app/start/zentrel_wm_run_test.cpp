// The whole program writing Windows Media files from its command line: a stock setting's
// WMV read by ffprobe, mediainfo and GStreamer and compared with ffmpeg's own encoders; the
// item's events as script commands and chapters, the metadata, two target rates, sound only,
// and a disk that fills up.
#include "app/zentrel_run_fixture.h"
#include "settings/settings_record.h"
#include "settings/settings_stock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using zr::contains;
using zr::quoted;
using zr::zentrel_run;

namespace {

std::string probe(const zt::fs::path& file, const std::string& what)
{
    std::string out;
    zt::run("ffprobe -v error " + what + " -of csv=p=0 " + quoted(file.string()), &out);
    return out;
}

std::string psnr(const zt::fs::path& made, const zt::fs::path& source)
{
    std::string out;
    zt::run("ffmpeg -v info -i " + quoted(made.string()) + " -i " + quoted(source.string()) +
                " -lavfi '[0:v][1:v]psnr' -f null - 2>&1 | grep -o 'average:[0-9.]*' | cut -d: -f2",
            &out);
    return out;
}

// The script stream's commands as "seconds type text", from ffprobe's dump of the packets.
std::vector<std::string> script_commands(const zt::fs::path& file)
{
    std::string dump;
    zt::run("ffprobe -v error -select_streams d:0 -show_packets -show_data " + quoted(file.string()), &dump);
    std::vector<std::string> commands;
    std::istringstream lines(dump);
    std::string line, time;
    std::vector<uint8_t> bytes;
    while (std::getline(lines, line)) {
        if (line.rfind("pts_time=", 0) == 0)
            time = line.substr(9, 5);
        else if (line.size() > 10 && line[8] == ':' && line[9] == ' ') {
            // "00000000: 5500 5200 ...  U.R." : up to eight groups of two bytes.
            std::istringstream groups(line.substr(10, 39));
            std::string group;
            while (groups >> group)
                for (size_t i = 0; i + 2 <= group.size(); i += 2)
                    bytes.push_back(uint8_t(std::stoi(group.substr(i, 2), nullptr, 16)));
        }
        else if (line == "[/PACKET]") {
            // Two texts of 16-bit characters, each ending in a NUL; plain ASCII here.
            std::string texts[2];
            int which = 0;
            for (size_t i = 0; i + 1 < bytes.size() && which < 2; i += 2) {
                if (bytes[i] == 0 && bytes[i + 1] == 0)
                    ++which;
                else
                    texts[which] += char(bytes[i]);
            }
            commands.push_back(time + " " + texts[0] + " " + texts[1]);
            bytes.clear();
        }
    }
    return commands;
}

}  // namespace

// A stock setting: ffprobe, mediainfo and GStreamer agree on the streams, ffmpeg decodes it
// without a word, the sound is exactly ffmpeg's own Windows Media Audio encode of the source's
// samples and the picture as close to the source as ffmpeg's own WMV1 at the same rate.
TEST_F(zentrel_run, a_stock_windows_media_setting_makes_a_wmv_every_reader_agrees_on)
{
    mf::make_movie(dir, "in.mov", "-c:v mjpeg -q:v 3 -c:a pcm_s16le -ac 2", "testsrc2=size=320x240:rate=30", "4",
                   44100);
    zt::fs::create_directory(dir / "out");
    std::string err;
    ASSERT_EQ(run("file in.mov 'WMV big download' -d out", &err), 0) << err;
    const zt::fs::path made = dir / "out" / "in.wmv";
    ASSERT_TRUE(zt::fs::exists(made)) << err;
    EXPECT_EQ(probe(made, "-show_entries stream=codec_name,width,height,sample_rate,channels"),
              "wmav2,44100,2\nwmv1,320,240\n");
    EXPECT_NEAR(std::stod(probe(made, "-show_entries format=duration")), 4.0, 0.05);
    EXPECT_TRUE(decodes_cleanly(made));
    std::string info;
    zt::run("mediainfo --Inform='Video;%Format% %Width%x%Height% %FrameRate%' " + quoted(made.string()), &info);
    EXPECT_EQ(info, "WMV1 320x240 30.000\n");
    zt::run("mediainfo --Inform='Audio;%Format% %SamplingRate% %Channels%' " + quoted(made.string()), &info);
    EXPECT_EQ(info, "WMA 44100 2\n");
    zt::run("gst-discoverer-1.0 " + quoted(made.string()), &info);
    EXPECT_TRUE(contains(info, "Windows Media Video 7")) << info;
    EXPECT_TRUE(contains(info, "Width: 320") && contains(info, "Height: 240")) << info;
    EXPECT_TRUE(contains(info, "Sample rate: 44100")) << info;
    EXPECT_TRUE(contains(info, "Duration: 0:00:04.0")) << info;

    // The same samples through ffmpeg's encoder at the setting's 64 kbit/s decode identically.
    std::string ours, theirs;
    zt::run("ffmpeg -v error -i " + quoted(made.string()) + " -map 0:a -f s16le - | md5sum", &ours);
    zt::run("ffmpeg -v error -i " + quoted((dir / "in.mov").string()) +
                " -map 0:a -c:a wmav2 -b:a 64k -f asf - | ffmpeg -v error -i - -f s16le - | md5sum",
            &theirs);
    EXPECT_EQ(ours, theirs);
    // The setting's 400 kbit/s with a key frame every eight seconds.
    const zt::fs::path reference = dir / "reference.wmv";
    ASSERT_EQ(zt::run("ffmpeg -v error -i " + quoted((dir / "in.mov").string()) +
                      " -an -c:v wmv1 -b:v 409600 -g 240 -f asf " + quoted(reference.string())),
              0);
    EXPECT_NEAR(std::stod(psnr(made, dir / "in.mov")), std::stod(psnr(reference, dir / "in.mov")), 0.5);
}

// The item's events and the setting's texts: two chapters, two links at the same millisecond,
// a caption and a replaced movie become markers and script commands; the title and album keep
// their accents and stars; two target rates give two streams in one exclusion group; the
// file seeks by its index.
TEST_F(zentrel_run, a_windows_media_job_writes_its_events_texts_and_target_rates)
{
    mf::make_movie(dir, "in.mov", "-c:v mjpeg -q:v 3 -c:a pcm_s16le -ac 1", "testsrc2=size=320x240:rate=15", "12",
                   32000);
    zt::write_text(dir / "in.kxes", "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n"
                                    "\t<chapter time=\"0:0:0.000\">Intro</chapter>\r\n"
                                    "\t<open_url time=\"0:0:1.000\" href=\"page.html\" target=\"main\"/>\r\n"
                                    "\t<open_url time=\"0:0:1.000\" href=\"second.html\"/>\r\n"
                                    "\t<display_text time=\"0:0:1.500\">Hello</display_text>\r\n"
                                    "\t<chapter time=\"0:0:2.000\">Two</chapter>\r\n"
                                    "\t<replace_movie time=\"0:0:2.500\" href=\"next.wmv\"/>\r\n"
                                    "</EventStream>\r\n");
    settings_record s;
    ASSERT_TRUE(settings_stock_apply("WMV big download", s));
    s.video_encode_frame_rate_value = 150000;
    s.video_encode_keyframes_frequency = 15;
    s.audio_encode_sample_rate_hz = 32000;
    s.audio_encode_data_rate_bits_per_second = 32000;
    s.audio_encode_stereo_on = 1;
    for (uint8_t k = 0; k < 5; ++k)
        s.option_set(5, uint8_t(33 + k), k == 1 || k == 3 ? 1 : 0);
    s.video_encode_windows_media_intelligent_stream_bitrate[1] = 100;
    s.video_encode_windows_media_intelligent_stream_bitrate[3] = 300;
    std::snprintf(s.metadata_title_value, sizeof s.metadata_title_value, "Caf\xC3\xA9 \xE2\x98\x85");
    std::snprintf(s.metadata_album_value, sizeof s.metadata_album_value, "Album \xE2\x98\x85");
    s.option_set(11, 1, 1);
    s.option_set(11, 4, 1);
    zt::fs::create_directories(dir / "home" / "Zentrel Settings");
    zt::write_text(dir / "home" / "Zentrel Settings" / "WM Events", document_text(s));
    zt::fs::create_directory(dir / "out");
    std::string err;
    ASSERT_EQ(run("file in.mov 'WM Events' -d out", &err), 0) << err;
    const zt::fs::path made = dir / "out" / "in.wmv";
    ASSERT_TRUE(zt::fs::exists(made)) << err;
    EXPECT_EQ(probe(made, "-show_entries stream=codec_type,codec_name"),
              "wmav2,audio\nwmv1,video\nwmv1,video\nunknown,data\n");
    EXPECT_EQ(probe(made, "-show_entries chapter=start_time:chapter_tags=title"), "0.000000,Intro\n2.000000,Two\n");
    const std::string tags = probe(made, "-show_entries format_tags=title,album");
    EXPECT_TRUE(contains(tags, "Caf\xC3\xA9 \xE2\x98\x85")) << tags;
    EXPECT_TRUE(contains(tags, "Album \xE2\x98\x85")) << tags;
    // Commands at their times, in the order written: the second link on the frame after
    // the first.
    EXPECT_EQ(script_commands(made), (std::vector<std::string>{"1.000 URL page.html&&main", "1.000 URL second.html",
                                                               "1.500 TEXT Hello", "2.500 FILENAME next.wmv"}));
    // Each stream near its own target (102,400 and 307,200 bit/s) over twelve seconds.
    for (const auto& [stream, target] : {std::pair<const char*, double>{"v:0", 102400}, {"v:1", 307200}}) {
        std::string bytes;
        zt::run("ffprobe -v error -select_streams " + std::string(stream) + " -show_entries packet=size -of csv=p=0 " +
                    quoted(made.string()) + " | awk '{s+=$1} END {print s+0}'",
                &bytes);
        const double rate = std::stod(bytes) * 8 / 12;
        EXPECT_LT(std::abs(rate - target), std::abs(rate - (target == 102400 ? 307200 : 102400))) << stream << rate;
    }
    std::string header;
    zt::run("head -c 16384 " + quoted(made.string()) + " | od -An -tx1 | tr -d ' \\n'", &header);
    EXPECT_TRUE(contains(header, "dc29e2d6da35d111903400a0c90349be")) << "no mutual exclusion object";
    // A seek lands on the index's key frame without a complaint.
    std::string seek;
    zt::run("ffmpeg -v error -ss 10 -i " + quoted(made.string()) + " -map 0:v:0 -frames:v 1 -f null - 2>&1", &seek);
    EXPECT_EQ(seek, "");
}

// With the setting's video off the file holds sound only and is named ".wma"; a disk that
// fills up fails the job, reported, and nothing stands under the final name.
TEST_F(zentrel_run, a_windows_media_job_without_video_or_room)
{
    mf::make_movie(dir, "in.mov", "-c:v mjpeg -q:v 3 -c:a pcm_s16le -ac 2", "testsrc2=size=320x240:rate=15", "3",
                   44100);
    settings_record s;
    ASSERT_TRUE(settings_stock_apply("WMV big download", s));
    s.option_set(2, 2, 0);
    s.option_set(1, 18, 1);  // the redirector
    s.option_set(1, 14, 1);  // the page
    zt::fs::create_directories(dir / "home" / "Zentrel Settings");
    zt::write_text(dir / "home" / "Zentrel Settings" / "Sound Only", document_text(s));
    zt::fs::create_directory(dir / "out");
    std::string err;
    ASSERT_EQ(run("file in.mov 'Sound Only' -d out -wmserver 'mms://media.example.org/a&b/'", &err), 0) << err;
    EXPECT_EQ(files_under(dir / "out"), (std::vector<std::string>{"in.html", "in.wax", "in.wma"}));
    // The redirector names the sound on the server and is well-formed; the page links to it.
    EXPECT_EQ(zt::run("xmllint --noout " + quoted((dir / "out" / "in.wax").string())), 0);
    EXPECT_TRUE(contains(zt::read_text(dir / "out" / "in.wax"), "mms://media.example.org/a&amp;b/in.wma"))
        << zt::read_text(dir / "out" / "in.wax");
    EXPECT_TRUE(contains(zt::read_text(dir / "out" / "in.html"), "HREF=\"in.wax\""));
    EXPECT_EQ(probe(dir / "out" / "in.wma", "-show_entries stream=codec_name"), "wmav2\n");
    EXPECT_TRUE(decodes_cleanly(dir / "out" / "in.wma"));

    zt::fs::remove_all(dir / "out");
    zt::fs::create_directory(dir / "out");
    // Files may grow to 1,000 KB only: the destination still takes a file, but the work file
    // cannot hold the twenty seconds (about 1.3 MB).
    mf::make_movie(dir, "long.mov", "-c:v mjpeg -q:v 5 -c:a pcm_s16le -ac 2", "testsrc2=size=320x240:rate=30", "20",
                   44100);
    zt::write_text(dir / "full.sh", "cd " + quoted(dir.path().string()) +
                                        " && export QT_QPA_PLATFORM=offscreen ZENTREL_HOME=home TMPDIR=" +
                                        quoted((dir / "tmp").string()) +
                                        " && trap '' XFSZ && ulimit -f 1000 && timeout 120 " +
                                        quoted((zt::bin_dir() / "zentrel").string()) +
                                        " file long.mov 'WMV big download' -d out -log 2>err.txt\n");
    EXPECT_EQ(zt::run("bash " + quoted((dir / "full.sh").string())), 1);
    EXPECT_TRUE(files_under(dir / "out").empty());
    const std::string log = zt::read_text(dir / "QVRErrorLog.txt");
    // The step that met the full disk says so; the unfinished file is not reported again.
    EXPECT_TRUE(contains(log, "A video frame could not be compressed.")) << log << zt::read_text(dir / "err.txt");
    EXPECT_FALSE(contains(log, "The Windows Media file could not be finished.")) << log;
}

}  // namespace TEST_FILE_NAMESPACE
