// The filters that work across frames: frame-rate change, telecine, inverse telecine with its
// field comparison, the video cache and the performance tap.
#include "filter_test_support.h"

#include "base/video_exception.h"
#include "filters/framerate_filter.h"
#include "filters/intelecine_field_tool.h"
#include "filters/intelecine_filter.h"
#include "filters/performance_tap.h"
#include "filters/telecine_filter.h"
#include "filters/vid_cache_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// A clip whose frame n shows the value n (plus the layer) in every sample.
std::unique_ptr<ftest::sequence_reader> clip(int32_t scale, int32_t duration, int32_t count, const char* type = "Y22 ",
                                             int16_t w = 8, int16_t h = 8)
{
    return std::make_unique<ftest::sequence_reader>(ftest::code(type), w, h, scale, duration, count,
                                                    [](int32_t n, int32_t l, int32_t, int32_t) { return uint8_t(n * 3 + l); });
}

uint8_t sample(const space_frame& f, int32_t layer, int32_t x, int32_t y)
{
    return f.get_rows(layer)[y][x * f.get_info().layers[static_cast<size_t>(layer)].skip];
}

std::string message_of(const std::function<void()>& action)
{
    try {
        action();
    } catch (const video_exception& e) {
        return std::to_string(e.code) + " " + e.message.c_str();
    }
    return "accepted";
}

}  // namespace

// Output frame a shows source frame a; the length scales with the rates, rounded to the
// nearest tick; requests by time, past the end and before the start.
TEST(framerate_filter, retimes_without_dropping_frames)
{
    struct row {
        int32_t scale, duration, count;  // the upstream
        framerate_filter::framerate_config config;
        int32_t out_duration, out_count;
        int32_t asked, shown;  // a request by time, and the upstream frame that answers it
    } rows[] = {
        {600, 20, 30, {2997, 600, 100, 20}, 3000, 30, 1000, 10},
        {600, 20, 30, {2997, 600, 100, 20}, 3000, 30, 250, 2},
        {600, 20, 30, {2997, 600, 100, 20}, 3000, 30, 99999, 29},
        {600, 20, 30, {2997, 600, 100, 20}, 3000, 30, -1, 0},
        {600, 6006, 1, {600, 2997, 20, 100}, 6000, 300, 0, 0},
        {600, 20, 30, {2997, -1, 100, -1}, 3000, 30, 200, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "upstream " << r.scale << "/" << r.duration << " asked " << r.asked);
        auto reader = clip(r.scale, r.duration, r.count);
        framerate_filter filter(reader.get());
        filter.init(&r.config);
        EXPECT_EQ(filter.get_duration(), r.out_duration);
        EXPECT_EQ(filter.get_frame_count(), r.out_count);
        EXPECT_EQ(filter.get_timescale(), r.config.target_scale);
        EXPECT_EQ(filter.get_frame_duration(), r.config.target_duration);
        auto frame = ftest::pull(filter, r.asked);
        EXPECT_EQ(reader->read_frames.back(), r.shown);
        const int32_t a = r.asked < 0 ? 0 : r.asked / r.config.target_duration;
        EXPECT_EQ(frame->get_time().get_frame_loc(), a);
        EXPECT_EQ(frame->get_time().get_time(), a * r.config.target_duration);
        EXPECT_EQ(frame->get_time().get_duration(), r.config.target_duration);
    }
    // Output frame 10 of 30 -> 29.97 shows the source frame at tick 200.
    auto reader = clip(600, 20, 30);
    framerate_filter filter(reader.get());
    framerate_filter::framerate_config config(2997, 600, 100, 20);
    filter.init(&config);
    std::unique_ptr<space_frame> frame(frame_format::create_frame_for_info(filter.get_frame_info()));
    frame->get_time().set_frame_loc(10);
    filter.get_frame(*frame);
    EXPECT_EQ(reader->read_frames.back(), 10);
    EXPECT_EQ(sample(*frame, 0, 0, 0), 30);
}

