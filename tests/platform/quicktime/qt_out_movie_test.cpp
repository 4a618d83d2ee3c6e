// The movie writer and the compressors: movies written from real decoded frames and sound,
// checked with ffprobe, ffmpeg and the reading layer.
#include "movie_fixtures.h"
#include "platform/quicktime/qt_compress.h"
#include "platform/quicktime/qt_out_movie.h"
#include "platform/quicktime/quicktime.h"

#include <sys/resource.h>

#include <csignal>
#include <cstring>

namespace TEST_FILE_NAMESPACE {

namespace {

constexpr int width = 64;
constexpr int height = 48;

// Pictures (pad, red, green, blue) and 16-bit sound that ffmpeg decodes from its test sources.
struct source_media {
    std::vector<uint8_t> pictures;
    std::vector<int16_t> sound;
    int frames() const { return int(pictures.size() / (width * height * 4)); }
    const uint8_t* picture(int i) const { return &pictures[size_t(i) * width * height * 4]; }
};

source_media decoded_source(const zt::temp_dir& dir, int frames, int rate, int channels)
{
    source_media m;
    zt::fs::path pic = dir / "src.argb";
    zt::fs::path snd = dir / "src.s16";
    std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -frames:v " + std::to_string(frames) +
                      " -f rawvideo -pix_fmt 0rgb " + mf::q(pic);
    EXPECT_EQ(zt::run(cmd), 0);
    cmd = "ffmpeg -v error -y -f lavfi -i \"sine=frequency=440:sample_rate=" + std::to_string(rate) +
          ":duration=" + std::to_string(frames / 10.0) + "\" -ac " + std::to_string(channels) + " -f s16le " +
          mf::q(snd);
    EXPECT_EQ(zt::run(cmd), 0);
    m.pictures = zt::read_file(pic);
    std::vector<uint8_t> s = zt::read_file(snd);
    m.sound.resize(s.size() / 2);
    for (size_t i = 0; i < m.sound.size(); ++i) m.sound[i] = int16_t(s[2 * i] | (s[2 * i + 1] << 8));
    return m;
}

struct written {
    int16_t video_error = 0;
    int16_t sound_error = 0;
    int key_frames = 0;
};

// Writes a movie at time scale 600, 10 fps, each frame 60 units; a key frame every
// `key_rate` frames. A type of 0 leaves that track out.
written write_movie(const zt::fs::path& work, const source_media& m, tb_ostype video, tb_ostype sound,
                    int rate, int channels, int16_t sample_size, int key_rate)
{
    written w;
    qt_out_movie movie = nullptr;
    EXPECT_EQ(qt_create_out_movie(work.c_str(), 600, &movie), 0);
    if (video) {
        qt_image_sequence seq = nullptr;
        w.video_error = qt_compress_sequence_begin(&seq, video, width, height, 0, 512, 512, key_rate, nullptr);
        if (w.video_error == 0) {
            qt_out_track track = qt_new_out_track(movie, width << 16, height << 16, 0);
            EXPECT_EQ(qt_new_out_track_media(track, qt_video_type, 600), 0);
            EXPECT_EQ(qt_begin_out_media_edits(track), 0);
            std::vector<uint8_t> data;
            for (int i = 0; i < m.frames(); ++i) {
                bool key = false;
                EXPECT_EQ(qt_compress_sequence_pixels(seq, m.picture(i), width * 4, i % key_rate == 0, &data, &key), 0);
                w.key_frames += key;
                EXPECT_EQ(qt_add_out_media_sample(track, data.data(), int32_t(data.size()), 60,
                                                  qt_sequence_image_description(seq), 1,
                                                  key ? 0 : qt_media_sample_not_sync, nullptr),
                          0);
            }
            EXPECT_EQ(qt_insert_out_media(track, -1, 0, qt_out_media_duration(track)), 0);
            EXPECT_EQ(qt_end_out_media_edits(track), 0);
            qt_compress_sequence_end(seq);
        }
    }
    if (sound) {
        qt_sound_compressor c = nullptr;
        w.sound_error = qt_sound_compressor_open(sound, int16_t(channels), rate, sample_size, &c);
        if (w.sound_error == 0) {
            qt_out_track track = qt_new_out_track(movie, 0, 0, 256);
            EXPECT_EQ(qt_new_out_track_media(track, qt_sound_type, rate), 0);
            EXPECT_EQ(qt_begin_out_media_edits(track), 0);
            std::vector<uint8_t> desc = qt_sound_compressor_description(c);
            int32_t total = int32_t(m.sound.size() / size_t(channels));
            // One-second blocks; the last one flushed whole.
            for (int32_t at = 0; at < total; at += rate) {
                int32_t n = std::min(rate, total - at);
                std::vector<uint8_t> out;
                int32_t frames = 0;
                EXPECT_EQ(qt_sound_convert(c, &m.sound[size_t(at) * channels], n, at + n >= total, &out, &frames), 0);
                if (frames > 0) {
                    EXPECT_EQ(qt_add_out_media_sample(track, out.data(), int32_t(out.size()), 1, desc, frames, 0, nullptr),
                              0);
                }
            }
            EXPECT_EQ(qt_insert_out_media(track, -1, 0, qt_out_media_duration(track)), 0);
            EXPECT_EQ(qt_end_out_media_edits(track), 0);
            qt_sound_compressor_close(c);
        }
    }
    EXPECT_EQ(qt_add_out_user_data_text(movie, tb_fourcc("\xa9nam"), "Written", 0), 0);
    EXPECT_EQ(qt_add_out_movie_resource(movie), 0);
    qt_dispose_out_movie(movie);
    return w;
}




}  // namespace

// The default pair, Cinepak with IMA 4:1: codecs, sizes, rates, durations and frame counts as
// ffprobe sees them, a clean decode, the movie atom first after flattening, the sample tables
// as the reading layer finds them, and key frames where they were asked for.
TEST(qt_out_movie, cinepak_and_ima4_movie_reads_back)
{
    zt::temp_dir dir;
    source_media m = decoded_source(dir, 20, 22050, 1);
    ASSERT_EQ(m.frames(), 20);
    zt::fs::path work = dir / "work.mov";
    zt::fs::path final_file = dir / "final.mov";
    written w = write_movie(work, m, tb_fourcc("cvid"), tb_fourcc("ima4"), 22050, 1, 16, 5);
    ASSERT_EQ(w.video_error, 0);
    ASSERT_EQ(w.sound_error, 0);
    EXPECT_EQ(mf::top_atoms(work), (std::vector<std::string>{"mdat", "moov"}));
    ASSERT_EQ(qt_flatten_movie_file(work.c_str(), final_file.c_str()), 0);
    EXPECT_EQ(mf::top_atoms(final_file), (std::vector<std::string>{"moov", "mdat"}));

    EXPECT_EQ(mf::stream_value(final_file, "v:0", "codec_name"), "cinepak");
    EXPECT_EQ(mf::stream_value(final_file, "v:0", "width"), "64");
    EXPECT_EQ(mf::stream_value(final_file, "v:0", "height"), "48");
    EXPECT_EQ(mf::stream_value(final_file, "v:0", "r_frame_rate"), "10/1");
    EXPECT_EQ(mf::stream_value(final_file, "v:0", "nb_frames"), "20");
    EXPECT_EQ(mf::stream_value(final_file, "v:0", "duration"), "2.000000");
    EXPECT_EQ(mf::stream_value(final_file, "a:0", "codec_name"), "adpcm_ima_qt");
    EXPECT_EQ(mf::stream_value(final_file, "a:0", "sample_rate"), "22050");
    EXPECT_EQ(mf::stream_value(final_file, "a:0", "channels"), "1");
    double sound_seconds = std::stod(mf::stream_value(final_file, "a:0", "duration"));
    EXPECT_NEAR(sound_seconds, 2.0, 64.0 / 22050 + 1e-6);
    EXPECT_EQ(mf::ffmpeg_errors(final_file), "");
    EXPECT_EQ(mf::lines(mf::probe(final_file, "-show_entries format_tags=title -of default=nw=1:nk=1")),
              std::vector<std::string>{"Written"});

    // Key frames at 0, 5, 10, 15.
    std::vector<std::string> keys = mf::lines(mf::probe(
        final_file, "-select_streams v:0 -show_frames -show_entries frame=key_frame -of default=nw=1:nk=1"));
    ASSERT_EQ(keys.size(), 20u);
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], i % 5 == 0 ? "1" : "0") << "frame " << i;

    // The reading layer's own checks pass (it refuses tables that point outside the file).
    qt_movie movie = nullptr;
    ASSERT_EQ(qt_open_movie(final_file.c_str(), &movie), 0);
    qt_track vt = qt_movie_ind_track_type(movie, 1, qt_video_type);
    ASSERT_NE(vt, nullptr);
    qt_media vm = qt_track_media(vt);
    EXPECT_EQ(qt_media_sample_count(vm), 20);
    for (int s = 1; s <= 20; ++s) EXPECT_EQ(qt_media_sample_is_key(vm, s), (s - 1) % 5 == 0) << s;
    std::vector<uint8_t> desc;
    ASSERT_EQ(qt_media_sample_description(vm, 1, &desc), 0);
    qt_image_description id{};
    ASSERT_TRUE(qt_parse_image_description(desc, &id));
    EXPECT_EQ(id.codec_type, tb_fourcc("cvid"));
    EXPECT_EQ(id.depth, 24);
    EXPECT_EQ(qt_movie_duration(movie) * 600 / qt_movie_time_scale(movie), 1200);
    qt_dispose_movie(movie);
}

