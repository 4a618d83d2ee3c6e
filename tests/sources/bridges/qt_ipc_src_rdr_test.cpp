/*
 * Runs a reader against a separate peer process and compares both what the reader hands back and
 * what the peer logged with values worked out here. A tag is taken before a peer starts, because
 * the peer inherits it through the environment and the channel opened afterwards has to look for
 * the same object names. The channel comes next and the reader on top of it; a reader call then
 * turns into numbered requests that the peer writes down. Locals end in reverse order, so the
 * connection closes, which sends the end request, before the peer is ended.
 */
#include "sources/bridges/qt_ipc_src_rdr.h"

#include "annotations/maml.h"
#include "base/kx_exception.h"
#include "framework/frame_format.h"
#include "framework/space_frame.h"
#include "platform/toolbox/tb_types.h"
#include "sources/bridges/kx_ipc.h"

#include "bridge_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace TEST_FILE_NAMESPACE {

using bridge_test::peer;
using bridge_test::use_own_tag;

// Has to be passed to the peer helper, whose default is a different program.
constexpr const char* peer_program = "zentrel-qtexport-peer";

// Changes the environment of the whole process, so the caller has to unset XDG_CONFIG_HOME before
// the folder goes away. Call it before making the connection, so that the limit is in place
// whenever the reader looks it up.
void set_reply_limit(const zt::temp_dir& dir, int seconds)
{
    zt::fs::create_directories(dir / "config/Zentrel");
    // The value is in seconds: a 2 written here shows up as 2000 in reply_limit_ms().
    zt::write_text(dir / "config/Zentrel/registry.ini", "[Bridges]\nReplyLimit=" + std::to_string(seconds) + "\n");
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
}

// A connection to a peer: the channel opened as the program opens it, then the reader.
struct connection {
    // Declared before the reader, which holds a plain pointer to it: members are destroyed in
    // reverse order, so the reader goes while the channel still exists.
    kx_ipc channel;
    std::unique_ptr<qt_ipc_src_rdr> reader;

    // Throws because a constructor cannot use the fatal test assertions. The reader's own
    // constructor may throw kx_exception when the peer's first answers are wrong; the channel is
    // then closed by its destructor.
    connection()
    {
        // The sizes are 0 because opening takes them from the blocks the peer has already made.
        if (channel.open(kx_ipc::ipc_open, 0, 0, "ZentrelQTExport") != kx_ipc::ipc_opened)
            throw std::runtime_error("the peer's channel did not open");
        reader = std::make_unique<qt_ipc_src_rdr>(nullptr, &channel);
    }
};

// Interleaved 16-bit samples: frame f of channel c is f * 3 + c * 1000 (wrapping).
std::vector<int16_t> sample_pattern(int frames, int channels)
{
    // The code also subtracts 30000, so channel 0 starts at -30000 and channel 1 at -29000. Over
    // 3,000 stereo frames the values run from -30000 to -20003, so no sample there equals 0
    // (silence) or 99 (an untouched buffer entry).
    std::vector<int16_t> s(size_t(frames) * channels);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            s[size_t(f) * channels + c] = static_cast<int16_t>(f * 3 + c * 1000 - 30000);
    return s;
}

