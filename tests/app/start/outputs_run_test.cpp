// Outputs checked against their sources through the whole program: every picture in its place
// at any pair of rates, sound that every reader plays, and settings refused only for what
// this installation cannot encode, naming what is missing.
#include "app/services/app_prefs.h"
#include "app/zentrel_run_fixture.h"
#include "platform/quicktime/movie_fixtures.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using zr::contains;
using zr::edited_setting;
using zr::quoted;
using zr::zentrel_run;

namespace {

// Photo-JPEG (QuickTime) or Motion JPEG (AVI) at 64 x 48 and the given rate.
std::string rate_setting(bool avi, const std::string& rate)
{
    return edited_setting({
        {"<format name=\"quicktime\"/>", avi ? "<format name=\"avi\"/>" : "<format name=\"quicktime\"/>"},
        {"<codec manufacturer=\"1634758764\" type=\"1668704612\"/>",
         "<codec manufacturer=\"1634758764\" type=\"1785750887\"/>"},  // 'jpeg'
        {"<avi codec=\"1684633187\"/>", "<avi codec=\"1196444237\"/>"},  // MJPG
        {"<file_suffix value=\".mov\"", avi ? "<file_suffix value=\".avi\"" : "<file_suffix value=\".mov\""},
        {"<image_size height=\"240\" scale_quality=\"accurate\" width=\"320\"",
         "<image_size height=\"48\" scale_quality=\"accurate\" width=\"64\""},
        {"<frame_rate long_frames=\"False\" value=\"15\" active=\"False\"/>",
         "<frame_rate long_frames=\"False\" value=\"" + rate + "\" active=\"True\"/>"},
    });
}

// The pictures of a file's first video stream as 64 x 48 grey, one vector each, and, when
// `sound` is given, its first sound stream's samples as 16-bit mono: both from one run of
// ffmpeg (each start of it loads a few hundred libraries).
std::vector<std::vector<uint8_t>> grey_frames(const zt::temp_dir& dir, const zt::fs::path& file,
                                              std::vector<int16_t>* sound = nullptr)
{
    const zt::fs::path raw = dir / "grey.raw";
    const zt::fs::path samples = dir / "sound.s16";
    EXPECT_EQ(zt::run("ffmpeg -v error -y -i " + mf::q(file) +
                      " -map 0:v:0 -fps_mode passthrough -vf scale=64:48,format=gray -f rawvideo " + mf::q(raw) +
                      (sound ? " -map 0:a:0 -ac 1 -f s16le " + mf::q(samples) : std::string())),
              0);
    const std::vector<uint8_t> bytes = zt::read_file(raw);
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; at + 64 * 48 <= bytes.size(); at += 64 * 48)
        frames.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + 64 * 48));
    if (sound) {
        const std::vector<uint8_t> pcm = zt::read_file(samples);
        sound->assign(pcm.size() / 2, 0);
        for (size_t i = 0; i < sound->size(); ++i)
            (*sound)[i] = int16_t(pcm[2 * i] | (pcm[2 * i + 1] << 8));
    }
    return frames;
}

// Which source picture an output picture is: the nearest by squared difference.
size_t nearest(const std::vector<std::vector<uint8_t>>& source, const std::vector<uint8_t>& picture)
{
    size_t best = 0;
    double best_error = 1e300;
    for (size_t k = 0; k < source.size(); ++k) {
        double error = 0;
        for (size_t i = 0; i < picture.size(); ++i) {
            const double d = double(picture[i]) - source[k][i];
            error += d * d;
        }
        if (error < best_error) {
            best_error = error;
            best = k;
        }
    }
    return best;
}

// The sections ffmpeg's prober prints of a file for `options`, each as its entries by name,
// with the section's own name under "": one run of ffprobe for all that a row reads.
std::vector<std::map<std::string, std::string>> probe_sections(const zt::fs::path& file, const std::string& options)
{
    std::vector<std::map<std::string, std::string>> sections;
    for (const std::string& line : mf::lines(mf::probe(file, options + " -of compact=p=1:nk=0"))) {
        std::map<std::string, std::string> section;
        size_t at = 0;
        for (bool first = true; at <= line.size(); first = false) {
            const size_t end = std::min(line.find('|', at), line.size());
            const std::string field = line.substr(at, end - at);
            const size_t eq = field.find('=');
            if (first)
                section[""] = field;
            else if (eq != std::string::npos)
                section[field.substr(0, eq)] = field.substr(eq + 1);
            at = end + 1;
        }
        sections.push_back(std::move(section));
    }
    return sections;
}

double seconds_of(const std::string& duration)
{
    return duration.empty() || duration == "N/A" ? -1.0 : std::stod(duration);
}

}  // namespace