// Every image codec of the table either writes a movie ffmpeg decodes, with its own code and
// no error, or answers "not installed" (-8961).
TEST(qt_out_movie, every_image_codec_decodes_or_is_not_installed)
{
    zt::temp_dir dir;
    source_media m = decoded_source(dir, 6, 8000, 1);
    for (const qt_image_codec_entry& e : qt_image_codec_table()) {
        std::string code(reinterpret_cast<const char*>(&e.type), 4);
        SCOPED_TRACE(e.name);
        zt::fs::path work = dir / "codec.mov";
        written w = write_movie(work, m, e.type, 0, 0, 0, 0, 3);
        if (!e.installed) {
            EXPECT_EQ(w.video_error, qt_err_no_codec);
            EXPECT_STREQ(qt_get_movies_error_text(), "not installed");
            continue;
        }
        // H.261 and H.263 take only their standard picture sizes.
        if (e.type == tb_fourcc("h261") || e.type == tb_fourcc("h263")) {
            EXPECT_EQ(w.video_error, qt_err_codec);
            continue;
        }
        ASSERT_EQ(w.video_error, 0);
        EXPECT_EQ(mf::ffmpeg_errors(work), "");
        EXPECT_EQ(mf::stream_value(work, "v:0", "nb_frames"), "6");
        EXPECT_EQ(mf::stream_value(work, "v:0", "width"), "64");
    }
}