// Writes the low byte first whatever the host's byte order: -30000 is 0x8AD0 and becomes D0 8A.
void write_samples(const zt::fs::path& path, const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(samples[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>((samples[i] >> 8) & 0xFF);
    }
    zt::write_file(path, bytes);
}

// The requests of the peer's log that are media-data requests ("2 track time count").
std::vector<std::string> media_requests(const peer& p)
{
    std::vector<std::string> out;
    // The log is read afresh at each call, so the result holds what the peer has logged up to now.
    // The space in the prefix keeps out lines whose first number merely begins with 2.
    for (const std::string& line : p.log())
        if (line.rfind("2 ", 0) == 0)
            out.push_back(line);
    return out;
}

TEST(qt_ipc_src_rdr, the_track_list_is_fetched_once_and_counted_by_kind)
{
    use_own_tag();
    zt::temp_dir dir;
    {
        // The first peer offers no tracks. Its scope ends it before a second one starts under the
        // same tag and with the same log and ready files.
        peer p({}, dir.path(), peer_program);
        {
            // The connection must be gone before the wait below: its destruction sends the end
            // request on which the peer exits. With it still open the wait would run its full ten
            // seconds and give -1.
            connection c;
            EXPECT_EQ(c.reader->get_num_tracks(qt_src_rdr::media_all), 0);
        }
        EXPECT_EQ(p.wait_exit(), 0);  // the end request is logged as the peer takes it
        // Request 0 asks for the track count and 3 ends the connection. With no tracks there is no
        // request 1, which asks for one track's description.
        EXPECT_EQ(p.log(), (std::vector<std::string>{"0", "3"}));
    }
    // One 8 x 4 frame of four-byte pixels, 128 bytes; the picture track and the overlay track
    // share it.
    zt::write_file(dir / "f.raw", std::vector<uint8_t>(8 * 4 * 4, 7));
    write_samples(dir / "s.raw", sample_pattern(10, 1));
    // The order of the options sets the track indices used below: picture 0, overlay 1, text 2,
    // sound 3.
    peer p({"--vide", (dir / "f.raw").string(), "8x4", "BGRA", "--grol", (dir / "f.raw").string(), "8x4", "BGRA",
            "--other", "text", "--soun", (dir / "s.raw").string(), "22254.5454", "1", "sowt"},
           dir.path(), peer_program);
    connection c;
    qt_ipc_src_rdr& r = *c.reader;
    // The overlay counts as video, and the text track counts only in the total: 2 + 1 + 1 = 4.
    EXPECT_EQ(r.get_num_tracks(qt_src_rdr::media_all), 4);
    EXPECT_EQ(r.get_num_tracks(qt_src_rdr::media_video), 2);
    EXPECT_EQ(r.get_num_tracks(qt_src_rdr::media_sound), 1);
    EXPECT_EQ(r.get_num_tracks(qt_src_rdr::media_annotation), 0);
    // A kind that no track has gives 0 rather than an error.
    EXPECT_EQ(r.get_num_tracks(3), 0);
    // For video, subtype 0 means the plain pictures and not a wildcard, so the overlay is left
    // out. With media_all the overlay is counted although the subtype given is 0.
    EXPECT_EQ(r.get_num_subtype_tracks(qt_src_rdr::media_video, 0), 1);
    EXPECT_EQ(r.get_num_subtype_tracks(qt_src_rdr::media_video, tb_fourcc("GROL")), 1);
    EXPECT_EQ(r.get_num_subtype_tracks(qt_src_rdr::media_sound, tb_fourcc("GROL")), 0);
    EXPECT_EQ(r.get_num_subtype_tracks(qt_src_rdr::media_all, 0), 4);
    QTExportVideoInfo video;
    r.get_video_info(1, video);
    EXPECT_EQ(video.right, 8);
    EXPECT_EQ(video.bottom, 4);
    EXPECT_EQ(video.frameCount, -1);
    EXPECT_EQ(video.codecType, tb_fourcc("BGRA"));
    QTExportAudioInfo sound;
    r.get_audio_info(3, sound);
    // The rate 22254.5454 is rounded to the nearest whole number; cutting the fraction off would
    // give 22254.
    EXPECT_EQ(sound.sampleRate, 22255);
    EXPECT_EQ(sound.numChannels, 1);
    EXPECT_EQ(sound.sampleSize, 16);
    EXPECT_EQ(sound.sampleCount, 10);
    // The pattern wraps at 8 bits: byte 0 is 3, byte 36 is 255 and byte 37 is 262 - 256 = 6. A
    // shifted or shortened copy therefore shows.
    uint8_t settings[264];
    r.get_settings(settings);
    for (size_t i = 0; i < sizeof settings; ++i)
        ASSERT_EQ(settings[i], static_cast<uint8_t>(i * 7 + 3)) << i;
    // A track of an uncounted kind keeps its index and can still be described.
    QTExportTrackInfo info;
    r.get_track_info(2, info);
    EXPECT_EQ(info.type, tb_fourcc("text"));
    EXPECT_EQ(info.trackIndex, 2);
}

// Sound runs by the rules of the request loop: silence before the track and after its end,
// early answers skipped, long answers cut, short answers asked on from where they stopped, and
// big-endian samples in native order.
TEST(qt_ipc_src_rdr, sound_runs_come_back_whole_in_native_order)
{
    const int frames = 3000;
    const std::vector<int16_t> pattern = sample_pattern(frames, 2);
    // The request lists follow from the start, the count and the answers' length. From -100, the
    // first 100 frames are silence and 900 are asked for at 0. At 2990 only 10 frames are left, so
    // 90 more are asked for at 3000 and become silence. In chunks of 100, a run of 250 leaves 150
    // to ask for at 100 and then 50 at 200.
    struct row {
        const char* name;
        std::vector<std::string> options;
        int32_t start;
        int32_t count;
        std::vector<std::string> requests;  // the media requests, when they matter
    } rows[] = {
        {"wholly before the track", {}, -500, 500, {}},
        {"from -100", {}, -100, 1000, {"2 0 0 900"}},
        {"past the end", {}, 2990, 100, {"2 0 2990 100", "2 0 3000 90"}},
        {"early answers", {"--sound-early", "10"}, 500, 200, {"2 0 500 200"}},
        {"long answers", {"--misbehave", "sound-long"}, 500, 200, {"2 0 500 200"}},
        {"short answers", {"--sound-chunk", "100"}, 0, 250, {"2 0 0 250", "2 0 100 150", "2 0 200 50"}},
        {"big-endian", {}, 0, 3000, {"2 0 0 3000"}},
    };
    for (const row& c : rows) {
        use_own_tag();
        zt::temp_dir dir;
        write_samples(dir / "s.raw", pattern);
        // The file is the same for both byte orders; only the format given to the peer differs, so
        // the expected values do not change either.
        std::vector<std::string> args = {"--soun", (dir / "s.raw").string(), "44100", "2",
                                         std::string(c.name) == "big-endian" ? "twos" : "sowt"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        peer p(args, dir.path(), peer_program);
        connection conn;
        QTExportAudioInfo info;
        conn.reader->get_audio_info(0, info);
        EXPECT_EQ(info.sampleRate, 44100);
        EXPECT_EQ(info.sampleCount, frames);
        EXPECT_EQ(info.dataFormat, std::string(c.name) == "big-endian" ? tb_fourcc("twos") : tb_fourcc("sowt"));
        // Filled with 99, which is neither silence nor a value of the pattern, so an entry the
        // reader skipped fails the comparison.
        std::vector<int16_t> left(size_t(c.count), 99), right(size_t(c.count), 99);
        // One buffer per channel: the samples arrive interleaved and have to come back separated.
        int16_t* buffers[2] = {left.data(), right.data()};
        conn.reader->get_audio_samples(0, c.start, c.count, buffers);
        for (int32_t i = 0; i < c.count; ++i) {
            // For the run from 2990, entry 9 is frame 2999, the last real one, and entry 10 is
            // frame 3000, where silence is expected.
            const int32_t f = c.start + i;
            const bool inside = f >= 0 && f < frames;
            ASSERT_EQ(left[size_t(i)], inside ? pattern[size_t(f) * 2] : 0) << c.name << " frame " << f;
            ASSERT_EQ(right[size_t(i)], inside ? pattern[size_t(f) * 2 + 1] : 0) << c.name << " frame " << f;
        }
        // Compares the order and number of requests too, so a repeated or needless request fails
        // even when the samples are right.
        EXPECT_EQ(media_requests(p), c.requests) << c.name;
    }
}

// An annotation text of 10,000 bytes in chunks of 4,096 takes three requests and gives every
// event of the document.
TEST(qt_ipc_src_rdr, annotation_text_comes_in_chunks_and_is_read_whole)
{
    use_own_tag();
    zt::temp_dir dir;
    std::string doc = "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n";
    const int events = 40;
    for (int i = 0; i < events; ++i)
        doc += "\t<display_text time=\"0:0:" + std::to_string(i) + ".000\" duration=\"0:0:1.000\">Event " +
               std::to_string(i) + "</display_text>\r\n";
    const std::string end = "</EventStream>\r\n";
    // The 9 stands for the comment's own characters: 4 to open it, 3 to close it and 2 for the
    // line end. The padding follows the events and pushes the closing tag into the last chunk.
    doc += "<!--" + std::string(10000 - doc.size() - end.size() - 9, ' ') + "-->\r\n" + end;
    ASSERT_EQ(doc.size(), 10000u);
    zt::write_text(dir / "e.kxes", doc);
    peer p({"--maml", (dir / "e.kxes").string(), "--text-chunk", "4096"}, dir.path(), peer_program);
    connection c;
    maml list;
    c.reader->get_annotations(0, list);
    EXPECT_EQ(list.size(), uint32_t(events));
    // The third number is the byte offset into the text: 4,096 + 4,096 + 1,808 bytes make up the
    // 10,000.
    EXPECT_EQ(media_requests(p), (std::vector<std::string>{"2 0 0 1", "2 0 4096 1", "2 0 8192 1"}));
}

// Every pixel format the wrap takes ends in the frame exactly as the picture it was made from:
// one ffmpeg-made picture in RGBA (and in planar 4:2:2), repacked by ffmpeg into each format.
// The frame's time and duration are the answer's, its location unknown.
TEST(qt_ipc_src_rdr, frames_of_every_pixel_format_match_ffmpeg_s_picture)
{
    // Four-byte colour formats go into RGBA frames, three-byte ones into RGB frames and packed
    // 4:2:2 into planar Y21 frames. 'yuvs' and 'yuvu' are both fed the same yuyv422 bytes and must
    // give the same picture.
    struct row {
        const char* format;
        const char* ffmpeg_format;
        uint32_t frame_type;
    } rows[] = {
        {"RGBA", "rgba", tb_fourcc("RGBA")}, {"BGRA", "bgra", tb_fourcc("RGBA")},   {"ABGR", "abgr", tb_fourcc("RGBA")},
        {"32", "argb", tb_fourcc("RGBA")},   {"24", "rgb24", tb_fourcc("RGB ")},    {"24BG", "bgr24", tb_fourcc("RGB ")},
        {"2vuy", "uyvy422", tb_fourcc("Y21 ")}, {"yuvs", "yuyv422", tb_fourcc("Y21 ")},
        {"YVYU", "yvyu422", tb_fourcc("Y21 ")}, {"yuvu", "yuyv422", tb_fourcc("Y21 ")},
    };
    // Three frames of a moving test picture, so that an answer holding the wrong frame does not
    // match.
    const int w = 64, h = 48, frames = 3;
    zt::temp_dir dir;
    const std::string size = " -s " + std::to_string(w) + "x" + std::to_string(h);
    for (const char* planar : {"rgba", "yuv422p"})
        ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 3 -pix_fmt " +
                          std::string(planar) + " -f rawvideo " + (dir / planar).string()),
                  0);
    for (const row& c : rows) {
        use_own_tag();
        const bool yuv = c.frame_type == tb_fourcc("Y21 ");
        // The reference stays in the same colour family as the packed file, so only the order of
        // bytes changes between them and an exact match can be demanded.
        const zt::fs::path picture = dir / (yuv ? "yuv422p" : "rgba");
        const zt::fs::path raw = dir / (std::string(c.format) + ".raw");
        ASSERT_EQ(zt::run("ffmpeg -v error -y -f rawvideo -pix_fmt " + std::string(yuv ? "yuv422p" : "rgba") + size +
                          " -i " + picture.string() + " -pix_fmt " + c.ffmpeg_format + " -f rawvideo " + raw.string()),
                  0);
        const std::vector<uint8_t> expected = zt::read_file(picture);
        // With 24 units a frame, the three frames start at 0, 24 and 48.
        peer p({"--vide", raw.string(), "64x48", c.format, "--frame-duration", "24"}, dir.path(), peer_program);
        connection conn;
        std::unique_ptr<space_frame> frame(frame_format::create_frame(c.frame_type, w, h, frame_insets(0)));
        frame->allocate(nullptr, nullptr);
        frame->get_time().set_scale(600);
        // A time within a frame selects that frame: 50 / 24 gives frame 2, and the reader then
        // replaces the 50 with the frame's own start, 48.
        frame->set_time(50);  // inside the last frame (48 to 72)
        conn.reader->get_video_frame(0, *frame);
        EXPECT_EQ(frame->get_time().get_frame_loc(), -1) << c.format;
        EXPECT_EQ(frame->get_time_value(), 48) << c.format;
        EXPECT_EQ(frame->get_time().get_duration(), 24) << c.format;
        EXPECT_EQ(frame->get_time().get_scale(), 600) << c.format;
        // Counted rather than asserted for each pixel, so a wrong format gives one failure instead
        // of thousands.
        size_t mismatches = 0;
        if (yuv) {
            // A 4:2:2 plane of colour has half the width but the full height: 3,072 bytes of luma
            // and twice 1,536 of chroma, 6,144 a frame. The last frame starts at 12,288.
            const size_t plane_y = size_t(w) * h, plane_c = size_t(w / 2) * h;
            const uint8_t* want = expected.data() + (frames - 1) * (plane_y + 2 * plane_c);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    mismatches += frame->get_rows(0)[y][x] != want[size_t(y) * w + x];
                    if (x < w / 2) {
                        mismatches += frame->get_rows(1)[y][x] != want[plane_y + size_t(y) * (w / 2) + x];
                        mismatches += frame->get_rows(2)[y][x] != want[plane_y + plane_c + size_t(y) * (w / 2) + x];
                    }
                }
        } else {
            // Layers red, green, blue (and alpha); 24-bit formats carry no alpha.
            const int layers = c.frame_type == tb_fourcc("RGB ") ? 3 : 4;
            // The reference has four bytes a pixel even when the frame has three layers, so the
            // step stays 4 and alpha is passed over. The last frame starts at 2 * 12,288 = 24,576.
            const uint8_t* want = expected.data() + (frames - 1) * size_t(w) * h * 4;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int l = 0; l < layers; ++l)
                        mismatches += frame->get_rows(l)[y][x] != want[(size_t(y) * w + x) * 4 + l];
        }
        EXPECT_EQ(mismatches, 0u) << c.format;
    }
}

