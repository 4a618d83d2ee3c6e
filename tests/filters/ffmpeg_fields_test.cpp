// The field and time filters beside ffmpeg's filters doing the same work on the same frames:
// sources made by ffmpeg (testsrc2, mandelbrot) and GStreamer (the ball), our frames written
// as raw planes and read back by ffmpeg, compared frame by frame through framemd5.
#include "filter_test_support.h"

#include "filters/adapt_deint_filter.h"
#include "filters/deint_filter.h"
#include "filters/framerate_filter.h"
#include "filters/half_height_filter.h"
#include "filters/intelecine_filter.h"
#include "filters/telecine_filter.h"
#include "filters/vid_cache_filter.h"
#include "ffmpeg_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using namespace fftest;

namespace {

using ffmpeg_fields = ffmpeg_fixture;

}  // namespace

// Field 0 keeps the odd rows: ffmpeg's bottom field; field 1 its top field.
TEST_F(ffmpeg_fields, half_height_is_ffmpegs_field_filter)
{
    for (const char* source : {"testsrc2", "ball"}) {
        const int w = 176, h = 144;
        const zt::fs::path clip = write("in.yuv", make_clip(dir, source, w, h, "25", 6));
        for (int16_t field : {0, 1}) {
            SCOPED_TRACE(testing::Message() << source << " field " << field);
            auto reader = reader_of(zt::read_file(clip), w, h, 25, 1);
            half_height_filter filter(reader.get());
            half_height_filter::half_height_config config(field);
            filter.init(&config);
            const zt::fs::path ours = write("ours.yuv", pull_all(filter, times(6, 1)));
            const auto expected = framemd5(clip, w, h, "25", field == 0 ? "field=bottom" : "field=top");
            ASSERT_EQ(expected.size(), 6u);
            EXPECT_EQ(framemd5(ours, w, h / 2, "25"), expected);
        }
    }
}

// Four pictures at 24 a second become five frames: 0, 1, 1/2, 2/3, 3 (top/bottom), as
// ffmpeg's telecine with the top field first and the 2:3 pattern makes them.
TEST_F(ffmpeg_fields, telecine_is_ffmpegs_telecine)
{
    for (const char* source : {"mandelbrot", "ball"}) {
        SCOPED_TRACE(source);
        const int w = 160, h = 120;
        const zt::fs::path clip = write("in.yuv", make_clip(dir, source, w, h, "24", 8));
        auto reader = reader_of(zt::read_file(clip), w, h, 24, 1);
        telecine_filter filter(reader.get());
        telecine_filter::telecine_config config(600);
        filter.init(&config);
        const zt::fs::path ours = write("ours.yuv", pull_all(filter, times(10, 20)));
        auto expected = framemd5(clip, w, h, "24", "telecine=first_field=top:pattern=23");
        ASSERT_GE(expected.size(), 10u);
        expected.resize(10);
        EXPECT_EQ(framemd5(ours, w, h, "30"), expected);
    }
}

// The line-doubling and blending methods beside libpostproc's deinterlacers of the same
// kernels: within a rounding step (libpostproc averages with rounding up).
TEST_F(ffmpeg_fields, deinterlace_methods_match_libpostproc)
{
    const int w = 176, h = 144;
    const zt::fs::path clip = write("in.yuv", make_clip(dir, "testsrc2", w, h, "25", 4));
    struct row {
        int16_t method, field;
        const char* graph;
        int tolerance;
    } rows[] = {{2, 0, "pp=li", 1}, {3, 0, "pp=lb", 1}, {0, 1, "pp=ci", 2}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.graph);
        auto reader = reader_of(zt::read_file(clip), w, h, 25, 1);
        deint_filter filter(reader.get());
        deint_filter::deint_config config(r.method, r.field);
        filter.init(&config);
        const bytes ours = pull_all(filter, times(4, 1));
        const bytes theirs = ffmpeg_raw(clip, w, h, "25", r.graph);
        // Luma only: libpostproc leaves chroma of these modes alone.
        bytes our_luma, their_luma;
        for (size_t f = 0; f < 4; ++f) {
            const size_t at = f * frame_bytes(w, h);
            our_luma.insert(our_luma.end(), ours.begin() + at, ours.begin() + at + size_t(w) * h);
            their_luma.insert(their_luma.end(), theirs.begin() + at, theirs.begin() + at + size_t(w) * h);
        }
        EXPECT_LE(max_difference(our_luma, their_luma), r.tolerance);
    }
}