TEST(framerate_filter, refuses_missing_durations_and_scales)
{
    struct row {
        framerate_filter::framerate_config config;
        const char* message;
    } rows[] = {
        {{2997, 600, 100, -1}, "-50 framerate_filter::init: Source frame duration unspecified."},
        {{2997, 600, 100, 0}, "-50 framerate_filter::init: source frame duration 0 (must be 1 or more)"},
        {{2997, 0, 100, 20}, "-50 framerate_filter::init: source time scale 0 (must be 1 or more)"},
        {{2997, 600, 0, 20}, "-50 framerate_filter::init: target frame duration 0 (must be 1 or more)"},
        {{-5, 600, 100, 20}, "-50 framerate_filter::init: target time scale -5 (must be 1 or more)"},
    };
    for (const row& r : rows) {
        auto reader = clip(600, 20, 30);
        reader->reports_duration = false;  // -1: the source duration must come from the settings
        framerate_filter filter(reader.get());
        EXPECT_EQ(message_of([&] { filter.init(&r.config); }), r.message);
    }
    framerate_filter filter(nullptr);
    EXPECT_EQ(filter.get_timescale(), 0);
    EXPECT_EQ(filter.get_frame_duration(), -1);
}

// 24 frames of 25 ticks become 30 of 20; output frames 2, 3, 7 and 8 weave the top field of
// the source frame before their own with the bottom field of their own. Film at 24000/1001
// frames a second gives the same cadence of its own frames (a twenty-fourth of a second
// would fall a tick short of every frame after the first), whether the upstream reports its
// frame duration or only its length and count.
TEST(telecine_filter, pulls_down_four_frames_into_five)
{
    struct film_row {
        int32_t scale, duration;
        bool reports;
    } films[] = {{24000, 1001, true}, {24000, 1001, false}, {1000, 42, true}};
    for (const film_row& f : films) {
        SCOPED_TRACE(testing::Message() << f.scale << "/" << f.duration << (f.reports ? "" : " unreported"));
        auto reader = clip(f.scale, f.duration, 24);
        reader->reports_duration = f.reports;
        telecine_filter filter(reader.get());
        telecine_filter::telecine_config config(600);
        filter.init(&config);
        const int32_t shown[] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 7};
        for (int32_t k = 0; k < 10; ++k)
            EXPECT_EQ(sample(*ftest::pull(filter, k * 20), 0, 0, 1), shown[k] * 3) << "frame " << k;
    }
    auto reader = clip(600, 25, 24);
    telecine_filter filter(reader.get());
    telecine_filter::telecine_config config(600);
    filter.init(&config);
    EXPECT_EQ(filter.get_source_frame_duration(), 25);
    EXPECT_EQ(filter.get_frame_count(), 30);
    EXPECT_EQ(filter.get_frame_duration(), 20);
    EXPECT_EQ(filter.get_duration(), 600);
    EXPECT_EQ(filter.get_frame_info().get_flags(), 1);
    const int32_t top[] = {0, 1, 1, 2, 3, 4, 5, 5, 6, 7};
    const int32_t bottom[] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 7};
    for (int32_t k = 0; k < 10; ++k) {
        auto frame = ftest::pull(filter, k * 20);
        EXPECT_EQ(frame->get_time().get_frame_loc(), k);
        EXPECT_EQ(frame->get_time().get_time(), k * 20);
        EXPECT_EQ(sample(*frame, 0, 3, 2), top[k] * 3) << "top field of frame " << k;
        EXPECT_EQ(sample(*frame, 0, 3, 5), bottom[k] * 3) << "bottom field of frame " << k;
        EXPECT_EQ(sample(*frame, 1, 1, 2), top[k] * 3 + 1) << "chroma top of frame " << k;
        EXPECT_EQ(sample(*frame, 1, 1, 1), bottom[k] * 3 + 1) << "chroma bottom of frame " << k;
    }
    // Each source frame is read once on consecutive requests.
    EXPECT_EQ(reader->reads, 8);
    // By time: 50 is frame 2.
    auto frame = ftest::pull(filter, 50);
    EXPECT_EQ(frame->get_time().get_frame_loc(), 2);
    EXPECT_EQ(frame->get_time().get_time(), 40);
}

// An upstream whose frames last 50 ticks: output frame 3 (source time 75) gets the frame that
// starts at 50, not after the previous source frame, so it is handed on whole; frame 2 keeps
// its split with the top field of the frame that holds tick 49.
TEST(telecine_filter, long_upstream_frames_are_not_split)
{
    auto reader = clip(600, 50, 12);
    telecine_filter filter(reader.get());
    telecine_filter::telecine_config config(600);
    filter.init(&config);
    auto two = ftest::pull(filter, 40);
    EXPECT_EQ(sample(*two, 0, 0, 0), 0);
    EXPECT_EQ(sample(*two, 0, 0, 1), 3);
    auto three = ftest::pull(filter, 60);
    EXPECT_EQ(sample(*three, 0, 0, 0), 3);
    EXPECT_EQ(sample(*three, 0, 0, 1), 3);
}