// Output frame n shows source frame n when the rates are equal, else the source frame at or
// before its time (a source frame starting within the movie's rounding unit after it may be
// taken). The last frame ends with the source, no frame is shorter than a rounding unit, and
// the sound lasts as long as the pictures, within one frame.
TEST_F(zentrel_run, every_output_frame_shows_the_source_frame_of_its_time)
{
    struct source {
        const char* name;
        const char* video;   // the picture input
        const char* filter;  // options for the output's pictures
    };
    // Two bars whose places give the frame number (the top one steps every frame, the bottom
    // one every 20), so each picture is told from its neighbours whatever the compression.
    const std::string bars = ",format=gray,geq=lum='if(lt(Y\\,H/2)\\,if(between(X\\,mod(N\\,20)*W/20\\,"
                             "(mod(N\\,20)+1)*W/20-1)\\,235\\,16)\\,if(between(X\\,floor(N/20)*W/20\\,"
                             "(floor(N/20)+1)*W/20-1)\\,235\\,16))'";
    const source sources[] = {
        {"s15.mov", "nullsrc=size=160x120:rate=15:duration=2", ""},
        {"s2997.mov", "nullsrc=size=160x120:rate=30000/1001:duration=2.002", ""},
        {"s25.mov", "nullsrc=size=160x120:rate=25:duration=2", ""},
        {"s30.mov", "nullsrc=size=160x120:rate=30:duration=2", ""},
        // Variable: frames 0, 1, 3, 4, 6, 7 ... of a 30 fps clip at their own times.
        {"svfr.mov", "nullsrc=size=160x120:rate=30:duration=2", "-vf select='not(eq(mod(n\\,3)\\,2))' -fps_mode vfr"},
        // 321 x 241: odd sizes take the same path.
        {"s15odd.mov", "nullsrc=size=321x241:rate=15:duration=2", ""},
    };
    const struct {
        const char* source;
        const char* rate;  // the setting's
        double per_second;
    } rows[] = {
        {"s15.mov", "15", 15.0},      {"s2997.mov", "15", 15.0},    {"s25.mov", "29.97", 29.97},
        {"s30.mov", "29.97", 29.97},  {"svfr.mov", "15", 15.0},     {"s2997.mov", "29.97", 29.97},
        {"s15odd.mov", "15", 15.0},
    };
    // Each source's picture times, pictures and length, read once for every row that uses it.
    struct source_facts {
        std::vector<double> times;
        std::vector<std::vector<uint8_t>> frames;
        double end = 0;
    };
    std::map<std::string, source_facts> facts;
    for (const source& s : sources) {
        const std::string cmd = "ffmpeg -v error -y -f lavfi -i \"" + std::string(s.video) + bars + "\"" +
                                " -f lavfi -i sine=frequency=440:sample_rate=22050:duration=2 " + s.filter +
                                " -c:v mjpeg -q:v 3 -pix_fmt yuvj420p -c:a pcm_s16le " + mf::q(dir / s.name);
        ASSERT_EQ(zt::run(cmd), 0) << cmd;
        source_facts& f = facts[s.name];
        for (const auto& section :
             probe_sections(dir / s.name, "-select_streams v:0 -show_entries frame=pts_time:stream=duration")) {
            if (section.at("") == "frame")
                f.times.push_back(std::stod(section.at("pts_time")));
            else if (section.at("") == "stream")
                f.end = seconds_of(section.at("duration"));
        }
        f.frames = grey_frames(dir, dir / s.name);
        ASSERT_EQ(f.times.size(), f.frames.size()) << s.name;
    }
    // One batch carries every row, each item its own copy of its source and its own setting.
    zt::fs::create_directories(dir / "home" / "Zentrel Settings");
    std::vector<std::pair<std::string, std::string>> items;
    for (const bool avi : {false, true}) {
        for (const auto& r : rows) {
            const std::string n = std::to_string(items.size() + 1);
            zt::write_text(dir / "home" / "Zentrel Settings" / ("Rate " + n), rate_setting(avi, r.rate));
            zt::fs::copy_file(dir / r.source, dir / ("r" + n + ".mov"));
            items.emplace_back("r" + n + ".mov", "Rate " + n);
        }
    }
    zt::fs::create_directories(dir / "out");
    zt::write_text(dir / "jobs.ini", zr::batch_text(items));
    std::string err;
    ASSERT_EQ(run("text jobs.ini", &err), 0) << err;
    size_t item = 0;
    for (const bool avi : {false, true}) {
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(avi ? "AVI " : "QuickTime ") + r.source + " at " + r.rate);
            const zt::fs::path made =
                dir / "out" / zt::fs::path(items[item++].first).replace_extension(avi ? ".avi" : ".mov");
            const std::vector<double>& source_times = facts[r.source].times;
            const auto& source_frames = facts[r.source].frames;
            std::vector<int16_t> sound;
            const auto made_frames = grey_frames(dir, made, &sound);
            // The first video stream's packets and length and the first sound stream's rate.
            std::string video_index, sample_rate;
            double video = -1;
            std::vector<std::string> packet_durations;
            const auto sections = probe_sections(made, "-show_entries stream=index,codec_type,duration,sample_rate:"
                                                       "packet=stream_index,duration_time");
            for (const auto& section : sections) {
                if (section.at("") != "stream")
                    continue;
                if (section.at("codec_type") == "video" && video_index.empty()) {
                    video_index = section.at("index");
                    video = seconds_of(section.at("duration"));
                }
                if (section.at("codec_type") == "audio" && sample_rate.empty())
                    sample_rate = section.at("sample_rate");
            }
            for (const auto& section : sections)
                if (section.at("") == "packet" && section.at("stream_index") == video_index)
                    packet_durations.push_back(section.at("duration_time"));
            const double source_end = facts[r.source].end;
            const double frame = 1.0 / r.per_second;
            // As many frames as whole or part output frames fit in the source.
            EXPECT_NEAR(double(made_frames.size()), std::ceil(source_end * r.per_second - 1e-3), 1.0);
            for (size_t i = 0; i < made_frames.size(); ++i) {
                const double t = double(i) * frame;
                size_t at_or_before = 0, within_unit = 0;
                for (size_t k = 0; k < source_times.size(); ++k) {
                    if (source_times[k] <= t + 1e-6)
                        at_or_before = k;
                    if (source_times[k] <= t + 1e-3)
                        within_unit = k;
                }
                const size_t shown = nearest(source_frames, made_frames[i]);
                EXPECT_TRUE(shown == at_or_before || shown == within_unit)
                    << "output frame " << i << " shows source frame " << shown << ", not " << at_or_before;
            }
            // The end: no sliver frames, pictures and sound of the source's length.
            for (const std::string& d : packet_durations) {
                if (d != "N/A") {
                    EXPECT_GE(std::stod(d), 0.5 * frame - 1e-3) << d;
                }
            }
            if (video > 0) {
                EXPECT_NEAR(video, source_end, frame + 1e-3);
            }
            const double sound_seconds = double(sound.size()) / std::stod(sample_rate);
            EXPECT_NEAR(sound_seconds, source_end, frame + 0.01);
        }
    }
}