// A video track's frames are 'RGBA': 4:2:2 answers are converted on the way, within two steps of
// ffmpeg's own conversion of the same picture.
TEST(qt_ipc_src_rdr, four_two_two_answers_fill_rgba_frames_as_ffmpeg_converts_them)
{
    const int w = 64, h = 48;
    zt::temp_dir dir;
    const std::string size = " -s 64x48";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 1 -pix_fmt yuv422p -f rawvideo " +
                      (dir / "picture").string()),
              0);
    // The reference is converted from the same planar picture that is repacked for the peer below,
    // so the two results differ only by the conversion to RGB.
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f rawvideo -pix_fmt yuv422p" + size + " -i " + (dir / "picture").string() +
                      " -pix_fmt rgba -f rawvideo " + (dir / "rgba").string()),
              0);
    const std::vector<uint8_t> expected = zt::read_file(dir / "rgba");
    for (const auto& [format, ffmpeg_format] : {std::pair{"2vuy", "uyvy422"}, {"yuvs", "yuyv422"}, {"YVYU", "yvyu422"}}) {
        use_own_tag();
        const zt::fs::path raw = dir / format;
        ASSERT_EQ(zt::run("ffmpeg -v error -y -f rawvideo -pix_fmt yuv422p" + size + " -i " + (dir / "picture").string() +
                          " -pix_fmt " + ffmpeg_format + " -f rawvideo " + raw.string()),
                  0);
        peer p({"--vide", raw.string(), "64x48", format}, dir.path(), peer_program);
        connection conn;
        std::unique_ptr<space_frame> frame(frame_format::create_frame(tb_fourcc("RGBA"), w, h, frame_insets(0)));
        frame->allocate(nullptr, nullptr);
        frame->set_time(0);
        conn.reader->get_video_frame(0, *frame);
        // Keeps the largest difference over red, green and blue; alpha is not compared. A small
        // tolerance is needed because two converters may round differently.
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int l = 0; l < 3; ++l)
                    worst = std::max(worst, std::abs(frame->get_rows(l)[y][x] - expected[(size_t(y) * w + x) * 4 + l]));
        EXPECT_LE(worst, 2) << format;
    }
}