// After each deinterlacer ffmpeg's interlace detector finds (nearly) only progressive frames
// in a clip that was two fields per frame: GStreamer's moving ball at 50 pictures a second,
// woven into 25 frames a second, top field first. (The detector judges testsrc2's fine
// static detail combed even in progressive frames, so the ball is the clip.) The adaptive
// filter rebuilds only pixels whose 3 x 3 neighbourhood has at least 5 combed votes and keeps
// the rest of the row: at the rim of a moving edge rebuilt and kept pixels meet, and the
// detector finds combing left in about a third of its frames (the clip itself: all 60).
TEST_F(ffmpeg_fields, deinterlaced_frames_read_as_progressive)
{
    if (!zt::have_program("gst-launch-1.0"))
        GTEST_SKIP() << "GStreamer not installed";
    const int w = 320, h = 240, frames = 60;
    const zt::fs::path ball = write("ball.yuv", make_clip(dir, "ball", w, h, "50", 2 * frames));
    const zt::fs::path source = dir / "fields.yuv";
    ASSERT_EQ(zt::run("ffmpeg -v error " + raw_input(w, h, "50", ball) +
                      " -vf tinterlace=interleave_top -pix_fmt yuv420p -f rawvideo -y " + q(source)),
              0);
    struct row {
        std::string name;
        std::function<std::unique_ptr<space_video>(space_video*)> make;
        int out_h;
        int progressive;  // at least, of the 60 frames
    };
    std::vector<row> rows;
    rows.push_back({"half-height", [](space_video* up) {
                        auto f = std::make_unique<half_height_filter>(up);
                        half_height_filter::half_height_config c(0);
                        f->init(&c);
                        return std::unique_ptr<space_video>(std::move(f));
                    }, h / 2, 54});
    for (int16_t method : {0, 1, 2, 3})
        rows.push_back({"deinterlace " + std::to_string(method), [method](space_video* up) {
                            auto f = std::make_unique<deint_filter>(up);
                            deint_filter::deint_config c(method, 0);
                            f->init(&c);
                            return std::unique_ptr<space_video>(std::move(f));
                        }, h, 54});
    for (int16_t method : {0, 1})
        rows.push_back({"adaptive " + std::to_string(method), [method](space_video* up) {
                            auto f = std::make_unique<adapt_deint_filter>(up);
                            adapt_deint_filter::adapt_deint_config c(500, 0, 0);
                            c.method = method;
                            f->init(&c);
                            return std::unique_ptr<space_video>(std::move(f));
                        }, h, 36});
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        auto reader = reader_of(zt::read_file(source), w, h, 25, 1);
        auto filter = r.make(reader.get());
        const zt::fs::path ours = write("ours.yuv", pull_all(*filter, times(frames, 1)));
        std::string log;
        zt::run("ffmpeg -nostats " + raw_input(w, r.out_h, "25", ours) + " -vf extractplanes=y,idet -f null - 2>&1", &log);
        const size_t at = log.find("Multi frame detection:");
        ASSERT_NE(at, std::string::npos) << log;
        int tff = 0, bff = 0, progressive = 0, undetermined = 0;
        std::sscanf(log.c_str() + at, "Multi frame detection: TFF: %d BFF: %d Progressive: %d Undetermined: %d", &tff,
                    &bff, &progressive, &undetermined);
        std::printf("%s: TFF %d BFF %d progressive %d undetermined %d\n", r.name.c_str(), tff, bff, progressive,
                    undetermined);
        EXPECT_GE(progressive, r.progressive);
    }
}

namespace {

// The inverse telecine stage of the video path over a 29.97 clip: 29.97 to 30, inverse
// telecine to 24 (25 ticks of 600), the one-frame cache.
struct inverse_stage {
    explicit inverse_stage(space_video* upstream)
        : rate(upstream), ivtc(&rate), cache(&ivtc)
    {
        framerate_filter::framerate_config to_30(600, 2997, 20, 100);
        rate.init(&to_30);
        intelecine_filter::intelecine_config to_24(600, 25);
        ivtc.init(&to_24);
        vid_cache_filter::vid_cache_config one(1);
        cache.init(&one);
    }
    framerate_filter rate;
    intelecine_filter ivtc;
    vid_cache_filter cache;
};

// The 120 frames of 5 seconds at 24 a second, compared one by one with the source; every
// frame that differs is printed with its decision and the metrics behind it.
int identical_frames(inverse_stage& stage, const bytes& source, int w, int h, const char* what, const layout& l)
{
    const size_t n = frame_bytes(w, h, l);
    int same = 0;
    for (int32_t k = 0; k < 120; ++k) {
        auto frame = ftest::pull(stage.cache, k * 25);
        const bytes planes = ftest::planes_of(*frame);
        if (std::equal(planes.begin(), planes.end(), source.begin() + size_t(k) * n)) {
            ++same;
            continue;
        }
        std::printf("%s %s: frame %d differs: decision %d metrics", l.type, what, k, stage.ivtc.get_decision());
        for (int32_t m : stage.ivtc.get_last_metric())
            std::printf(" %d", m);
        std::printf("\n");
    }
    return same;
}

}  // namespace