// The default setting's IMA 4:1 sound plays in GStreamer, ffmpeg and mediainfo, with the same
// samples in GStreamer as in ffmpeg, and the source's level.
TEST_F(zentrel_run, quicktime_ima_sound_plays_in_every_reader)
{
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=15:duration=2 -f lavfi -i "
                      "sine=frequency=440:sample_rate=22050:duration=2 -c:v mjpeg -c:a pcm_s16le " +
                      mf::q(dir / "in.mov")),
              0);
    zt::fs::create_directories(dir / "out");
    std::string err;
    ASSERT_EQ(run("file in.mov Untitled -d out", &err), 0) << err;
    const zt::fs::path made = dir / "out" / "in.mov";
    EXPECT_EQ(mf::stream_value(made, "a:0", "codec_name"), "adpcm_ima_qt");
    std::string discovered;
    EXPECT_EQ(zt::run("gst-discoverer-1.0 " + mf::q(made) + " 2>&1", &discovered), 0);
    EXPECT_TRUE(contains(discovered, "Quicktime ADPCM")) << discovered;
    EXPECT_FALSE(contains(discovered, "rror")) << discovered;
    std::string info;
    zt::run("mediainfo --Inform='Audio;%Format%,%Duration%' " + mf::q(made), &info);
    EXPECT_TRUE(contains(info, "ADPCM")) << info;
    const zt::fs::path gst_raw = dir / "gst.raw";
    ASSERT_EQ(zt::run("gst-launch-1.0 -q filesrc location=" + mf::q(made) +
                      " ! qtdemux name=d d.audio_0 ! decodebin ! audioconvert ! audio/x-raw,format=S16LE ! filesink "
                      "location=" + mf::q(gst_raw)),
              0);
    const std::vector<uint8_t> from_gst = zt::read_file(gst_raw);
    const std::vector<int16_t> from_ffmpeg = mf::ffmpeg_s16(dir, made, 1);
    ASSERT_EQ(from_gst.size(), from_ffmpeg.size() * 2);
    EXPECT_EQ(std::memcmp(from_gst.data(), from_ffmpeg.data(), from_gst.size()), 0);
    double sum = 0;
    for (int16_t s : from_ffmpeg)
        sum += double(s) * s;
    const double rms = std::sqrt(sum / double(from_ffmpeg.size()));
    EXPECT_NEAR(rms, 32767 * 0.125 / std::sqrt(2.0), 300.0);  // ffmpeg's sine is at 1/8 of full scale
}

// A stock setting whose sound codec keeps settings (IMA 4:1) writes them into the output's
// sound description as its 'wave' extension ('frma' naming the codec, then the terminator),
// and every reader still finds the setting's codec, rate and channels there.
TEST_F(zentrel_run, a_stock_settings_sound_settings_travel_in_the_sound_description)
{
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -c:a pcm_s16le " +
                      mf::q(dir / "in.mov")),
              0);
    zt::fs::create_directories(dir / "out");
    std::string err;
    ASSERT_EQ(run("file in.mov 'QT big progressive audio' -d out", &err), 0) << err;
    const zt::fs::path made = dir / "out" / "in.mov";
    EXPECT_EQ(mf::stream_value(made, "a:0", "codec_name"), "adpcm_ima_qt");
    EXPECT_EQ(mf::stream_value(made, "a:0", "sample_rate"), "44100");
    EXPECT_EQ(mf::stream_value(made, "a:0", "channels"), "2");
    const std::vector<uint8_t> movie = zt::read_file(made);
    const uint8_t wave[] = {0, 0, 0, 28,  'w', 'a', 'v', 'e', 0, 0, 0, 12, 'f', 'r',
                            'm', 'a', 'i', 'm', 'a', '4', 0, 0, 0, 8,  0,   0,   0,   0};
    EXPECT_NE(std::search(movie.begin(), movie.end(), std::begin(wave), std::end(wave)), movie.end());
    std::string discovered;
    EXPECT_EQ(zt::run("gst-discoverer-1.0 " + mf::q(made) + " 2>&1", &discovered), 0);
    EXPECT_TRUE(contains(discovered, "Quicktime ADPCM")) << discovered;
    EXPECT_NEAR(double(mf::ffmpeg_s16(dir, made, 2).size()) / 2 / 44100, 1.0, 0.01);
}

// A setting whose codec is installed encodes whatever manufacturer it names; one that cannot
// encode here says which codec is missing, by name and code.
TEST_F(zentrel_run, codec_settings_encode_when_installed_and_name_what_is_missing)
{
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=15:duration=1 -f lavfi -i "
                      "sine=frequency=440:sample_rate=22050:duration=1 -c:v mjpeg -c:a pcm_s16le " +
                      mf::q(dir / "in.mov")),
              0);
    // Stock settings made by the program on its first start.
    zt::fs::create_directories(dir / "out");
    std::string err;
    ASSERT_EQ(run("file in.mov 'QT CD-ROM, Sorenson' -d out", &err), 0) << err;
    EXPECT_EQ(mf::stream_value(dir / "out" / "in.mov", "v:0", "codec_name"), "svq1");
    EXPECT_TRUE(decodes_cleanly(dir / "out" / "in.mov"));
    // Motion-JPEG A: JPEG pictures each opened by the 'mjpg' marker its readers look for.
    zt::fs::create_directories(dir / "archival");
    ASSERT_EQ(run("file in.mov 'QT archival' -d archival", &err), 0) << err;
    EXPECT_EQ(mf::stream_value(dir / "archival" / "in.mov", "v:0", "codec_tag_string"), "mjpa");
    EXPECT_TRUE(decodes_cleanly(dir / "archival" / "in.mov"));
    const std::vector<uint8_t> movie = zt::read_file(dir / "archival" / "in.mov");
    const uint8_t marker[] = {0xff, 0xd8, 0xff, 0xe1, 0x00, 0x2a, 0, 0, 0, 0, 'm', 'j', 'p', 'g'};
    EXPECT_NE(std::search(movie.begin(), movie.end(), std::begin(marker), std::end(marker)), movie.end());
    EXPECT_EQ(run("file in.mov 'QT med progressive audio' -d out", &err), 1);
    EXPECT_TRUE(contains(err, "QDesign Music ('QDMC')")) << err;
}

