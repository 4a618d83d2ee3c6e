/*
 * Runs the whole video path on a synthetic source: crop, scale, overlay merge and conversion to
 * the requested output format. The hooks feed it the fixture's source and a format that each test
 * picks. A test calls video_source_start, initialises the source, calls video_start and then
 * filters a frame, in that order. The results are read from the global video_state and
 * g_video_filters, which is why the fixture closes the path and clears the hooks after each test.
 */
#include "video/video_path.h"

#include "filters/color_converter_filter.h"
#include "framework/cae_chain.h"
#include "framework/frame_format.h"
#include "framework/source_chain.h"
#include "framework/space_frame.h"
#include "framework/synthetic_tracks.h"
#include "platform/toolbox/tb_byte_order.h"
#include "settings/settings_record.h"
#include "video/video_sizes.h"

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

namespace {

// Points at the fixture's own source between SetUp and TearDown and does not own it. The hook
// takes no arguments, so it finds the source through this variable.
synth::synthetic_source* current = nullptr;

kx_source* current_source()
{
    return current;
}

// Keeps its value from one test to the next, so each test sets it before starting the path.
uint32_t out_format = tb_fourcc("YUV0");

uint32_t output_format()
{
    return out_format;
}

// The test's source and output format; the other hooks stay empty.
video_engine_hooks source_hooks()
{
    video_engine_hooks hooks;
    hooks.get_source = current_source;
    hooks.out_frame_format = output_format;
    return hooks;
}

struct video_path_fixture : testing::Test {
    void SetUp() override
    {
        // The setting as a fresh program has it: no filter option another test turned on.
        g_settings_process = settings_record();
        video_init();
        // Set before the hooks go in, so the path cannot ask for a source and get null.
        current = &source;
        video_set_engine_hooks(source_hooks());
        source.analyze(kx_source::mixdown_mode);
        // The overlay reader is 16 x 8: the crop fits both video readers.
        video_set_crop_rect({0, 2, 8, 14});
        g_settings_process.output_format = 3;
        g_settings_process.option_set(3, 3, 1);
        // The crop is 12 wide and 8 high and the target 20 by 16, so the picture really has to be
        // scaled in both directions.
        g_settings_process.video_encode_image_size_height = 16;
        g_settings_process.video_encode_image_size_width = 20;
        g_settings_process.video_encode_image_size_scale_quality = 2;
    }
    // The path is closed while its source still exists, and the hooks are removed before the
    // pointer is cleared. The source member is destroyed only after this returns. Closing again
    // after a test has already closed the path is expected.
    void TearDown() override
    {
        video_close(1);
        vid_free_work_buffer();
        video_set_engine_hooks({});
        current = nullptr;
    }
    synth::synthetic_source source;
};

}  // namespace

TEST_F(video_path_fixture, builds_crop_scale_and_convert_and_delivers_planes)
{
    out_format = tb_fourcc("YUV0");
    // The source has to be started and initialised before video_start, which builds the filter
    // chains on top of it.
    ASSERT_EQ(video_source_start(), 0);
    source.init();
    ASSERT_EQ(video_start(), 0);
    EXPECT_EQ(video_state.started, 1);
    // Reader, performance tap, rescale, the merge of the overlay chain (rescaled too) and the
    // converter to 4:2:0; the display chain converts to 'yuvs'.
    EXPECT_EQ(g_video_filters.video_chain.layer_count, 5u);
    EXPECT_EQ(g_video_filters.grol_chain.layer_count, 3u);
    // Height first, then width: the crop's 8 rows and 12 columns, not the scaled size.
    EXPECT_EQ(g_video_filters.input_size[0], 8);
    EXPECT_EQ(g_video_filters.input_size[1], 12);
    EXPECT_TRUE(g_video_filters.use_display_chain);
    EXPECT_EQ(g_video_filters.grol_mode, 2);
    ASSERT_EQ(video_filter_one_frame(), 0);
    // Width and height of the luma plane, then of the chroma planes, which are halved both ways in
    // 4:2:0: 20 x 16 gives 10 x 8.
    EXPECT_EQ(video_state.plane_sizes[0], 20);
    EXPECT_EQ(video_state.plane_sizes[1], 16);
    EXPECT_EQ(video_state.plane_sizes[2], 10);
    EXPECT_EQ(video_state.plane_sizes[3], 8);
    EXPECT_NE(video_state.plane_starts[0], nullptr);
    // Planar output is delivered through the plane pointers, so there is no single final buffer.
    EXPECT_EQ(video_state.final_buffer, nullptr);
    EXPECT_NE(video_state.display_yuvu_buffer, nullptr);
    // The packed display picture is made when asked for: its luma is the planes' luma.
    EXPECT_EQ(video_state.display_due, 1);
    const uint8_t* packed = video_display_yuvu();
    ASSERT_EQ(packed, video_state.display_yuvu_buffer);
    EXPECT_EQ(video_state.display_due, 0);
    const space_frame_info& shown = g_video_filters.p_display_frame->get_info();
    // Row 3 is compared sample by sample. Packed luma values lie skip bytes apart, while in the
    // plane they are adjacent.
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(g_video_filters.p_display_frame->get_rows(0)[3][x * shown.layers[0].skip],
                  video_state.plane_starts[0][3 * video_state.plane_row_bytes[0] + x]) << x;
    // The packed frames' description: 'yuvu', lossless, two bytes a pixel, 16 bits, no table.
    const std::vector<uint8_t>& d = video_state.yuvu_description;
    ASSERT_EQ(d.size(), 86u);
    EXPECT_EQ(get_be32(&d[4]), tb_fourcc("yuvu"));
    EXPECT_EQ(get_be32(&d[28]), 0x400u);
    EXPECT_EQ(get_be16(&d[32]), 20u);
    EXPECT_EQ(get_be16(&d[34]), 16u);
    // The data size is 20 pixels x 2 bytes x 16 rows = 640.
    EXPECT_EQ(get_be32(&d[44]), 20u * 2 * 16);
    EXPECT_EQ(get_be16(&d[82]), 16u);
    EXPECT_EQ(get_be16(&d[84]), 0xFFFFu);
    EXPECT_EQ(g_video_filters.frame_count, 1);
    // Closing must also drop the chain's frames and the description, so that a later start builds
    // them afresh.
    EXPECT_EQ(video_close(1), 0);
    EXPECT_EQ(video_state.started, 0);
    EXPECT_EQ(g_video_filters.video_chain.stack, nullptr);
    EXPECT_TRUE(video_state.yuvu_description.empty());
}