// H.261 and H.263 at a size they take (CIF's quarter).
TEST(qt_out_movie, h261_and_h263_at_qcif)
{
    zt::temp_dir dir;
    std::vector<uint8_t> picture(176 * 144 * 4, 0x80);
    for (tb_ostype type : {tb_fourcc("h261"), tb_fourcc("h263")}) {
        qt_image_sequence seq = nullptr;
        ASSERT_EQ(qt_compress_sequence_begin(&seq, type, 176, 144, 0, 512, 512, 0, nullptr), 0);
        std::vector<uint8_t> data;
        bool key = false;
        ASSERT_EQ(qt_compress_sequence_pixels(seq, picture.data(), 176 * 4, true, &data, &key), 0);
        EXPECT_TRUE(key);
        EXPECT_FALSE(data.empty());
        qt_compress_sequence_end(seq);
    }
}

// A frame asked to be a key frame is one with every temporal compressor: one that keeps to
// its own interval (Cinepak, Sorenson Video, Animation) is restarted at that frame, and its
// next key frame comes a whole interval later.
TEST(qt_out_movie, a_forced_key_frame_is_a_key_frame_with_every_temporal_compressor)
{
    std::vector<uint8_t> picture(176 * 144 * 4);
    for (const qt_image_codec_entry& e : qt_image_codec_table()) {
        if (!e.installed || !e.temporal)
            continue;
        SCOPED_TRACE(e.name);
        qt_image_sequence seq = nullptr;
        ASSERT_EQ(qt_compress_sequence_begin(&seq, e.type, 176, 144, 0, 512, 512, 10, nullptr), 0);
        std::string keys;
        for (int f = 0; f < 24; ++f) {
            zt::moving_block(picture.data(), 176, 144, f);
            std::vector<uint8_t> data;
            bool key = false;
            ASSERT_EQ(qt_compress_sequence_pixels(seq, picture.data(), 176 * 4, f == 0 || f == 7, &data, &key), 0);
            keys += key ? 'K' : '.';
        }
        EXPECT_EQ(keys, "K......K.........K......");
        qt_compress_sequence_end(seq);
    }
}