// An overlay's pixels keep their alpha: opaque where it draws, clear elsewhere.
TEST(qt_ipc_src_rdr, an_overlay_frame_keeps_its_alpha)
{
    use_own_tag();
    zt::temp_dir dir;
    // Yellow and opaque in a 16 x 8 box at (32, 24), clear elsewhere ('BGRA' bytes).
    std::vector<uint8_t> overlay(64 * 48 * 4, 0);
    for (int y = 24; y < 32; ++y)
        for (int x = 32; x < 48; ++x) {
            uint8_t* p = &overlay[(size_t(y) * 64 + x) * 4];
            // In 'BGRA' order byte 0 is blue and stays 0, while green, red and alpha are set.
            p[1] = p[2] = p[3] = 255;
        }
    zt::write_file(dir.path() / "ov.bgra", overlay);
    peer p({"--grol", (dir.path() / "ov.bgra").string(), "64x48", "BGRA"}, dir.path(), peer_program);
    connection conn;
    std::unique_ptr<space_frame> frame(frame_format::create_frame(tb_fourcc("RGBA"), 64, 48, frame_insets(0)));
    frame->allocate(nullptr, nullptr);
    frame->set_time(0);
    conn.reader->get_video_frame(0, *frame);
    // Row 28, column 40 lies inside the box and row 5, column 5 outside. Red at 255 with blue at 0
    // also shows that the two were not swapped.
    EXPECT_EQ(frame->get_rows(3)[28][40], 255);
    EXPECT_EQ(frame->get_rows(0)[28][40], 255);
    EXPECT_EQ(frame->get_rows(2)[28][40], 0);
    EXPECT_EQ(frame->get_rows(3)[5][5], 0);
}

