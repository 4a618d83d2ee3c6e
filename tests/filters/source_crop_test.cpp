/*
 * Exercises cropping and poster frames on a synthetic source, and the filter that repeats one
 * captured picture. A source is analysed first, which creates its tracks; apply_crop then either
 * places a crop filter above each video reader or hands the rectangle to the reader. The test
 * source has switches for each of these routes and records the crops it receives. The poster test
 * uses its preview picture and checks the error codes when there is none.
 */
#include "filter_test_support.h"

#include "filters/filters_install.h"
#include "framework/crop_filter.h"
#include "framework/source_chain.h"
#include "framework/still_filter.h"
#include "framework/synthetic_tracks.h"

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

namespace {

// A synthetic source whose reader can crop by itself, or that offers a preview picture.
class picture_source : public synth::synthetic_source {
public:
    bool native = false;
    bool preview = true;
    bool video = true;
    // Collects the crops in the order they are handed over, one entry per call.
    std::vector<crop_filter::crop_config> native_crops;

    int16_t analyze(uint8_t mode) override
    {
        // With video on, the synthetic source creates its usual tracks. Otherwise its analyze is
        // bypassed in favour of the base class, and a single audio track is added by hand.
        if (video)
            return synth::synthetic_source::analyze(mode);
        int16_t error = kx_source::analyze(mode);
        auto* sound = new synth::audio_reader(2, 22050, 44100, 4096);
        sound->set_owner(this);
        audio_id = add_track(sound);
        return error;
    }
    // Sound is refused even when native is set, so only video tracks can take this route.
    bool crops_natively(uint8_t type) override { return native && type == kx_track::video; }
    void set_native_crop(uint8_t, const crop_filter::crop_config& crop) override { native_crops.push_back(crop); }
    void make_preview_frame() override
    {
        // Leaving here sets no preview_frame, which is how the poster test brings about its
        // failures.
        if (!preview || !video)
            return;
        preview_frame = frame_format::create_frame(ftest::code("RGB "), 320, 240, frame_insets(0));
        preview_frame->allocate(nullptr, nullptr);
        for (int32_t l = 0; l < 3; ++l)
            for (int32_t y = 0; y < 240; ++y)
                for (int32_t x = 0; x < 320; ++x)
                    preview_frame->get_rows(l)[y][x] = ftest::pattern(l, x, y);
    }
};

// The arguments are edges, not sizes: (2, 4, 8, 16) means a height of 8 - 2 = 6 and a width of 16
// - 4 = 12.
kx_source::user_config crop_of(int16_t top, int16_t left, int16_t bottom, int16_t right)
{
    kx_source::user_config user;
    user.crop_enabled = 1;
    user.crop_rect = {top, left, bottom, right};
    return user;
}

}  // namespace

TEST(kx_source_crop, crop_filter_above_each_video_reader)
{
    picture_source source;
    ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
    // The overlay reader is 16 x 8, so the crop fits both video tracks.
    source.apply_crop(crop_of(2, 4, 8, 16));
    kx_track* track;
    kx_track_config* config;
    // Position 0 of a chain is the reader, so position 1 is the first filter above it; a null
    // track means that there is none.
    source.get_chain(source.video_id)->find(1, &track, &config);
    // The cast gives null both for an empty position and for a filter of another type, so one
    // check covers both.
    ASSERT_NE(dynamic_cast<crop_filter*>(track), nullptr);
    auto* stored = dynamic_cast<crop_filter::crop_config*>(config);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->top, 2);
    EXPECT_EQ(stored->left, 4);
    EXPECT_EQ(stored->height, 6);
    EXPECT_EQ(stored->width, 12);
    // The crop must leave the sound chain alone.
    source.get_chain(source.audio_id)->find(1, &track, &config);
    EXPECT_EQ(track, nullptr);
    source.init();
    kx_rect bounds;
    source.get_bounds(bounds);
    // The bounds have the size of the cropped picture, not the edges 8 and 16 of the rectangle.
    EXPECT_EQ(bounds.bottom, 6);
    EXPECT_EQ(bounds.right, 12);

    // Crop off again: every chain holds only its reader.
    kx_source::user_config off = crop_of(4, 6, 20, 30);
    // The rectangle still describes a real area; the flag alone has to switch the crop off and
    // remove the filter added earlier.
    off.crop_enabled = 0;
    source.apply_crop(off);
    source.get_chain(source.video_id)->find(1, &track, &config);
    EXPECT_EQ(track, nullptr);
}