// Every sound codec of the table either writes sound ffmpeg decodes, or is not installed.
TEST(qt_out_movie, every_sound_codec_decodes_or_is_not_installed)
{
    zt::temp_dir dir;
    source_media m = decoded_source(dir, 15, 11025, 2);
    for (const qt_sound_codec_entry& e : qt_sound_codec_table()) {
        SCOPED_TRACE(e.name);
        int16_t size = e.type == tb_fourcc("raw ") ? 8 : 16;
        zt::fs::path work = dir / "sound.mov";
        written w = write_movie(work, m, 0, e.type, 11025, 2, size, 1);
        if (!e.installed) {
            EXPECT_EQ(w.sound_error, qt_err_no_codec);
            continue;
        }
        ASSERT_EQ(w.sound_error, 0);
        EXPECT_EQ(mf::ffmpeg_errors(work), "");
        EXPECT_EQ(mf::stream_value(work, "a:0", "channels"), "2");
        EXPECT_NEAR(std::stod(mf::stream_value(work, "a:0", "duration")), 1.5, 0.01);
    }
}

// The image description states the real depth and, for an indexed depth, carries its table.
TEST(qt_out_movie, image_description_depth_and_color_table)
{
    qt_color_table table;
    table.colors = {{0xFFFF, 0, 0}, {0, 0xFFFF, 0}, {0, 0, 0xFFFF}};
    std::vector<uint8_t> d = qt_make_image_description(tb_fourcc("smc "), 32, 16, 8, "Graphics", &table);
    ASSERT_EQ(d.size(), 86u + 8 + 3 * 8);
    EXPECT_EQ(mf::get_be32(&d[0]), d.size());
    EXPECT_EQ((d[82] << 8) | d[83], 8);
    EXPECT_EQ((d[84] << 8) | d[85], 0);  // table follows
    EXPECT_EQ((d[86 + 6] << 8) | d[86 + 7], 2);  // three colours
    std::vector<uint8_t> plain = qt_make_image_description(tb_fourcc("rle "), 32, 16, 32, "Animation", &table);
    EXPECT_EQ(plain.size(), 86u);
    EXPECT_EQ((plain[82] << 8) | plain[83], 32);
    EXPECT_EQ((plain[84] << 8) | plain[85], 0xFFFF);
}