// Each way a component can break the protocol ends in the failure exception (-1, -36) with the
// operation's message and the broken requirement, never in a read outside the blocks.
TEST(qt_ipc_src_rdr, a_component_breaking_the_protocol_is_refused_with_the_reason)
{
    struct row {
        const char* misbehave;
        const char* request;  // "open", "frame", "sound", "text", "info"
        // A part of the expected message, searched for anywhere in the text.
        const char* says;
    } rows[] = {
        {"count-over", "open", "qt_ipc_src_rdr(): IPC Communication request failed: a track count of 257"},
        {"data-small", "open", "fewer than 268 bytes"},
        {"track-fail", "open", "request 1 failed for track 0"},
        {"track-index", "open", "track 0 describes itself as track 1"},
        {"media-fail", "frame", "get_video_frame(): IPC Communication request failed"},
        {"height-0", "frame", "a frame of 8 x 0 pixels"},
        {"size-not-rows", "frame", "not a whole number of rows"},
        {"size-past", "frame", "passes the data block"},
        {"rows-short", "frame", "rows are shorter than its width"},
        {"size-differs", "frame", "size differs from the track's"},
        {"format-unknown", "frame", "pixel format cannot be wrapped"},
        {"sound-late", "sound", "starts after the wanted sample frame"},
        {"sound-past", "sound", "frames pass the data block"},
        {"sound-channels", "sound", "channel count differs"},
        {"sound-8bit", "sound", "not 16-bit 'sowt' or 'twos'"},
        {"sound-format", "sound", "not 16-bit 'sowt' or 'twos'"},
        {"text-stuck", "text", "do not move on"},
        {"text-no-zero", "text", "no end inside the data block"},
        {"text-past", "text", "pass the text's length"},
        {"text-huge", "text", "longer than 16 MiB"},
        {"rate-65536", "info", "outside 1 to 65,535 Hz"},
        {"channels-3", "info", "3 channels (1 or 2)"},
    };
    zt::temp_dir dir;
    zt::write_file(dir / "f.raw", std::vector<uint8_t>(8 * 4 * 4 * 2, 7));
    write_samples(dir / "s.raw", sample_pattern(20000, 1));
    // The text is 9,054 bytes long and the chunk 4,000, so reading it whole takes more than one
    // request; only then can an answer fail to move on.
    zt::write_text(dir / "e.kxes", "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n" + std::string(9000, ' ') +
                                       "</EventStream>\r\n");
    for (const row& c : rows) {
        use_own_tag();
        // The command line is the same for all rows but for the misbehaviour. It fixes the indices
        // used below: picture 0, sound 1, annotations 2.
        peer p({"--vide", (dir / "f.raw").string(), "8x4", "BGRA", "--soun", (dir / "s.raw").string(), "8000", "1",
                "sowt", "--maml", (dir / "e.kxes").string(), "--text-chunk", "4000", "--data-size", "40000",
                "--misbehave", c.misbehave},
               dir.path(), peer_program);
        std::string said;
        // Zeros, so that a row in which nothing is thrown fails the checks on both codes.
        int16_t code = 0, subcode = 0;
        try {
            // Inside the try because the \"open\" rows already fail while the reader is being
            // constructed; none of the branches below applies to them.
            connection conn;
            const std::string request = c.request;
            if (request == "frame") {
                std::unique_ptr<space_frame> frame(frame_format::create_frame(tb_fourcc("RGBA"), 8, 4, frame_insets(0)));
                frame->allocate(nullptr, nullptr);
                frame->set_time(0);
                conn.reader->get_video_frame(0, *frame);
            } else if (request == "sound") {
                std::vector<int16_t> samples(20000);
                int16_t* buffers[1] = {samples.data()};
                conn.reader->get_audio_samples(1, 0, 20000, buffers);
            } else if (request == "text") {
                maml list;
                conn.reader->get_annotations(2, list);
            } else if (request == "info") {
                QTExportAudioInfo info;
                conn.reader->get_audio_info(1, info);
            }
        } catch (const kx_exception& e) {
            // Copied out, since the exception is gone once the handler ends and the checks come
            // after it.
            said = e.message.c_str();
            code = e.code;
            subcode = e.subcode;
        }
        EXPECT_EQ(code, -1) << c.misbehave;
        EXPECT_EQ(subcode, -36) << c.misbehave;
        EXPECT_NE(said.find(c.says), std::string::npos) << c.misbehave << ": " << said;
    }
}