// Stills are written whole, at the source's size and levels, from one pixel to 4,096 x 4,096
// of noise at the highest quality (a noisy frame compresses to far more than a frame's share of the data
// rate, which once cut the file at 12,288 bytes with no end marker). A PICT holds its JPEG
// whole, as does a QuickTime image file: the bytes from its start marker to its end marker
// decode alone.
TEST_F(zentrel_run, stills_are_written_whole_at_any_size)
{
    ASSERT_EQ(run("summary 'JPEG (high quality)' >/dev/null"), 0);  // makes the stock settings
    const zt::fs::path settings = dir / "home" / "Zentrel Settings";
    const struct {
        const char* stock;
        const char* suffix;
    } formats[] = {{"JPEG (high quality)", ".jpg"}, {"QTIF", ".qtif"}, {"PICT", ".pct"}, {"PNG", ".png"}};
    for (const auto& f : formats) {
        std::string text = zt::read_text(settings / "Images" / f.stock);
        const size_t at = text.find("<spatial_quality value=\"");
        ASSERT_NE(at, std::string::npos) << f.stock;
        text.replace(at, text.find("/>", at) + 2 - at, "<spatial_quality value=\"1024\"/>");
        zt::write_text(settings / (std::string("Max ") + f.stock), text);
    }
    const char* const sizes[] = {"1x1", "17x9", "640x480", "4096x4096"};
    // The largest picture takes long through every stage: once, as JPEG.
    const auto wanted = [](const std::string& size, const std::string& suffix) {
        return size != "4096x4096" || suffix == ".jpg";
    };
    // One batch carries every size in every format: the outputs differ by their suffixes.
    std::vector<std::pair<std::string, std::string>> items;
    for (const std::string size : sizes) {
        const std::string name = "n" + size + ".mov";
        // Noise where it is cheap; the largest picture is smooth, for time.
        const std::string picture = size == "4096x4096"
                                        ? "testsrc2=size=" + size + ":rate=1:duration=1"
                                        : "nullsrc=size=" + size + ":rate=1:duration=1,geq=lum='random(1)*255':cb=128:cr=128";
        ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i \"" + picture + "\" -c:v mjpeg -q:v 2 -pix_fmt yuvj444p " +
                          mf::q(dir / name)),
                  0);
        for (const auto& f : formats)
            if (wanted(size, f.suffix))
                items.emplace_back(name, std::string("Max ") + f.stock);
    }
    const zt::fs::path out = dir / "out";
    zt::fs::create_directories(out);
    zt::write_text(dir / "jobs.ini", zr::batch_text(items));
    std::string err;
    ASSERT_EQ(run("text jobs.ini", &err), 0) << err;
    for (const std::string size : sizes) {
        const std::string width = size.substr(0, size.find('x'));
        const std::string height = size.substr(size.find('x') + 1);
        for (const auto& f : formats) {
            if (!wanted(size, f.suffix))
                continue;
            SCOPED_TRACE(size + " " + f.stock);
            zt::fs::path made = out / ("n" + size + f.suffix);
            ASSERT_TRUE(zt::fs::exists(made));
            // ffmpeg reads neither a PICT holding a compressed picture nor a QuickTime image
            // file as such: the JPEG inside them is read alone.
            if (std::string(f.suffix) == ".pct" || std::string(f.suffix) == ".qtif") {
                const std::vector<uint8_t> pict = zt::read_file(made);
                const uint8_t soi[] = {0xFF, 0xD8, 0xFF};
                const uint8_t eoi[] = {0xFF, 0xD9};
                const auto start = std::search(pict.begin(), pict.end(), std::begin(soi), std::end(soi));
                const auto end = std::find_end(pict.begin(), pict.end(), std::begin(eoi), std::end(eoi));
                ASSERT_TRUE(start != pict.end() && end != pict.end() && start < end);
                made = dir / ("inner" + size + f.suffix + ".jpg");
                zt::write_file(made, std::vector<uint8_t>(start, end + 2));
            }
            std::string errors;
            EXPECT_EQ(zt::run("ffmpeg -v error -i " + mf::q(made) + " -f null - 2>&1", &errors), 0);
            EXPECT_EQ(errors, "");
            EXPECT_EQ(mf::probe(made, "-select_streams v:0 -show_entries stream=width,height -of csv=p=0"),
                      width + "," + height + "\n");
            // The full-range source keeps its levels (a still once came out with black at 16
            // and white at 235): the noise still spans the whole range.
            if (size == "640x480") {
                std::string stats;
                zt::run("ffmpeg -v error -i " + mf::q(made) +
                            " -vf format=gray,signalstats,metadata=print:file=- -f null - | grep -E 'YMIN|YMAX'",
                        &stats);
                EXPECT_EQ(stats, "lavfi.signalstats.YMIN=0\nlavfi.signalstats.YMAX=255\n");
            }
        }
    }
}

