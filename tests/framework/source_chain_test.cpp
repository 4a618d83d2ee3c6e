/*
 * Exercises the stack of tracks and configurations that makes up a chain, alone and through the
 * Chain functions built on it. A reader sits at position 0, and each filter pushed above takes the
 * one below as its input, so asking the top track for a frame pulls it through the whole chain.
 * The chain owns its configurations and, when destroyed as a stack, the tracks left in it;
 * ChainDestroy instead lets the caller choose what is deleted. Smaller tests cover the text form
 * and cloning of configurations and the defaults of media_view.
 */
#include "framework/aud_trk_cfg.h"
#include "framework/cae_chain.h"
#include "framework/media_view.h"
#include "framework/source_chain.h"
#include "framework/vid_rdr_cfg.h"
#include "framework/vid_trk_cfg.h"
#include "synthetic_tracks.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

// Gathers the three results that source_chain::pop hands back through pointers.
struct popped {
    int32_t position;
    kx_track* track;
    kx_track_config* config;
};

popped pop(source_chain& chain)
{
    popped p{};
    chain.pop(&p.position, &p.track, &p.config);
    return p;
}

}  // namespace

TEST(source_chain, push_pop_and_find)
{
    source_chain chain(new vid_trk_cfg(1, 0));
    EXPECT_EQ(chain.get_top(), -1);
    EXPECT_EQ(chain.top_track(), nullptr);
    popped empty = pop(chain);
    // Popping an empty chain is allowed: it reports position -1 with null pointers.
    EXPECT_EQ(empty.position, -1);
    EXPECT_EQ(empty.track, nullptr);
    EXPECT_EQ(empty.config, nullptr);

    // These are locals, while a chain deletes what it still holds at its end, so every one of them
    // has to be popped before the test returns.
    synth::annotation_track a, b, c;
    vid_rdr_cfg ca, cb;
    chain.push(0, &a, &ca);
    chain.push(5, &b, &cb);
    EXPECT_EQ(chain.top_track(), &b);
    chain.push(3, &c, nullptr);  // below the highest position, yet the top
    EXPECT_EQ(chain.get_top(), 3);
    EXPECT_EQ(chain.top_track(), &c);
    kx_track* found;
    kx_track_config* config;
    chain.find(5, &found, &config);
    EXPECT_EQ(found, &b);
    EXPECT_EQ(config, &cb);
    chain.find(4, &found, &config);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(config, nullptr);

    // Entries leave in the reverse order of pushing, not by position: pushed as 0, 5, 3, they come
    // back as 3, 5, 0.
    popped third = pop(chain);
    EXPECT_EQ(third.position, 3);
    EXPECT_EQ(chain.get_top(), 5);
    popped fifth = pop(chain);
    EXPECT_EQ(fifth.track, &b);
    EXPECT_EQ(fifth.config, &cb);
    EXPECT_EQ(chain.get_top(), 0);
    popped zero = pop(chain);
    EXPECT_EQ(zero.track, &a);
    EXPECT_EQ(chain.get_top(), -1);
    EXPECT_TRUE(chain.get_chain_config()->is_video());
}

TEST(source_chain, owns_and_replaces_configurations)
{
    int before = synth::destroyed();
    {
        source_chain chain(nullptr);
        chain.push(0, new synth::annotation_track, nullptr);
        chain.replace_config(0, new vid_rdr_cfg(1, 1));  // nothing stored there yet
        chain.replace_config(0, new vid_rdr_cfg(2, 2));  // deletes the first
        kx_track* track;
        kx_track_config* config;
        chain.find(0, &track, &config);
        EXPECT_EQ(static_cast<vid_rdr_cfg*>(config)->option1, 2);
        chain.set_chain_config(new aud_trk_cfg);
        chain.set_chain_config(new vid_trk_cfg(1, 0));
        EXPECT_TRUE(chain.get_chain_config()->is_video());
    }
    // Leaving the scope destroyed the one synthetic track. The configurations used here are not
    // synthetic and do not add to this count.
    EXPECT_EQ(synth::destroyed(), before + 1);
}