// The output frame count rounds the upstream's duration up to thirtieths of a second without
// the 32-bit product wrapping; a time scale that is not a positive multiple of 30 is refused.
TEST(telecine_filter, counts_and_refusals)
{
    struct row {
        int32_t scale, duration, count, timescale;
        int32_t frames;
        int32_t source_frame;
        const char* refusal;
    } rows[] = {
        {600, 25, 24, 600, 30, 25, nullptr},
        {600, 25, 24, 3000, 30, 25, nullptr},
        {24000, 1000, 7200 * 24, 600, 216000, 1000, nullptr},
        {2997, 125, 10, 600, 13, 125, nullptr},
        {600, 25, 24, 1000, 0, 0,
         "-50 telecine_filter::init: Target timescale unacceptable.\r(must be a multiple of 30)"},
        {600, 25, 24, 0, 0, 0,
         "-50 telecine_filter::init: Target timescale 0 unacceptable.\r(must be a multiple of 30)"},
        {600, 25, 24, -16, 0, 0,
         "-50 telecine_filter::init: Target timescale -16 unacceptable.\r(must be a multiple of 30)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.scale << " x " << r.count << " to " << r.timescale);
        auto reader = clip(r.scale, r.duration, r.count);
        telecine_filter filter(reader.get());
        telecine_filter::telecine_config config(r.timescale);
        if (r.refusal) {
            EXPECT_EQ(message_of([&] { filter.init(&config); }), r.refusal);
            continue;
        }
        filter.init(&config);
        EXPECT_EQ(filter.get_frame_count(), r.frames);
        EXPECT_EQ(filter.get_source_frame_duration(), r.source_frame);
        EXPECT_EQ(filter.get_frame_duration(), r.timescale / 30);
    }
    telecine_filter filter(nullptr);
    EXPECT_EQ(filter.get_timescale(), 0);
    std::unique_ptr<video_config> defaults(filter.get_config());
    std::ostringstream out;
    defaults->write(out);
    EXPECT_EQ(out.str(), "");
}

// A request for the frame held is a copy without reading the upstream, whatever time inside
// the frame is asked; any other request reads the upstream and replaces the held frame. The
// caller's frame carries the held frame's own time.
TEST(vid_cache_filter, serves_repeated_requests_from_memory)
{
    auto reader = clip(600, 20, 30);
    vid_cache_filter cache(reader.get());
    vid_cache_filter::vid_cache_config config(1);
    for (int pass = 0; pass < 2; ++pass) {  // init twice: the entries are made afresh
        cache.init(&config);
        ASSERT_EQ(cache.get_entries().size(), 1u);
        EXPECT_EQ(cache.get_entries()[0].age, -1);
    }
    auto first = ftest::pull(cache, 40);
    auto again = ftest::pull(cache, 45);
    EXPECT_EQ(reader->reads, 1);
    EXPECT_EQ(again->get_time().get_time(), 40);
    EXPECT_EQ(again->get_time().get_frame_loc(), 2);
    EXPECT_TRUE(again->same_content(*first));
    auto next = ftest::pull(cache, 60);
    EXPECT_EQ(reader->reads, 2);
    EXPECT_EQ(sample(*next, 0, 0, 0), 9);
    auto back = ftest::pull(cache, 40);
    EXPECT_EQ(reader->reads, 3);
    EXPECT_EQ(sample(*back, 0, 0, 0), 6);

    // Three entries: the frames stay sorted latest first, and the one unused longest goes.
    vid_cache_filter::vid_cache_config three(3);
    cache.init(&three);
    reader->reads = 0;
    for (int32_t t : {0, 20, 40, 20, 60, 0})
        ftest::pull(cache, t);
    EXPECT_EQ(reader->read_frames.size(), 8u);
    EXPECT_EQ(std::vector<int32_t>(reader->read_frames.end() - 5, reader->read_frames.end()),
              (std::vector<int32_t>{0, 1, 2, 3, 0}));
    std::vector<int32_t> held;
    for (const auto& e : cache.get_entries())
        held.push_back(e.frame->get_time_value());
    EXPECT_EQ(held, (std::vector<int32_t>{60, 40, 0}));

    vid_cache_filter::vid_cache_config none(0);
    EXPECT_EQ(message_of([&] { cache.init(&none); }), "-50 vid_cache_filter::init: cache of 0 frames");
}

// The tap hands on its upstream's frame untouched and books phase 2 around the upstream and
// phase 3 after it; a failure upstream leaves phase 2 running.
TEST(performance_tap, books_the_upstream_to_phase_two)
{
    static std::vector<int16_t> phases;
    phases.clear();
    auto reader = clip(600, 20, 30);
    performance_tap tap(reader.get(), [](int16_t phase) { phases.push_back(phase); });
    performance_tap::performance_config config;
    tap.init(&config);
    for (int32_t t : {0, 20}) {
        auto frame = ftest::pull(tap, t);
        auto direct = ftest::pull(*reader, t);
        EXPECT_TRUE(frame->same_content(*direct));
        EXPECT_EQ(frame->get_time().get_time(), direct->get_time().get_time());
        EXPECT_EQ(frame->get_time().get_duration(), 20);
        EXPECT_EQ(phases.back(), 3);
    }
    EXPECT_EQ(phases, (std::vector<int16_t>{2, 3, 2, 3}));

    class failing : public ftest::sequence_reader {
    public:
        failing() : sequence_reader(ftest::code("Y22 "), 8, 8, 600, 20, 1, [](int32_t, int32_t, int32_t, int32_t) { return uint8_t(0); }) {}
        void get_frame(space_frame&) override { throw video_exception(-36, 0, "read", "test", 1); }
    } broken;
    performance_tap failing_tap(&broken, [](int16_t phase) { phases.push_back(phase); });
    failing_tap.init(&config);
    EXPECT_THROW(ftest::pull(failing_tap), video_exception);
    EXPECT_EQ(phases.back(), 2);
    // Without the engine's phase function the tap only hands frames on.
    performance_tap quiet(reader.get(), nullptr);
    quiet.init(&config);
    EXPECT_NO_THROW(ftest::pull(quiet));
}

TEST(intelecine_field_tool, square_roots_and_frame_types)
{
    intelecine_field_tool tool;
    tool.init_sqrt_table();
    const int16_t* table = tool.get_sqrt_table();
    const int16_t* kept = table;
    tool.init_sqrt_table();
    EXPECT_EQ(tool.get_sqrt_table(), kept);
    EXPECT_EQ(table[3 * 255 * 255], 441);
    EXPECT_EQ(table[260099], 509);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[15], 3);
    EXPECT_EQ(table[16], 4);
    struct row {
        const char* type;
        int8_t frame_type;
    } rows[] = {{"RGB ", 0}, {"RGBA", 0}, {"Y11 ", 0}, {"Y22 ", 1}, {"Y21 ", -1}, {"Y41 ", -1}, {"YUVU", -1}};
    for (const row& r : rows)
        EXPECT_EQ(intelecine_field_tool::classify(frame_format::get_info(ftest::code(r.type), 8, 8, frame_insets(2))),
                  r.frame_type)
            << r.type;
}

