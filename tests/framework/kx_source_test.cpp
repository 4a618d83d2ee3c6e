/*
 * Follows a source through its life: unanalyzed, analyzed with a chain for each track,
 * initialized, and back. The tests use a synthetic source that registers two video tracks, an
 * audio track and an annotation track. Each chain holds its reader at position 0 and filters above
 * it; get_track answers with the top of the chain, get_source_track with the reader. Ownership is
 * checked by comparing synth::destroyed(), a running count, before and after a call.
 */
#include "base/kx_exception.h"
#include "framework/source_chain.h"
#include "framework/vid_rdr_cfg.h"
#include "framework/vid_trk_cfg.h"
#include "synthetic_tracks.h"

#include <gtest/gtest.h>

#include <memory>

namespace TEST_FILE_NAMESPACE {

namespace {

// Packs the first four characters of each text into one number, the first character in the highest
// byte: "GROL" becomes 0x47524F4C. A text must have at least four characters. The cast through
// uint8_t keeps a character above 127 from spreading its sign bit over the other bytes.
std::vector<uint32_t> codes(std::initializer_list<const char*> texts)
{
    std::vector<uint32_t> out;
    for (const char* t : texts)
        out.push_back((static_cast<uint32_t>(static_cast<uint8_t>(t[0])) << 24) |
                      (static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 16) |
                      (static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 8) | static_cast<uint8_t>(t[3]));
    return out;
}

}  // namespace

TEST(kx_source, a_new_source)
{
    synth::synthetic_source source;
    EXPECT_EQ(source.get_state(), kx_source::unanalyzed);
    EXPECT_EQ(source.get_reader(), nullptr);
    EXPECT_EQ(source.get_timescale(), 600);
    // Filled with ones so that the zeros below prove get_bounds writes its result even when there
    // are no tracks.
    kx_rect bounds{1, 1, 1, 1};
    source.get_bounds(bounds);
    EXPECT_EQ(bounds.bottom, 0);
    EXPECT_EQ(bounds.right, 0);
    EXPECT_EQ(source.get_source_config().mode[kx_track::audio], kx_source::mixdown_mode);
    EXPECT_EQ(source.get_user_config().crop_enabled, 0);
    EXPECT_EQ(source.get_track(0), nullptr);
    EXPECT_EQ(source.get_source_track(0), nullptr);
    EXPECT_EQ(source.get_source_track_config(0), nullptr);
}

TEST(kx_source, analysis_registers_tracks_with_their_chains)
{
    synth::synthetic_source source;
    ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
    EXPECT_EQ(source.get_state(), kx_source::analyzed);
    // Ids count up from 0 in the order of registration, so the last of the four tracks has id 3.
    EXPECT_EQ(source.video_id, 0);
    EXPECT_EQ(source.annotation_id, 3);
    const kx_source::source_config& config = source.get_source_config();
    EXPECT_EQ(config.tracks[kx_track::video].size(), 2u);
    EXPECT_EQ(config.tracks[kx_track::audio].size(), 1u);
    EXPECT_EQ(config.tracks[kx_track::annotation].size(), 1u);
    EXPECT_TRUE(config.tracks[3].empty());

    EXPECT_TRUE(source.get_chain_config(source.video_id)->is_video());
    EXPECT_FALSE(source.get_chain_config(source.audio_id)->is_video());
    // An annotation chain has no chain configuration, so callers of get_chain_config must expect
    // null for a valid id too.
    EXPECT_EQ(source.get_chain(source.annotation_id)->get_chain_config(), nullptr);
    // Position 0 holds the reader with its default configuration.
    EXPECT_NE(dynamic_cast<vid_rdr_cfg*>(source.get_source_track_config(source.video_id)), nullptr);
    // No filter has been pushed yet, so the top of the chain and the reader are the same track.
    EXPECT_EQ(source.get_track(source.video_id), source.get_source_track(source.video_id));
    EXPECT_EQ(source.get_track(source.audio_id)->get_owner(), &source);
    EXPECT_EQ(source.get_track(99), nullptr);
}

TEST(kx_source, finds_tracks_by_type_and_subtype)
{
    synth::synthetic_source source;
    source.analyze(kx_source::mixdown_mode);
    kx_track* video = source.get_track(source.video_id);
    kx_track* overlay = source.get_track(source.overlay_id);

    // The flag says whether tracks with subtypes count, and the index runs over the tracks that
    // qualify. With false the overlay is passed over and index 1 finds nothing; with true it is
    // the second video track.
    EXPECT_EQ(source.get_track_of_type(kx_track::video, false, 0), video);
    EXPECT_EQ(source.get_track_of_type(kx_track::video, false, 1), nullptr);  // the overlay has subtypes
    EXPECT_EQ(source.get_track_of_type(kx_track::video, true, 1), overlay);
    EXPECT_EQ(source.get_track_of_type(kx_track::audio, false, 0), source.get_track(source.audio_id));

    // The overlay carries MASK and GROL. With the flag false it is enough that the codes asked for
    // are among them; with true GROL alone does not match, because MASK is left over.
    EXPECT_EQ(source.find_track(kx_track::video, codes({"GROL"}), false, 0), overlay);  // superset matches
    EXPECT_EQ(source.find_track(kx_track::video, codes({"GROL"}), true, 0), nullptr);
    EXPECT_EQ(source.find_track(kx_track::video, codes({"MASK", "GROL"}), true, 0), overlay);
    EXPECT_EQ(source.find_track(kx_track::video, codes({"GROL"}), false, 1), nullptr);  // n = matches
    EXPECT_EQ(source.find_track(kx_track::annotation, codes({"CHAP"}), true, 0),
              source.get_track(source.annotation_id));
    // The type has to match as well: no audio track has this code, though the annotation track
    // does.
    EXPECT_EQ(source.find_track(kx_track::audio, codes({"CHAP"}), false, 0), nullptr);
}

TEST(kx_source, timescale_and_bounds_follow_the_first_video_chain)
{
    synth::synthetic_source source;
    source.analyze(kx_source::mixdown_mode);
    source.init();
    EXPECT_EQ(source.get_state(), kx_source::initialized);
    EXPECT_EQ(source.get_timescale(), 600);
    kx_rect bounds;
    source.get_bounds(bounds);
    EXPECT_EQ(bounds.top, 0);
    EXPECT_EQ(bounds.left, 0);
    // Bottom and right hold the height and width of the picture, as top and left are 0.
    EXPECT_EQ(bounds.bottom, 24);
    EXPECT_EQ(bounds.right, 32);
    source.uninit();
    // uninit goes back one step only; the source still counts as analyzed and needs no new
    // analysis.
    EXPECT_EQ(source.get_state(), kx_source::analyzed);
}

// init hands the configuration stored at position 1 to the filter there.
TEST(kx_source, init_configures_the_first_filter_of_each_video_chain)
{
    synth::synthetic_source source;
    source.analyze(kx_source::mixdown_mode);
    source_chain* chain = source.get_chain(source.video_id);
    auto* reader = static_cast<space_video*>(source.get_source_track(source.video_id));
    // The filter gets the reader as its input. Once pushed, it and its configuration belong to the
    // chain, so the test does not delete them.
    auto* filter = new synth::add_filter(reader);
    chain->push(1, filter, new synth::amount_config(7));
    // push only stores the configuration next to the filter; the filter itself has none until
    // init.
    EXPECT_EQ(filter->get_stored_config(), nullptr);
    source.init();
    ASSERT_NE(filter->get_stored_config(), nullptr);
    EXPECT_EQ(static_cast<const synth::amount_config*>(filter->get_stored_config())->amount, 7);
    // The id now leads to the filter, because get_track returns the top of the chain.
    EXPECT_EQ(source.get_track(source.video_id), filter);
    EXPECT_EQ(filter->get_owner(), &source);
}

TEST(kx_source, remove_track_returns_the_reader_and_deletes_the_filters)
{
    synth::synthetic_source source;
    source.analyze(kx_source::mixdown_mode);
    source_chain* chain = source.get_chain(source.video_id);
    auto* reader = static_cast<space_video*>(source.get_source_track(source.video_id));
    auto* first = new synth::add_filter(reader);
    chain->push(1, first, new synth::amount_config(1));
    // The second filter reads from the first, so the positions follow the path of the data: reader
    // 0, add 1, invert 2.
    chain->push(2, new synth::invert_filter(first), new synth::amount_config(2));

    int before = synth::destroyed();
    kx_track* returned = source.remove_track(source.video_id);
    EXPECT_EQ(returned, reader);
    // The two filters are gone, but the reader is not counted: it was handed back, and the caller
    // must delete it.
    EXPECT_EQ(synth::destroyed(), before + 2);
    EXPECT_EQ(source.get_track(source.video_id), nullptr);
    EXPECT_EQ(source.get_source_config().tracks[kx_track::video].size(), 1u);
    // With the first video track removed, the overlay moves up from index 1 to index 0.
    EXPECT_EQ(source.get_track_of_type(kx_track::video, true, 0), source.get_track(source.overlay_id));
    delete returned;

    kx_track* sound = source.remove_track(source.audio_id);
    EXPECT_NE(dynamic_cast<synth::audio_reader*>(sound), nullptr);
    delete sound;
    EXPECT_EQ(source.get_track_of_type(kx_track::audio, true, 0), nullptr);
    // An unknown id gives null and is no error.
    EXPECT_EQ(source.remove_track(42), nullptr);
}

TEST(kx_source, analysing_again_discards_the_tracks_and_restarts_the_ids)
{
    synth::synthetic_source source;
    source.analyze(kx_source::mixdown_mode);
    int before = synth::destroyed();
    source.analyze(kx_source::mixdown_mode);
    // The four are both video tracks, the audio track and the annotation track. Pointers taken
    // from the first analysis are dead from here on, though the same ids are in use again.
    EXPECT_EQ(synth::destroyed(), before + 4);
    EXPECT_EQ(source.video_id, 0);
    EXPECT_EQ(source.get_source_config().tracks[kx_track::video].size(), 2u);
    source.unanalyze();
    EXPECT_EQ(source.get_state(), kx_source::unanalyzed);
    EXPECT_EQ(source.next_track_id(), 0);
}

TEST(kx_source, chain_configuration_reaches_the_reader)
{
    synth::synthetic_source source;
    source.analyze(kx_source::mixdown_mode);
    source_chain_cfg* stored = source.get_chain_config(source.video_id);
    source.set_chain_config(source.video_id, stored);  // the very object: nothing changes
    EXPECT_EQ(source.get_chain_config(source.video_id), stored);

    // A local can be passed because the source stores a copy, as the differing address below
    // shows. Its two options are also carried into the reader's configuration at position 0.
    vid_trk_cfg interlaced(1, 0);
    source.set_chain_config(source.video_id, &interlaced);
    auto* kept = dynamic_cast<vid_trk_cfg*>(source.get_chain_config(source.video_id));
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, &interlaced);
    auto* reader_config = dynamic_cast<vid_rdr_cfg*>(source.get_source_track_config(source.video_id));
    ASSERT_NE(reader_config, nullptr);
    EXPECT_EQ(reader_config->option1, 1);
    EXPECT_EQ(reader_config->option2, 0);
    EXPECT_EQ(reader_config->bypass, 0);