TEST(kx_source_crop, a_reader_that_crops_takes_the_crop_itself)
{
    picture_source source;
    source.native = true;
    source.analyze(kx_source::mixdown_mode);
    source.apply_crop(crop_of(10, 20, 250, 340));
    kx_track* track;
    kx_track_config* config;
    source.get_chain(source.video_id)->find(1, &track, &config);
    // No filter may sit above a reader that crops, or the picture would be cropped twice.
    EXPECT_EQ(track, nullptr);
    ASSERT_EQ(source.native_crops.size(), 2u);  // the plain video track and the overlay track
    // The reader receives sizes worked out from the edges: 250 - 10 = 240 and 340 - 20 = 320.
    EXPECT_EQ(source.native_crops[0].height, 240);
    EXPECT_EQ(source.native_crops[0].width, 320);
}

TEST(kx_source_crop, poster_frames)
{
    filters_install();
    picture_source source;
    source.analyze(kx_source::mixdown_mode);
    source.init();
    // The frame is handed over without pixel memory; the poster call has to allocate it, as the
    // last check of this block confirms.
    std::unique_ptr<space_frame> frame(frame_format::create_frame(ftest::code("RGB "), 160, 160, frame_insets(0)));
    EXPECT_EQ(source.make_poster_frame(*frame), 0);
    // The state reads analyzed after the call, although init ran before it.
    EXPECT_EQ(source.get_state(), kx_source::analyzed);
    EXPECT_EQ(frame->get_info().width, 160);
    EXPECT_EQ(frame->get_info().height, 160);
    EXPECT_TRUE(frame->is_allocated());

    picture_source no_preview;
    no_preview.preview = false;
    std::unique_ptr<space_frame> other(frame_format::create_frame(ftest::code("RGB "), 16, 16, frame_insets(0)));
    // Neither this source nor the next is analysed by the test. Code 3 stands for a source with
    // video that yields no preview picture, and code 2 for one without video.
    EXPECT_EQ(no_preview.make_poster_frame(*other), 3);
    picture_source sound_only;
    sound_only.video = false;
    EXPECT_EQ(sound_only.make_poster_frame(*other), 2);
}

TEST(still_filter, every_frame_is_the_captured_picture_and_time)
{
    std::unique_ptr<space_frame> captured(frame_format::create_frame(ftest::code("RGB "), 8, 6, frame_insets(0)));
    captured->allocate(nullptr, nullptr);
    for (int32_t l = 0; l < 3; ++l)
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x)
                captured->get_rows(l)[y][x] = ftest::pattern(l, x, y);
    // Set before the filter is built on this frame; the duration of 20 and the time of 60 are
    // expected back from the filter below.
    captured->set_frame_time(frame_time(3, 60, 20, 600));
    // The filter gets a plain pointer and the test keeps ownership, so the captured frame has to
    // outlive the reads.
    still_filter still(captured.get());
    EXPECT_EQ(still.get_frame_count(), 1);
    EXPECT_EQ(still.get_duration(), 20);
    EXPECT_STREQ(still.get_compression_name(), "Still Frame");
    std::unique_ptr<space_frame> a(frame_format::create_frame_for_info(still.get_frame_info()));
    std::unique_ptr<space_frame> b(frame_format::create_frame_for_info(still.get_frame_info()));
    a->set_time(0);
    // Time 500 lies far beyond the duration of 20. The request still succeeds, and the frame's own
    // time is replaced by the captured 60.
    b->set_time(500);
    still.get_frame(*a);
    still.get_frame(*b);
    EXPECT_TRUE(a->same_content(*captured));
    EXPECT_TRUE(b->same_content(*captured));
    EXPECT_EQ(b->get_time().get_time(), 60);
    std::unique_ptr<space_frame> wide(frame_format::create_frame(ftest::code("RGB "), 12, 6, frame_insets(0)));
    // A replacement of another size shows in the frame info at once, with no init in between; its
    // pixels are not needed for that.
    still.set_frame(wide.get());
    EXPECT_EQ(still.get_frame_info().width, 12);
}

}  // namespace TEST_FILE_NAMESPACE