// A Photo-JPEG source read by the automatic decode method (the fast path, in YUV) makes the
// same Cinepak pictures as the safest one (the picture path, in RGB), within the chroma the
// fast path's 4:2:0 layout leaves out: its planes come in the range the colour conversion
// takes, so black stays 0 and white 255 rather than 16 and 235.
TEST_F(zentrel_run, the_fast_decode_path_keeps_the_pictures_levels)
{
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i smptebars=size=320x240:rate=15:duration=1 -c:v mjpeg -q:v 3 " +
                      mf::q(dir / "bars.mov")),
              0);
    const auto psnr = [&](const zt::fs::path& made) {
        std::string out;
        zt::run("ffmpeg -i " + mf::q(made) + " -i " + mf::q(dir / "bars.mov") +
                    " -lavfi '[0:v][1:v]psnr' -f null - 2>&1 | grep -o 'average:[0-9.]*'",
                &out);
        return out.size() > 8 ? std::stod(out.substr(8)) : 0.0;
    };
    double measured[2] = {};
    for (const uint8_t method : {1, 2}) {  // automatic, safest
        if (method == 2) {
            const zt::fs::path prefs = dir / "home" / "Zentrel 5 VO Prefs";
            std::vector<uint8_t> bytes = zt::read_file(prefs);
            ASSERT_GT(bytes.size(), size_t(prefs_at_decode_method));
            bytes[prefs_at_decode_method] = method;
            zt::write_file(prefs, bytes);
        }
        const zt::fs::path out = dir / ("out" + std::to_string(method));
        zt::fs::create_directories(out);
        std::string err;
        ASSERT_EQ(run("file bars.mov Untitled -d " + mf::q(out), &err), 0) << err;
        measured[method - 1] = psnr(out / "bars.mov");
    }
    EXPECT_GT(measured[0], 40.0);
    EXPECT_GT(measured[0], measured[1] - 3.0) << measured[1];
}

// A setting name longer than the 31 bytes a batch item keeps is refused with a message naming
// it; cut, it named another setting ("Long name for the fast setting " is one here).
TEST_F(zentrel_run, a_setting_name_too_long_for_the_batch_is_refused_not_cut)
{
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=5:duration=1 -c:v mjpeg " +
                      mf::q(dir / "in.mov")),
              0);
    const std::string long_name = "Long name for the fast setting and more";
    const std::string cut_name = long_name.substr(0, 31);
    zt::fs::create_directories(dir / "home" / "Zentrel Settings");
    zt::write_text(dir / "home" / "Zentrel Settings" / long_name, rate_setting(false, "5"));
    zt::write_text(dir / "home" / "Zentrel Settings" / cut_name, rate_setting(true, "5"));
    zt::fs::create_directories(dir / "out");
    std::string err;
    EXPECT_EQ(run("file in.mov '" + long_name + "' -d out", &err), 1);
    EXPECT_TRUE(contains(err, "\"" + long_name + "\" is longer than the 31 bytes")) << err;
    EXPECT_FALSE(zt::fs::exists(dir / "out" / "in.avi"));
    EXPECT_FALSE(zt::fs::exists(dir / "out" / "in.mov"));
}

namespace {

// The mean PSNR (dB, all three colours) of a movie's pictures against ffmpeg's pictures of
// `reference_filters` applied to the source, both as planar RGB.
double rgb_psnr(const zt::fs::path& movie, const zt::fs::path& source, const std::string& reference_filters)
{
    std::string out;
    zt::run("ffmpeg -v info -i " + mf::q(movie) + " -i " + mf::q(source) + " -lavfi '[0:v]format=gbrp[a];[1:v]" +
                reference_filters + ",format=gbrp[b];[a][b]psnr' -f null - 2>&1",
            &out);
    const size_t at = out.find("average:");
    return at == std::string::npos ? 0.0 : std::stod(out.substr(at + 8));
}

}  // namespace

// Accurate scaling gives ffmpeg's two-lobe lanczos of the same pictures, with the same centre
// convention: doubling an 80 x 60 picture, and halving a 400 x 320 one, where the program
// deinterlaces by keeping the second field (a source of more than 300 rows made smaller than
// 300), so the reference halves that field's width. (Halving, ffmpeg's own pictures stray
// further from the exact kernel than ours do, hence the lower bound.)
TEST_F(zentrel_run, accurate_scaling_matches_ffmpeg_lanczos_of_the_same_pictures)
{
    const struct {
        const char* setting;
        const char* size;
        const char* width;
        const char* height;
        const char* reference;
        double least_db;
    } rows[] = {
        {"Double", "80x60", "160", "120", "scale=160:120:flags=lanczos+accurate_rnd:param0=2", 50.0},
        {"Half", "400x320", "200", "160", "field=bottom,scale=200:160:flags=lanczos+accurate_rnd:param0=2", 38.0},
    };
    zt::fs::create_directories(dir / "home" / "Zentrel Settings");
    zt::fs::create_directories(dir / "out");
    for (const auto& r : rows) {
        const std::string source = std::string(r.setting) + ".mov";
        ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + std::string(r.size) +
                          ":rate=15 -frames:v 2 -c:v png " + mf::q(dir / source)),
                  0);
        zt::write_text(dir / "home" / "Zentrel Settings" / r.setting,
                       edited_setting({
                           {"<codec manufacturer=\"1634758764\" type=\"1668704612\"/>",
                            "<codec manufacturer=\"1634758764\" type=\"1919706400\"/>"},  // 'rle ', lossless
                           {"<image_size height=\"240\" scale_quality=\"accurate\" width=\"320\"",
                            std::string("<image_size height=\"") + r.height + "\" scale_quality=\"accurate\" width=\"" +
                                r.width + "\""},
                       }));
    }
    // One run of the program encodes both, each file with its setting.
    zt::write_text(dir / "jobs.ini", "[batch]\nname=jobs.batch\ndestination=out\n[files]\nfile1=Double.mov\n"
                                     "setting1=Double\nfile2=Half.mov\nsetting2=Half\n");
    std::string err;
    ASSERT_EQ(run("text jobs.ini", &err), 0) << err;
    for (const auto& r : rows) {
        const std::string source = std::string(r.setting) + ".mov";
        const double db = rgb_psnr(dir / "out" / source, dir / source, r.reference);
        EXPECT_GT(db, r.least_db) << r.setting;
    }
}