TEST(vid_rdr_cfg, text_form)
{
    vid_rdr_cfg config(1, 0);
    std::ostringstream out;
    // The result is not the length of the text: 16 is returned while " 1 0 " has 5 characters.
    // read returns the same number.
    EXPECT_EQ(config.write(out), 16);
    EXPECT_EQ(out.str(), " 1 0 ");
    // Starts with other values, so the 1 and 0 below must have come from the text.
    vid_rdr_cfg back(7, 7);
    std::istringstream in(out.str());
    EXPECT_EQ(back.read(in), 16);
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(back.option1, 1);
    EXPECT_EQ(back.option2, 0);

    // bypass is not part of the text form, which holds just the two options; clone does carry it
    // over.
    config.bypass = 1;
    std::unique_ptr<vid_rdr_cfg> copy(config.clone());
    EXPECT_EQ(copy->option1, 1);
    EXPECT_EQ(copy->bypass, 1);

    std::istringstream bad(" x");
    back.read(bad);
    // Text that is no number shows up in the state of the stream, so a reader of configurations
    // has to check that.
    EXPECT_TRUE(bad.fail());

    vid_trk_cfg track(1, 2);
    std::unique_ptr<vid_trk_cfg> track_copy(track.clone());
    EXPECT_EQ(track_copy->option2, 2);
    EXPECT_EQ(aud_trk_cfg().get_media_type(), kx_track::audio);
}

// A chain of a synthetic reader and two in-place filters, built, read, cut back and
// destroyed the way the engine's video layer does.
TEST(cae_chain, reader_and_two_in_place_filters)
{
    synth::video_reader* reader = new synth::video_reader(tb_fourcc("RGB "), 8, 6);
    reader->init(nullptr);
    cae_chain chain;
    ASSERT_EQ(ChainCreate(&chain, "Video filter chain with a long name over 31"), 0);
    // The name is cut to 31 characters, which here leaves the blank after "long" as the last one.
    EXPECT_STREQ(chain.name, "Video filter chain with a long ");
    EXPECT_EQ(ChainSetSource(&chain, reader, "reader"), 0);
    EXPECT_EQ(chain.layer_count, 1u);

    auto* add = new synth::add_filter(reader);
    auto* add_config = new synth::amount_config(10);
    // The same configuration goes to the filter through init and to the chain through ChainAppend.
    // The chain becomes its owner, so the test never deletes it.
    add->init(add_config);
    ChainAppend(&chain, add, add_config, "add");
    auto* invert = new synth::invert_filter(add);
    auto* invert_config = new synth::amount_config(0);
    invert->init(invert_config);
    ChainAppend(&chain, invert, invert_config, "invert");
    EXPECT_EQ(chain.layer_count, 3u);
    ASSERT_EQ(chain.stack->top_track(), invert);

    std::unique_ptr<space_frame> frame(frame_format::create_frame_for_info(invert->get_frame_info()));
    frame->get_time().set_frame_loc(4);
    // The call runs from invert through add down to the reader, and the results come back up
    // through the same frame.
    static_cast<space_video*>(chain.stack->top_track())->get_frame(*frame);
    // The add filter runs first and invert second, hence 255 - (sample + 10), cut to 8 bits. Row
    // 5, column 7 is the last sample of the 8 by 6 picture.
    EXPECT_EQ(frame->get_rows(1)[5][7], static_cast<uint8_t>(255 - (synth::sample(1, 7, 5, 4) + 10)));
    // Frame 4 lies at time 80, which is 20 units for each frame.
    EXPECT_EQ(frame->get_time().get_time(), 80);

    // Replacing the top filter's configuration: the chain frees the old one.
    auto* stronger = new synth::amount_config(20);
    chain.stack->replace_config(1, stronger);
    // The old configuration is already freed, so the filter must be given the new one before the
    // next frame is read.
    add->init(stronger);
    add_config = stronger;
    frame->release();
    frame->get_time().set_frame_loc(4);
    invert->get_frame(*frame);
    EXPECT_EQ(frame->get_rows(0)[0][0], static_cast<uint8_t>(255 - (synth::sample(0, 0, 0, 4) + 20)));

    // Keep mode 0, configurations deleted: the filters go, the reader stays its owner's.
    int before = synth::destroyed();
    // The arguments after the chain are the keep mode for layer 0, whether configurations are
    // deleted, and whether the stack itself goes.
    EXPECT_EQ(ChainDestroy(&chain, 0, 1, 1), 0);
    EXPECT_EQ(synth::destroyed(), before + 2);
    EXPECT_EQ(chain.stack, nullptr);
    EXPECT_EQ(chain.layer_count, 0u);
    EXPECT_EQ(ChainDestroy(&chain, 0, 1, 1), 0);  // already deleted
    EXPECT_EQ(ChainDestroy(nullptr, 0, 1, 1), -50);
    // Keep mode 0 took the reader out of the chain without deleting it, so that is left to the
    // test.
    delete reader;
}