TEST_F(video_path_fixture, rgb_output_lands_in_the_source_buffer)
{
    out_format = tb_fourcc("RGB ");
    ASSERT_EQ(video_source_start(), 0);
    source.init();
    ASSERT_EQ(video_start(), 0);
    EXPECT_FALSE(g_video_filters.use_display_chain);
    ASSERT_EQ(video_filter_one_frame(), 0);
    // RGB needs no separate display chain, and the frame stays in the source buffer. The null
    // check below matters because two null pointers would also compare equal.
    EXPECT_EQ(video_state.final_buffer, video_state.source_buffer);
    EXPECT_NE(video_state.final_buffer, nullptr);
}

// A preview run reads the plain source picture beside the filtered one; only a preview run.
TEST_F(video_path_fixture, a_preview_run_reads_the_source_picture)
{
    out_format = tb_fourcc("YUV0");
    for (uint8_t preview : {0, 1}) {
        SCOPED_TRACE(int(preview));
        // Set before the source is started, so the whole run is built with the choice in place.
        video_state.dynamic_preview = preview;
        ASSERT_EQ(video_source_start(), 0);
        source.init();
        ASSERT_EQ(video_start(), 0);
        // The hook still asks for planar output; a preview run overrides it with RGB.
        EXPECT_EQ(g_video_filters.final_format, preview ? tb_fourcc("RGB ") : tb_fourcc("YUV0"));
        // The plain picture can be read only in a preview run, and a null buffer is refused in
        // both.
        EXPECT_EQ(video_read_source_frame(video_state.source_buffer, 0), preview ? 0 : -1);
        EXPECT_EQ(video_read_source_frame(nullptr, 0), -1);
        ASSERT_EQ(video_filter_one_frame(), 0);
        // Without closing here, the second round would start on top of the first one's chains.
        video_close(1);
    }
    // The flag is global, so it is cleared for the tests that follow.
    video_state.dynamic_preview = 0;
}

// Each cause has its own code: -1 with no source hook, -50 for an output format the path does not
// know, -999 for a zero target height.
TEST_F(video_path_fixture, refusals)
{
    video_set_engine_hooks({});
    EXPECT_EQ(video_start(), -1);
    video_set_engine_hooks(source_hooks());
    out_format = tb_fourcc("JUNK");
    video_source_start();
    source.init();
    EXPECT_EQ(video_start(), -50);
    EXPECT_EQ(video_state.started, 0);
    out_format = tb_fourcc("RGB ");
    g_settings_process.video_encode_image_size_height = 0;
    // The source started above is used again; only the format and the height have changed since
    // the last refusal.
    EXPECT_EQ(video_start(), -999);
    // A refused start must not leave a half-built chain behind.
    EXPECT_EQ(g_video_filters.video_chain.stack, nullptr);
    char name[32];
    // The caller supplies the buffer. Known formats get a name, other printable codes are shown in
    // quotes, and the rest appear in hexadecimal without the leading zero.
    EXPECT_STREQ(video_depth_name(tb_fourcc("YUV0"), name), "YUV-4:2:0");
    EXPECT_STREQ(video_depth_name(tb_fourcc("abcd"), name), "'abcd'");
    EXPECT_STREQ(video_depth_name(0x01020304, name), "0x1020304");
}

}  // namespace TEST_FILE_NAMESPACE