// A long batch holds no more memory at its end than a short one: what an item's source needed
// (seven seconds of decoded sound, among others) goes when the item is done. Each item here
// held 1.2 MB until the program ended.
TEST_F(zentrel_run, a_long_batch_holds_no_more_memory_than_a_short_one)
{
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=15:duration=0.5 -f lavfi -i "
                      "sine=frequency=440:sample_rate=44100:duration=0.5 -ac 2 -c:v mjpeg -c:a pcm_s16le " +
                      mf::q(dir / "clip.mov")),
              0);
    auto peak_kb = [&](int items) {
        const std::string name = "batch" + std::to_string(items);
        zt::fs::create_directories(dir / name);
        zt::fs::create_directories(dir / (name + "-out"));
        for (int i = 0; i < items; ++i)
            zt::fs::copy_file(dir / "clip.mov", dir / name / ("clip" + std::to_string(i) + ".mov"));
        launcher = "/usr/bin/time -f %M -o rss.txt";
        std::string err;
        // Under AddressSanitizer freed memory waits in a quarantine of up to 256 MB before it is
        // used again, which would look like growth: the run reuses it at once.
        EXPECT_EQ(run("file '" + name + "/*.mov' 'WAV Redbook (44-16-stereo)' -d " + name + "-out", &err, nullptr,
                      "ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:quarantine_size_mb=0:thread_local_quarantine_size_kb=0\""),
                  0)
            << err;
        launcher.clear();
        EXPECT_EQ(std::distance(zt::fs::directory_iterator(dir / (name + "-out")), zt::fs::directory_iterator()),
                  items);
        return std::stol(zt::read_text(dir / "rss.txt"));
    };
    const long short_batch = peak_kb(4);
    const long long_batch = peak_kb(34);
    EXPECT_LT(long_batch - short_batch, 6 * 1024) << short_batch << " KB after 4 items, " << long_batch
                                                  << " KB after 34";
}

namespace {

// The PSNR (dB) of each plane (Y, U, V) of a movie's pictures against ffmpeg's pictures of
// `reference_filters` applied to the source, both as full-range 4:2:0.
std::vector<double> yuv_psnr(const zt::fs::path& movie, const zt::fs::path& source, const std::string& reference_filters)
{
    std::string out;
    zt::run("ffmpeg -v info -i " + mf::q(movie) + " -i " + mf::q(source) + " -lavfi '[0:v]format=yuvj420p[a];[1:v]" +
                reference_filters + ",format=yuvj420p[b];[a][b]psnr' -f null - 2>&1",
            &out);
    std::vector<double> planes;
    for (const char* key : {"PSNR y:", " u:", " v:"}) {
        const size_t at = out.find(key);
        planes.push_back(at == std::string::npos ? 0.0 : std::stod(out.substr(at + std::strlen(key))));
    }
    return planes;
}

}  // namespace

// Photo-JPEG takes its pictures in YUV from the chain, with no RGB round trip: beside
// ffmpeg's own encode of the same scaled pictures at the same quantiser no plane is more than
// 3 dB worse (through RGB and back, with the chroma point-sampled, luma lost 5 dB and chroma
// up to 15), and the file is what ffmpeg would write (full-range 4:2:0 JPEG, every frame).
TEST_F(zentrel_run, photo_jpeg_keeps_the_source_layout_and_its_colour)
{
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=15 -frames:v 3 -c:v mjpeg -q:v 2 " +
                      mf::q(dir / "in.mov")),
              0);
    zt::fs::create_directories(dir / "home" / "Zentrel Settings");
    zt::fs::create_directories(dir / "out");
    zt::write_text(dir / "home" / "Zentrel Settings" / "Jpeg",
                   edited_setting({
                       {"<codec manufacturer=\"1634758764\" type=\"1668704612\"/>",
                        "<codec manufacturer=\"1634758764\" type=\"1785750887\"/>"},  // 'jpeg'
                       {"<image_size height=\"240\" scale_quality=\"accurate\" width=\"320\"",
                        "<image_size height=\"120\" scale_quality=\"accurate\" width=\"160\""},
                       {"<spatial_quality value=\"512\"", "<spatial_quality value=\"1023\""},  // quantiser 2
                       {"type=\"mild\" active=\"True\"", "type=\"mild\" active=\"False\""},  // no noise reduction
                   }));
    std::string err;
    ASSERT_EQ(run("file in.mov Jpeg -d out", &err), 0) << err;
    const zt::fs::path ours = dir / "out" / "in.mov";
    std::string probe;
    zt::run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
            "stream=codec_name,pix_fmt,width,height,nb_read_frames -of csv=p=0 " + mf::q(ours),
            &probe);
    EXPECT_TRUE(contains(probe, "mjpeg,160,120,yuvj420p,3")) << probe;
    const std::string scale = "scale=160:120:flags=lanczos+accurate_rnd+full_chroma_int:param0=2";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -i " + mf::q(dir / "in.mov") + " -vf " + scale + " -c:v mjpeg -q:v 2 " +
                      mf::q(dir / "theirs.mov")),
              0);
    const std::vector<double> made = yuv_psnr(ours, dir / "in.mov", scale);
    const std::vector<double> reference = yuv_psnr(dir / "theirs.mov", dir / "in.mov", scale);
    for (size_t plane = 0; plane < 3; ++plane)
        EXPECT_GT(made[plane], reference[plane] - 3.0) << "plane " << plane << ": " << made[plane] << " dB, ffmpeg "
                                                       << reference[plane] << " dB";
}