// A component that is stopped or dies mid-request fails that request within the reply limit
// plus a second; later requests fail at once.
TEST(qt_ipc_src_rdr, a_component_that_stops_or_dies_fails_the_request_within_the_limit)
{
    // A stopped peer still exists but does not answer, while a dead one is gone; both have to end
    // in the same exception.
    for (const char* how : {"stop-on-media", "die-on-media"}) {
        use_own_tag();
        zt::temp_dir dir;
        // Set before the connection is made; the reader then reports it in milliseconds.
        set_reply_limit(dir, 2);
        zt::write_file(dir / "f.raw", std::vector<uint8_t>(8 * 4 * 4, 7));
        peer p({"--vide", (dir / "f.raw").string(), "8x4", "BGRA", "--misbehave", how}, dir.path(), peer_program);
        connection conn;
        EXPECT_EQ(conn.reader->reply_limit_ms(), 2000);
        std::unique_ptr<space_frame> frame(frame_format::create_frame(tb_fourcc("RGBA"), 8, 4, frame_insets(0)));
        frame->allocate(nullptr, nullptr);
        frame->set_time(0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(conn.reader->get_video_frame(0, *frame), kx_exception) << how;
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The limit of 2 seconds plus one for a busy machine.
        EXPECT_LT(waited, 3.0) << how;
        const auto again = std::chrono::steady_clock::now();
        EXPECT_THROW(conn.reader->get_video_frame(0, *frame), kx_exception) << how;
        // Half a second is well below the limit, so the second request cannot have waited it out
        // again.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - again).count(), 0.5) << how;
    }
    // The variable would otherwise go on pointing later tests of this process at a folder that has
    // been removed.
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace TEST_FILE_NAMESPACE