// Which rows a comparison samples, seen through a single bright row of B: the metric is
// positive when that row neighbours a sampled row (rows y +- 1 for an even start, y +- 2 for an
// odd one), zero otherwise. Row 0 is never sampled; an odd end is raised by one.
TEST(intelecine_field_tool, samples_every_row_step)
{
    struct row {
        const char* type;
        int16_t start, end;
        int32_t step;
        std::set<int32_t> sampled;
    } rows[] = {
        {"RGB ", 0, 16, 4, {4, 8, 12}},  {"RGB ", 5, 16, 4, {6, 10, 14}}, {"RGB ", 0, 7, 4, {4}},
        {"Y22 ", 0, 16, 4, {4, 8, 12}},  {"RGB ", 0, 16, 3, {3, 6, 9, 12, 15}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.type << " start " << r.start << " end " << r.end << " step " << r.step);
        intelecine_field_tool tool;
        tool.set_steps(r.step, 5);
        tool.init_sqrt_table();
        const int32_t reach = (r.start & 1) ? 2 : 1;
        std::set<int32_t> touched;
        for (int32_t y : r.sampled) {
            touched.insert(y - reach);
            touched.insert(y + reach);
        }
        for (int32_t marker = 0; marker < 16; ++marker) {
            std::unique_ptr<space_frame> a(frame_format::create_frame(ftest::code(r.type), 10, 16, frame_insets(2)));
            std::unique_ptr<space_frame> b(frame_format::create_frame(ftest::code(r.type), 10, 16, frame_insets(2)));
            a->allocate(nullptr, nullptr);
            b->allocate(nullptr, nullptr);
            std::memset(a->get_pixels(), 0, size_t(a->get_data_size()));
            std::memset(b->get_pixels(), 0, size_t(b->get_data_size()));
            for (int32_t x = 0; x < 10; ++x)
                b->get_rows(0)[marker][x] = 100;
            const int32_t metric = tool.compare(*a, *b, r.start, r.end);
            EXPECT_EQ(metric > 0, touched.count(marker) == 1) << "marker row " << marker << " metric " << metric;
            EXPECT_GE(metric, 0);
        }
        // Identical flat frames fit: 0.
        std::unique_ptr<space_frame> flat(frame_format::create_frame(ftest::code(r.type), 10, 16, frame_insets(2)));
        flat->allocate(nullptr, nullptr);
        std::memset(flat->get_pixels(), 90, size_t(flat->get_data_size()));
        EXPECT_EQ(tool.compare(*flat, *flat, r.start, r.end), 0);
    }
}