// The compressors storing YUV at 4:2:0 or coarser take their pictures in YUV from the chain too:
// colour bars whose -I and +Q patches lie outside RGB's cube keep their levels (through RGB
// they were clipped, the dark patches' luma rose from 16 to 56, luma lost 6 dB and chroma up
// to 11 dB), so beside ffmpeg's own encode at the same quantiser no plane is 1 dB worse.
TEST_F(zentrel_run, yuv_compressors_keep_colours_outside_rgb)
{
    const struct {
        char codec[5];
        char maker[5];
        int16_t width, height;
        const char* encoder;
    } rows[] = {{"SVQ1", "SVis", 320, 240, "svq1"}, {"h263", "appl", 176, 144, "h263"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.codec);
        const std::string size = std::to_string(r.width) + "x" + std::to_string(r.height);
        const zt::fs::path source = dir / ("bars" + size + ".mov");
        ASSERT_EQ(zt::run("gst-launch-1.0 -q videotestsrc pattern=smpte num-buffers=4 ! video/x-raw,width=" +
                          std::to_string(r.width) + ",height=" + std::to_string(r.height) +
                          ",framerate=15/1 ! jpegenc ! qtmux ! filesink location=" + mf::q(source)),
                  0);
        settings_record setting;
        set_curr_deflt(setting);
        setting.video_encode_quicktime_codec_type = tb_fourcc(r.codec);
        setting.video_encode_quicktime_codec_manufacturer = tb_fourcc(r.maker);
        setting.video_encode_image_size_width = r.width;
        setting.video_encode_image_size_height = r.height;
        setting.video_encode_quicktime_data_rate_mode = 1;
        setting.option_set(5, 15, 0);  // no data rate: the sequence's quality, quantiser 16
        setting.option_set(3, 8, 0);   // no noise reduction
        save_setting(setting, r.codec);
        const zt::fs::path out = dir / r.codec;
        zt::fs::create_directories(out);
        std::string err;
        ASSERT_EQ(run("file " + mf::q(source) + " " + r.codec + " -d " + mf::q(out), &err), 0) << err;
        const zt::fs::path ours = out / source.filename();
        const std::string stream = mf::probe(ours, "-select_streams v:0 -show_entries stream=codec_name,width,height "
                                                   "-of csv=p=0");
        EXPECT_TRUE(contains(stream, std::string(r.encoder) + "," + std::to_string(r.width))) << stream;
        const zt::fs::path theirs = dir / (std::string(r.encoder) + ".mov");
        ASSERT_EQ(zt::run("ffmpeg -v error -y -i " + mf::q(source) + " -c:v " + r.encoder + " -q:v 16 -g 15 " +
                          mf::q(theirs)),
                  0);
        const std::vector<double> made = yuv_psnr(ours, source, "null");
        const std::vector<double> reference = yuv_psnr(theirs, source, "null");
        for (size_t plane = 0; plane < 3; ++plane)
            EXPECT_GT(made[plane], reference[plane] - 1.0) << "plane " << plane << ": " << made[plane]
                                                           << " dB, ffmpeg " << reference[plane] << " dB";
    }
}

// High-quality first and last frames are Photo-JPEG pictures of the source's first and last
// frames on a track in front of the movie, each shown for one frame: at the start and at the
// last frame. A web poster event gives a one-picture movie of the source at its time beside
// the movie. A poster movie that cannot be written is reported and fails the job, which then
// leaves nothing behind, as every failed job.
TEST_F(zentrel_run, high_quality_frames_and_the_poster_movie_show_the_source_at_their_times)
{
    // Every frame another hue: a neighbouring frame is far from the one asked for.
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i 'testsrc=size=160x120:rate=15,hue=h=n*40' -t 1 -c:v mjpeg "
                      "-q:v 2 " + mf::q(dir / "in.mov")),
              0);
    zt::write_text(dir / "in.kxes", "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n"
                                    "\t<web_poster time=\"0:0:0.600\"/>\r\n</EventStream>\r\n");
    zt::fs::create_directories(dir / "home" / "Zentrel Settings");
    zt::write_text(dir / "home" / "Zentrel Settings" / "HiQ",
                   edited_setting({
                       {"<high_quality_frames first=\"False\" last=\"False\" quality=\"50\" type=\"basic\" "
                        "active=\"False\"/>",
                        "<high_quality_frames first=\"True\" last=\"True\" quality=\"100\" type=\"jpeg\" "
                        "active=\"True\"/>"},
                       {"<image_size height=\"240\" scale_quality=\"accurate\" width=\"320\"",
                        "<image_size height=\"120\" scale_quality=\"accurate\" width=\"160\""},
                   }));
    zt::fs::create_directories(dir / "out");
    std::string err;
    ASSERT_EQ(run("file in.mov HiQ -d out", &err), 0) << err;
    const zt::fs::path movie = dir / "out" / "in.mov";
    const zt::fs::path poster = dir / "out" / "in-postr.mov";

    // Track 1's edits (movie scale 600, 40 a frame): the first picture, nothing until the
    // last frame at 560, the last picture.
    std::string trace;
    zt::run("ffprobe -v trace " + mf::q(movie) + " 2>&1 | grep -A3 'track\\[0\\].edit_count'", &trace);
    EXPECT_TRUE(contains(trace, "edit_count = 3\n") && contains(trace, "duration=40 time=0 ") &&
                contains(trace, "duration=520 time=-1 ") && contains(trace, "duration=40 time=40 "))
        << trace;
    EXPECT_EQ(mf::probe(movie, "-ignore_editlist 1 -select_streams v:0 -show_entries packet=flags -of csv=p=0"),
              "K_\nK_\n");
    const std::string poster_stream = mf::probe(poster, "-show_entries stream=codec_name,width,height,nb_frames -of csv=p=0");
    EXPECT_TRUE(contains(poster_stream, "mjpeg,160,120,1")) << poster_stream;

    // Each picture against ffmpeg's decode of the source frame it shows and of its neighbours.
    const auto db = [&](const zt::fs::path& made, int picture, int frame) {
        std::string out;
        zt::run("ffmpeg -v info -ignore_editlist 1 -i " + mf::q(made) + " -i " + mf::q(dir / "in.mov") +
                    " -lavfi '[0:v:0]select=eq(n\\," + std::to_string(picture) + "),format=gbrp[a];[1:v]select=eq(n\\," +
                    std::to_string(frame) + "),format=gbrp[b];[a][b]psnr' -f null - 2>&1",
                &out);
        const size_t at = out.find("average:");
        return at == std::string::npos ? 0.0 : std::stod(out.substr(at + 8));
    };
    const struct {
        zt::fs::path made;
        int picture;
        int frame;
        int neighbour;
    } rows[] = {{movie, 0, 0, 1}, {movie, 1, 14, 13}, {poster, 0, 9, 8}, {poster, 0, 9, 10}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.made.filename().string() + " picture " + std::to_string(r.picture));
        const double right = db(r.made, r.picture, r.frame);
        EXPECT_GT(right, 20.0);
        EXPECT_GT(right, db(r.made, r.picture, r.neighbour) + 8.0);
    }

    // The poster's work name is taken by a folder: nothing is written, and the run says so.
    zt::fs::create_directories(dir / "out2" / ".in-postr.mov.part");
    ASSERT_EQ(run("file in.mov HiQ -d out2", &err), 1) << err;
    EXPECT_TRUE(contains(err, "The poster movie could not be written beside the output.")) << err;
    EXPECT_EQ(files_under(dir / "out2"), std::vector<std::string>{});
}