    // Setting with an unknown id throws, unlike get_track and remove_track, which return null.
    EXPECT_THROW(source.set_chain_config(77, &interlaced), kx_exception);
}

TEST(kx_source, apply_crop_keeps_the_user_settings_and_strips_the_chains)
{
    synth::synthetic_source source;
    source.analyze(kx_source::mixdown_mode);
    source_chain* chain = source.get_chain(source.video_id);
    auto* reader = static_cast<space_video*>(source.get_source_track(source.video_id));
    chain->push(1, new synth::add_filter(reader), new synth::amount_config(1));

    kx_source::user_config user;
    // Cropping is off, yet the rectangle must still be kept, so that the user's values survive
    // while the option is disabled.
    user.crop_enabled = 0;
    user.crop_rect = {10, 20, 250, 340};
    user.range_enabled = 1;
    user.range_end = 150;
    int before = synth::destroyed();
    source.apply_crop(user);
    // Only the filter is destroyed. The reader stays, becomes the top of its chain again and still
    // has a configuration.
    EXPECT_EQ(synth::destroyed(), before + 1);
    EXPECT_EQ(source.get_track(source.video_id), reader);
    EXPECT_EQ(source.get_user_config().range_end, 150);
    EXPECT_EQ(source.get_user_config().crop_rect.right, 340);
    EXPECT_NE(source.get_source_track_config(source.video_id), nullptr);
}

}  // namespace TEST_FILE_NAMESPACE