// Edits: inserting, deleting a tail, stretching the last sample and an offset.
TEST(qt_out_movie, edits_follow_the_requests)
{
    zt::temp_dir dir;
    zt::fs::path work = dir / "edits.mov";
    qt_out_movie movie = nullptr;
    ASSERT_EQ(qt_create_out_movie(work.c_str(), 600, &movie), 0);
    qt_out_track t = qt_new_out_track(movie, 16 << 16, 16 << 16, 0);
    ASSERT_EQ(qt_new_out_track_media(t, qt_video_type, 600), 0);
    std::vector<uint8_t> desc = qt_make_image_description(tb_fourcc("raw "), 16, 16, 24, "None", nullptr);
    std::vector<uint8_t> data(16 * 16 * 3, 7);
    EXPECT_EQ(qt_add_out_media_sample(t, data.data(), 768, 20, desc, 1, 0, nullptr), qt_err_invalid_media)
        << "no sample before media edits begin";
    ASSERT_EQ(qt_begin_out_media_edits(t), 0);
    int64_t at = -1;
    for (int32_t d : {60, 20, 20}) {
        ASSERT_EQ(qt_add_out_media_sample(t, data.data(), 768, d, desc, 1, 0, &at), 0);
    }
    EXPECT_EQ(at, 80);
    EXPECT_EQ(qt_add_out_media_sample(t, data.data(), 0, 20, desc, 1, 0, nullptr), -50);
    ASSERT_EQ(qt_insert_out_media(t, -1, 0, 100), 0);
    EXPECT_EQ(qt_out_track_duration(t), 100);
    int32_t st = 0, sd = 0;
    ASSERT_TRUE(qt_out_track_next_sample(t, 0, false, &st, &sd));
    EXPECT_EQ(st, 0);
    EXPECT_EQ(sd, 60);
    ASSERT_TRUE(qt_out_track_next_sample(t, qt_out_track_duration(t), true, &st, &sd));
    EXPECT_EQ(st, 80);
    EXPECT_EQ(sd, 20);
    ASSERT_EQ(qt_scale_out_track_segment(t, 80, 20, 1220), 0);
    EXPECT_EQ(qt_out_track_duration(t), 1300);
    ASSERT_EQ(qt_delete_out_track_segment(t, 90, 5000), 0);
    EXPECT_EQ(qt_out_track_duration(t), 90);
    EXPECT_EQ(qt_insert_out_media(t, -1, 50, 100), qt_err_invalid_time) << "past the media's end";
    ASSERT_EQ(qt_set_out_track_offset(t, 30), 0);
    EXPECT_EQ(qt_out_track_duration(t), 120);
    ASSERT_EQ(qt_end_out_media_edits(t), 0);
    ASSERT_EQ(qt_add_out_movie_resource(movie), 0);
    qt_dispose_out_movie(movie);
    EXPECT_EQ(mf::ffmpeg_errors(work), "");
}

// A file that cannot be finished is never left looking finished: a flatten that runs out of
// room removes its partial file, and a work file without its movie atom is no movie.
TEST(qt_out_movie, write_failures_leave_no_finished_file)
{
    zt::temp_dir dir;
    source_media m = decoded_source(dir, 10, 8000, 1);
    zt::fs::path work = dir / "work.mov";
    zt::fs::path final_file = dir / "final.mov";
    ASSERT_EQ(write_movie(work, m, tb_fourcc("raw "), 0, 0, 0, 0, 1).video_error, 0);
    ASSERT_GT(zt::fs::file_size(work), 60000u);

    // Files of this process may not grow past 20000 bytes while the limit holds.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 20000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int16_t flatten = qt_flatten_movie_file(work.c_str(), final_file.c_str());

    zt::fs::path work2 = dir / "work2.mov";
    written w2;
    qt_out_movie movie = nullptr;
    ASSERT_EQ(qt_create_out_movie(work2.c_str(), 600, &movie), 0);
    qt_out_track t = qt_new_out_track(movie, 64 << 16, 48 << 16, 0);
    ASSERT_EQ(qt_new_out_track_media(t, qt_video_type, 600), 0);
    ASSERT_EQ(qt_begin_out_media_edits(t), 0);
    std::vector<uint8_t> desc = qt_make_image_description(tb_fourcc("raw "), 64, 48, 32, "None", nullptr);
    int16_t add = 0;
    for (int i = 0; i < 10 && add == 0; ++i) {
        add = qt_add_out_media_sample(t, m.picture(i), 64 * 48 * 4, 60, desc, 1, 0, nullptr);
    }
    int16_t resource = qt_add_out_movie_resource(movie);
    qt_dispose_out_movie(movie);

    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(flatten, -34);
    EXPECT_FALSE(zt::fs::exists(final_file));
    EXPECT_TRUE(add == -34 || resource == -34) << add << " " << resource;
    EXPECT_NE(resource, 0);
    qt_movie read = nullptr;
    EXPECT_NE(qt_open_movie(work2.c_str(), &read), 0);
    if (read) qt_dispose_movie(read);
}