namespace {

// Film pictures 1, 2, 3 ... (flat, a value per picture and layer) telecined into frames of 20
// ticks at 600 a second whose (top, bottom) fields show pictures (1, 1), (2, 2), (2, 3),
// (3, 4), (4, 4), then again five frames for the next four pictures.
std::pair<int32_t, int32_t> telecined(int32_t n)
{
    const int32_t group = n / 5 * 4;
    const int32_t tops[] = {1, 2, 2, 3, 4};
    const int32_t bottoms[] = {1, 2, 3, 4, 4};
    return {group + tops[n % 5], group + bottoms[n % 5]};
}

uint8_t film(int32_t picture, int32_t layer)
{
    return uint8_t(8 * picture + 2 * layer + 5);
}

std::unique_ptr<ftest::sequence_reader> telecined_clip(int32_t frames)
{
    return std::make_unique<ftest::sequence_reader>(ftest::code("RGB "), 16, 12, 600, 20, frames,
                                                    [](int32_t n, int32_t l, int32_t, int32_t y) {
                                                        const auto p = telecined(n);
                                                        return film(y % 2 ? p.second : p.first, l);
                                                    });
}

}  // namespace

// The golden sequence: output frames 0 to 4 show pictures 1 (copy), 2 (copy; the tie between
// [1][1] and [2][1] goes to [1][1]), 3 (weave), 4 (weave) and 5 (copy, after one catch-up
// step); the first frame measures no pairing with a previous one; the fallback is never used.
TEST(intelecine_filter, undoes_the_pulldown_of_flat_pictures)
{
    auto reader = telecined_clip(30);
    intelecine_filter filter(reader.get());
    intelecine_filter::intelecine_config config(600, 25);
    filter.init(&config);
    EXPECT_EQ(filter.get_duration(), 600);
    EXPECT_EQ(filter.get_frame_count(), 24);
    EXPECT_EQ(filter.get_frame_info().get_flags(), 0);
    const int8_t decisions[] = {0, 0, 2, 2, 0, 0, 2, 2, 0, 0};
    for (int32_t k = 0; k < 10; ++k) {
        auto frame = ftest::pull(filter, k * 25);
        EXPECT_EQ(filter.get_decision(), decisions[k]) << "frame " << k;
        EXPECT_EQ(frame->get_time().get_frame_loc(), k);
        EXPECT_EQ(frame->get_time().get_time(), k * 25);
        EXPECT_EQ(frame->get_time().get_duration(), 25);
        for (int32_t y = 0; y < 12; ++y)
            EXPECT_EQ(sample(*frame, 0, 7, y), film(k + 1, 0)) << "frame " << k << " row " << y;
        EXPECT_EQ(sample(*frame, 2, 3, 5), film(k + 1, 2)) << "frame " << k;
        if (k == 0) {
            EXPECT_EQ(filter.get_last_metric()[3], intelecine_field_tool::unset);  // [1][0]
            EXPECT_EQ(filter.get_last_metric()[1], intelecine_field_tool::unset);  // [0][1]
        }
    }
    // A request for time 30 is output frame 1, at 25. A jump rebuilds the window with every
    // field free: output 7 asked for directly pairs the top of source frame 8 with the bottom
    // of frame 7 (picture 7, first in the scan), a field the consecutive requests had used.
    auto jumped = ftest::pull(filter, 30);
    EXPECT_EQ(jumped->get_time().get_frame_loc(), 1);
    EXPECT_EQ(jumped->get_time().get_time(), 25);
    EXPECT_EQ(sample(*jumped, 0, 0, 0), film(2, 0));
    auto ahead = ftest::pull(filter, 7 * 25);
    EXPECT_EQ(filter.get_decision(), 2);
    EXPECT_EQ(sample(*ahead, 0, 0, 1), film(7, 0));
}