TEST(cae_chain, destroy_modes)
{
    cae_chain chain;
    ChainCreate(&chain, "Display");
    // A null source adds no layer, and the chain stays empty.
    ChainSetSource(&chain, nullptr, "none");
    EXPECT_EQ(chain.layer_count, 0u);
    EXPECT_EQ(chain.stack->get_top(), -1);

    // Keep mode 0 on one layer: nothing deleted, layer 0 popped.
    synth::annotation_track kept;
    ChainSetSource(&chain, &kept, "kept");
    int before = synth::destroyed();
    ChainDestroy(&chain, 0, 1, 0);
    EXPECT_EQ(synth::destroyed(), before);
    EXPECT_EQ(chain.stack->get_top(), -1);

    // Keep mode 1: layer 0's track goes too; configurations stay when not asked for.
    synth::amount_config shared(1);
    ChainSetSource(&chain, new synth::annotation_track, "still");
    // The configuration is a local, so the destroy call below must pass 0 for deleting
    // configurations.
    ChainAppend(&chain, new synth::annotation_track, &shared, "filter");
    before = synth::destroyed();
    ChainDestroy(&chain, 1, 0, 1);
    // Both tracks are gone, the one in layer 0 and the filter.
    EXPECT_EQ(synth::destroyed(), before + 2);
    EXPECT_EQ(shared.amount, 1);
    EXPECT_EQ(chain.stack, nullptr);

    // Keep mode 2 leaves layer 0 in the chain.
    ChainCreate(&chain, "GROL");
    ChainSetSource(&chain, &kept, "grol");
    ChainAppend(&chain, new synth::annotation_track, nullptr, "filter");
    ChainDestroy(&chain, 2, 0, 0);
    EXPECT_EQ(chain.layer_count, 1u);
    EXPECT_EQ(chain.stack->top_track(), &kept);
    // Mode 0 again, because the remaining track is a local that must not be deleted; the last
    // argument frees the stack.
    ChainDestroy(&chain, 0, 0, 1);
}

namespace {

// The least a concrete view needs: the overrides return fixed values or do nothing, which leaves
// the base class's own behaviour to be tested.
class plain_view : public media_view {
public:
    using media_view::media_view;
    int32_t get_current_time() override { return 0; }
    void set_current_time(int32_t) override {}
    int32_t get_time_scale() override { return 600; }
    void set_click_handler(click_handler) override {}
    void set_change_handler(change_handler) override {}
    void set_horizontal_scale(double) override {}
    void set_range(int32_t, int32_t) override {}
    void set_play_selection(bool) override {}
    void activate() override {}
    void deactivate() override {}
    void draw() override {}
    bool handle_event(event) override { return false; }
    void set_rect(const kx_rect&) override {}
    kx_rect get_rect() override { return {}; }
    kx_rect get_slider_rect() override { return {}; }
    kx_rect get_bar_rect() override { return {}; }
    // The window is returned through the pointer, which must not be null.
    kx_rect get_picture_rect(port* window) override
    {
        *window = get_window();
        return {};
    }
};

}  // namespace

TEST(media_view, base_behaviour)
{
    synth::synthetic_source source;
    plain_view view(&source);
    EXPECT_FALSE(view.is_attached());
    EXPECT_EQ(view.get_window(), nullptr);
    // The address of a plain int serves as the window, since the test only checks that the same
    // pointer comes back.
    int port = 0;
    view.init(&port, 320);
    EXPECT_TRUE(view.is_attached());
    EXPECT_EQ(view.get_aspect_ratio().type, media_view::ASPECT_SQUARE_PIXELS);
    EXPECT_EQ(view.get_view_size(), 320);
    EXPECT_EQ(view.get_window(), &port);
    EXPECT_EQ(view.get_source(), &source);
    // Without an override the base class answers -1 for the current frame and for the frame count.
    EXPECT_EQ(view.get_current_frame(), -1);
    EXPECT_EQ(view.get_frame_count(), -1);
    EXPECT_FALSE(view.has_time_line());
    view.set_aspect_ratio({3, 0, 0});  // stored as given
    EXPECT_EQ(view.get_aspect_ratio().type, 3);
}

}  // namespace TEST_FILE_NAMESPACE