// Damaged work files are refused by the flattener, not copied.
TEST(qt_out_movie, flatten_refuses_damaged_files)
{
    zt::temp_dir dir;
    zt::fs::path bad = dir / "bad.mov";
    zt::fs::path out = dir / "out.mov";
    {
        std::vector<uint8_t> b;
        mf::put_be32(b, 16);
        mf::put_be32(b, 0x6D646174u);  // mdat
        mf::put_be32(b, 0);
        mf::put_be32(b, 0);
        mf::put_be32(b, 0x7FFFFFFFu);  // atom size past the end
        mf::put_be32(b, 0x6D6F6F76u);
        zt::write_file(bad, b);
    }
    EXPECT_EQ(qt_flatten_movie_file(bad.c_str(), out.c_str()), qt_err_no_movie_found);
    EXPECT_FALSE(zt::fs::exists(out));
    EXPECT_EQ(qt_flatten_movie_file((dir / "missing.mov").c_str(), out.c_str()), -43);
}

// An indexed (8-bit Graphics) movie read back through the reading layer keeps its depth and
// its colour table in the description.
TEST(qt_out_movie, indexed_movie_reads_back_with_depth_and_table)
{
    zt::temp_dir dir;
    source_media m = decoded_source(dir, 3, 8000, 1);
    zt::fs::path work = dir / "smc.mov";
    ASSERT_EQ(write_movie(work, m, tb_fourcc("smc "), 0, 0, 0, 0, 1).video_error, 0);
    qt_movie movie = nullptr;
    ASSERT_EQ(qt_open_movie(work.c_str(), &movie), 0);
    std::vector<uint8_t> desc;
    ASSERT_EQ(qt_media_sample_description(qt_track_media(qt_movie_ind_track_type(movie, 1, qt_video_type)), 1, &desc), 0);
    qt_image_description id{};
    ASSERT_TRUE(qt_parse_image_description(desc, &id));
    EXPECT_EQ(id.codec_type, tb_fourcc("smc "));
    EXPECT_EQ(id.depth, 8);
    EXPECT_EQ(desc.size(), 86u + 8 + 256 * 8);
    qt_dispose_movie(movie);
}

namespace {

// The MPEG audio packets of a file's first sound stream, as ffmpeg reads them (one line each:
// size and checksum).
std::vector<std::string> sound_packets(const zt::fs::path& file)
{
    std::string out;
    zt::run("ffmpeg -v error -i " + mf::q(file) + " -map 0:a:0 -c copy -f framemd5 - | grep -v '^#' | cut -d, -f5,6",
            &out);
    return mf::lines(out);
}

}  // namespace

// MP3 sound beside a movie's own tracks: the MP3 packets are copied as they are, as far as the
// movie lasts, into a track of their own; the merged file is flattened and decodes cleanly;
// a damaged or missing input leaves no file.
TEST(qt_out_movie, mp3_sound_merged_into_a_movie)
{
    zt::temp_dir dir;
    const zt::fs::path base = mf::make_video_only(dir, "base.mov", "-c:v mjpeg -q:v 4");  // 1 s
    const zt::fs::path mp3 = mf::make_sound_only(dir, "sound.mp3", "-ac 2 -c:a libmp3lame -b:a 128k");  // 2 s
    int32_t scale = 0;
    int64_t duration = 0;
    ASSERT_EQ(qt_movie_file_header(base.c_str(), &scale, &duration), 0);

    const zt::fs::path sound_movie = dir / "sound.mov";
    qt_out_movie movie = nullptr;
    ASSERT_EQ(qt_create_out_movie(sound_movie.c_str(), scale, &movie), 0);
    int32_t copied = 0;
    ASSERT_EQ(qt_out_copy_mp3_tracks(movie, mp3.c_str(), duration, &copied), 0);
    EXPECT_EQ(copied, 1);
    ASSERT_EQ(qt_add_out_movie_resource(movie), 0);
    qt_dispose_out_movie(movie);

    const zt::fs::path merged = dir / "merged.mov";
    ASSERT_EQ(qt_merge_movie_files(sound_movie.c_str(), base.c_str(), merged.c_str()), 0);
    EXPECT_EQ(mf::top_atoms(merged).front(), "moov");
    EXPECT_EQ(mf::probe(merged, "-show_entries stream=codec_type,codec_name -of csv=p=0"), "mjpeg,video\nmp3,audio\n");
    EXPECT_EQ(mf::ffmpeg_errors(merged), "");
    // The movie's second of the sound: the first packets of the MP3 (576 samples each at
    // 22,050 Hz), unchanged.
    const std::vector<std::string> all = sound_packets(mp3);
    const std::vector<std::string> kept = sound_packets(merged);
    ASSERT_GT(all.size(), kept.size());
    EXPECT_NEAR(double(kept.size()), 22050.0 / 576, 1.0);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), all.begin()));

    // Missing or damaged inputs: an error and no file.
    const zt::fs::path damaged = dir / "damaged.mov";
    zt::write_text(damaged, "not a movie at all");
    const zt::fs::path none = dir / "none.mov";
    EXPECT_EQ(qt_merge_movie_files(damaged.c_str(), base.c_str(), none.c_str()), qt_err_no_movie_found);
    EXPECT_EQ(qt_merge_movie_files(sound_movie.c_str(), (dir / "missing.mov").c_str(), none.c_str()), -43);
    EXPECT_FALSE(zt::fs::exists(none));
    qt_out_movie other = nullptr;
    ASSERT_EQ(qt_create_out_movie((dir / "other.mov").c_str(), 600, &other), 0);
    EXPECT_EQ(qt_out_copy_mp3_tracks(other, base.c_str(), 0, &copied), 0);  // no sound: nothing copied
    EXPECT_EQ(copied, 0);
    const zt::fs::path wav = mf::make_sound_only(dir, "sound.wav", "-c:a pcm_s16le");
    EXPECT_EQ(qt_out_copy_mp3_tracks(other, wav.c_str(), 0, &copied), -50);
    qt_dispose_out_movie(other);
}