// Frames whose fields never fit any neighbour: no pairing convinces, and the adaptive
// deinterlacer of the settings rebuilds the current frame.
TEST(intelecine_filter, falls_back_when_no_pairing_fits)
{
    auto value = [](int32_t n, int32_t l, int32_t, int32_t y) { return uint8_t(y % 2 ? 255 - 20 * n - l : 10 + 20 * n + l); };
    ftest::sequence_reader reader(ftest::code("RGB "), 12, 12, 600, 20, 10, value);
    intelecine_filter filter(&reader);
    intelecine_filter::intelecine_config config(600, 25);
    config.fallback_config.method = 1;
    filter.init(&config);
    ftest::pull(filter, 0);
    auto frame = ftest::pull(filter, 25);
    EXPECT_EQ(filter.get_decision(), 1);
    EXPECT_EQ(frame->get_time().get_time(), 25);
    adapt_deint_filter alone(&reader);
    alone.init(&config.fallback_config);
    bool deinterlaced = false;
    for (int32_t n = 0; n < 10; ++n)
        deinterlaced = deinterlaced || ftest::planes_of(*frame) == ftest::planes_of(*ftest::pull(alone, 20 * n));
    EXPECT_TRUE(deinterlaced);
}

TEST(intelecine_filter, timing_before_init_and_refused_steps)
{
    intelecine_filter idle(nullptr);
    EXPECT_EQ(idle.get_timescale(), 0);
    EXPECT_EQ(idle.get_duration(), 0);
    EXPECT_EQ(idle.get_frame_count(), 0);
    EXPECT_EQ(idle.get_frame_duration(), -1);
    std::unique_ptr<video_config> defaults(idle.get_config());
    std::ostringstream out;
    defaults->write(out);
    EXPECT_EQ(out.str(), " 1  4 5 ");
    struct row {
        const char* text;
        int32_t timescale, duration;
        const char* message;
    } rows[] = {
        {" 1 0 5 ", 600, 25, "-50 intelecine_filter::init: row step 0 (must be 1 or more)"},
        {" 1 4 -3 ", 600, 25, "-50 intelecine_filter::init: column step -3 (must be 1 or more)"},
        {" 1 4 5 ", 0, 25, "-50 intelecine_filter::init: time scale 0 (must be 1 or more)"},
        {" 1 4 5 ", 600, 0, "-50 intelecine_filter::init: frame duration 0 (must be 1 or more)"},
    };
    for (const row& r : rows) {
        auto reader = telecined_clip(10);
        intelecine_filter filter(reader.get());
        intelecine_filter::intelecine_config config(r.timescale, r.duration);
        std::istringstream in(r.text);
        config.read(in);
        EXPECT_EQ(message_of([&] { filter.init(&config); }), r.message) << r.text;
    }
}

// An upstream that gives its first frame whatever time is asked: the window cannot move on,
// and each request still ends (with the fallback's frame).
TEST(intelecine_filter, an_upstream_that_stalls_ends_each_request)
{
    class stalled : public ftest::sequence_reader {
    public:
        stalled() : sequence_reader(ftest::code("Y22 "), 8, 8, 600, 20, 30, [](int32_t, int32_t, int32_t, int32_t) { return uint8_t(7); }) {}
        void get_frame(space_frame& frame) override
        {
            frame.set_time(0);
            sequence_reader::get_frame(frame);
        }
    } reader;
    intelecine_filter filter(&reader);
    intelecine_filter::intelecine_config config(600, 25);
    filter.init(&config);
    for (int32_t k : {0, 1, 2, 10, 23}) {
        auto frame = ftest::pull(filter, k * 25);
        EXPECT_EQ(frame->get_time().get_frame_loc(), k);
    }
    EXPECT_LT(reader.reads, 200);
}

}  // namespace TEST_FILE_NAMESPACE