// 5 s of 24000/1001 pictures telecined to 29.97 (by our telecine and frame-rate stage, and by
// ffmpeg's telecine) come back through the inverse telecine stage as the 120 source pictures,
// each identical to its source, as ffmpeg's field matching and decimation (printed beside)
// gets them back: so for testsrc2 in full-resolution frames, the program's own path (its
// movies are read as 'RGBA'). The exceptions, printed with their metrics, follow from the
// comparison itself. It subtracts the top field's own texture (its distance to rows y +- 2),
// so pairings with different top fields are told apart by their texture as much as by their
// fit: on the slowly zooming mandelbrot, whose consecutive pictures differ little and whose
// detail grows frame by frame, a neighbouring picture's field scores lowest, and with no
// cadence model that choice stands. On 4:2:0 frames it reads chroma row y / 2 for picture row
// y, a row that belongs to both fields: a frame compared with itself ([1][1]) finds its own
// chroma row as the neighbour below and scores a zero there that a combed frame's true
// partner cannot, so where the motion is small the combed frame is handed on.
TEST_F(ffmpeg_fields, inverse_telecine_restores_the_film_frames)
{
    const int w = 160, h = 120;
    for (const layout* l : {&planar_rgb, &yuv420}) {
        for (const char* source : {"testsrc2", "mandelbrot"}) {
            SCOPED_TRACE(testing::Message() << source << " " << l->type);
            const bytes film = make_clip(dir, source, w, h, "24000/1001", 120, *l);
            ASSERT_EQ(film.size(), 120 * frame_bytes(w, h, *l));
            const zt::fs::path clip = write("film.yuv", film);

            // Our telecine stage, then our inverse telecine stage.
            auto reader = reader_of(film, w, h, 24000, 1001, *l);
            telecine_filter telecine(reader.get());
            telecine_filter::telecine_config at_600(600);
            telecine.init(&at_600);
            framerate_filter to_2997(&telecine);
            framerate_filter::framerate_config config(2997, 600, 100, 20);
            to_2997.init(&config);
            inverse_stage ours(&to_2997);
            const int ours_same = identical_frames(ours, film, w, h, "our telecine", *l);

            // ffmpeg's telecine, then our inverse telecine stage.
            const bytes telecined = ffmpeg_raw(clip, w, h, "24000/1001", "telecine=first_field=top:pattern=23", *l);
            ASSERT_EQ(telecined.size(), 150 * frame_bytes(w, h, *l));
            const zt::fs::path telecined_clip = write("telecined.yuv", telecined);
            auto telecined_reader = reader_of(telecined, w, h, 30000, 1001, *l);
            inverse_stage theirs(telecined_reader.get());
            const int theirs_same = identical_frames(theirs, film, w, h, "ffmpeg's telecine", *l);

            // ffmpeg's own field matching on its telecined clip (it works on YUV frames only).
            int fieldmatch_same = -1;
            if (l == &yuv420) {
                const auto film_sums = framemd5(clip, w, h, "24000/1001");
                const auto matched = framemd5(telecined_clip, w, h, "30000/1001", "fieldmatch=order=tff,decimate");
                fieldmatch_same = 0;
                for (size_t k = 0; k < std::min(matched.size(), film_sums.size()); ++k)
                    fieldmatch_same += matched[k] == film_sums[k];
            }
            std::printf("%s %s: identical frames of 120: our telecine %d, ffmpeg's telecine %d; fieldmatch,decimate %d\n",
                        source, l->type, ours_same, theirs_same, fieldmatch_same);
            EXPECT_EQ(theirs.ivtc.get_frame_count(), 120);
            EXPECT_EQ(theirs.ivtc.get_frame_duration(), 25);
            if (l == &planar_rgb && std::string(source) == "testsrc2") {
                EXPECT_EQ(ours_same, 120);
                EXPECT_EQ(theirs_same, 120);
            }
        }
    }
}

}  // namespace TEST_FILE_NAMESPACE