// A run of a movie whose pictures depend on earlier ones (H.264, a key frame every 5 of 10 a
// second): the run from 0.7 s to 1.6 s takes the samples from the key frame at 0.5 s,
// unchanged, with the decoder's set-up, and its edit shows exactly the run. A run outside the
// movie is refused.
TEST(qt_out_movie, a_run_of_video_is_copied_from_its_key_frame)
{
    zt::temp_dir dir;
    const zt::fs::path source = dir / "gop.mov";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -t 2 -c:v libx264 -g 5 -bf 0 " +
                      mf::q(source)),
              0);
    qt_movie movie = nullptr;
    ASSERT_EQ(qt_open_movie(source.c_str(), &movie), 0);
    const int32_t scale = qt_movie_time_scale(movie);
    const zt::fs::path work = dir / "work.mov", out = dir / "run.mov";
    qt_out_movie made_movie = nullptr;
    ASSERT_EQ(qt_create_out_movie(work.c_str(), 600, &made_movie), 0);
    std::vector<qt_out_track> made;
    EXPECT_EQ(qt_out_copy_movie_tracks(made_movie, movie, 0, qt_movie_duration(movie) + 1, nullptr, &made), -50);
    ASSERT_EQ(qt_out_copy_movie_tracks(made_movie, movie, scale * 7 / 10, scale * 9 / 10, nullptr, &made), 0);
    ASSERT_EQ(made.size(), 1u);
    ASSERT_EQ(qt_add_out_movie_resource(made_movie), 0);
    qt_dispose_out_movie(made_movie);
    qt_dispose_movie(movie);
    ASSERT_EQ(qt_flatten_movie_file(work.c_str(), out.c_str()), 0);

    const auto packets = [](const zt::fs::path& file) {
        return mf::lines(mf::probe(file, "-ignore_editlist 1 -show_data_hash MD5 -show_entries packet=data_hash,flags "
                                         "-of csv=p=0"));
    };
    const std::vector<std::string> all = packets(source);
    ASSERT_EQ(all.size(), 20u);
    // Frames 5 to 15: the key frame at 0.5 s to the last one the run shows.
    EXPECT_EQ(packets(out), std::vector<std::string>(all.begin() + 5, all.begin() + 16));
    EXPECT_EQ(mf::probe(out, "-show_entries stream=duration -of csv=p=0"), "0.900000\n");
    EXPECT_EQ(mf::ffmpeg_errors(out), "");
}

}  // namespace TEST_FILE_NAMESPACE