// A setting whose video action is "copy" keeps the source's stored pictures: over the job's
// in and out points (0.4 s to 1.4 s), the very bytes of the source's samples there, beside
// the sound it encodes over the same range.
TEST_F(zentrel_run, copied_video_keeps_the_source_samples_over_the_jobs_range)
{
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=15 -f lavfi -i sine=sample_rate=22050 "
                      "-t 2 -c:v mjpeg -q:v 3 -c:a pcm_s16le -ac 1 " + mf::q(dir / "in.mov")),
              0);
    zt::fs::create_directories(dir / "home" / "Zentrel Settings");
    zt::write_text(dir / "home" / "Zentrel Settings" / "Copy",
                   edited_setting({
                       {"<video_tracks action=\"process\"", "<video_tracks action=\"copy\""},
                       {"<in_point time=\"00:00:00.000\" active=\"False\"/>",
                        "<in_point time=\"00:00:00.400\" active=\"True\"/>"},
                       {"<out_point time=\"00:00:15.000\" active=\"False\"/>",
                        "<out_point time=\"00:00:01.400\" active=\"True\"/>"},
                   }));
    zt::fs::create_directories(dir / "out");
    std::string err;
    ASSERT_EQ(run("file in.mov Copy -d out", &err), 0) << err;
    const auto hashes = [](const zt::fs::path& file) {
        return mf::lines(mf::probe(file, "-select_streams v:0 -show_data_hash MD5 -show_entries packet=data_hash "
                                         "-of csv=p=0"));
    };
    const std::vector<std::string> source = hashes(dir / "in.mov");
    ASSERT_EQ(source.size(), 30u);
    EXPECT_EQ(hashes(dir / "out" / "in.mov"), std::vector<std::string>(source.begin() + 6, source.begin() + 21));
    EXPECT_EQ(mf::probe(dir / "out" / "in.mov", "-show_entries stream=codec_name,duration -of csv=p=0"),
              "adpcm_ima_qt,1.000000\nmjpeg,1.000000\n");
}

// A batch item keeps the formats of its QuickTime output's tracks once it is done: the codec
// tags ffprobe reads, in the item's stored record.
TEST_F(zentrel_run, a_batch_item_keeps_the_track_formats_of_its_quicktime_output)
{
    movie("src/clip.mov");
    zt::fs::create_directories(dir / "out");
    zt::write_text(dir / "jobs.ini", "[batch]\nname=jobs.batch\ndestination=out\n[files]\nfile1=src/clip.mov\n"
                                     "setting1=Untitled\n");
    std::string err;
    ASSERT_EQ(run("text jobs.ini", &err), 0) << err;
    const std::vector<batch_entry> items = zr::batch_items(dir / "jobs.batch");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].status, batch_done_status);
    const zt::fs::path out = dir / "out" / "clip.mov";
    const std::string video = mf::stream_value(out, "v", "codec_tag_string");
    const std::string sound = mf::stream_value(out, "a", "codec_tag_string");
    ASSERT_EQ(video.size(), 4u);
    ASSERT_EQ(sound.size(), 4u);
    auto code = [](const std::string& text) { return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]); };
    const std::vector<uint32_t> expected = {code(video), 0, 0, code(sound), 0, 0, 0, 0, 0};
    std::vector<uint32_t> stored;
    for (int slot = 0; slot < batch_output_format_count; ++slot)
        stored.push_back(batch_entry_output_format(items[0], slot));
    EXPECT_EQ(stored, expected);
}

}  // namespace TEST_FILE_NAMESPACE
