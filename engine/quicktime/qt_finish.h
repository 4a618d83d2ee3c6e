// Finishing a QuickTime output movie after its last pass: user data, the movie resource,
// flattening the work file into the final file (movie atom first), and the HTML page.
#pragma once

#include "platform/quicktime/qt_types.h"

#include <cstdint>
#include <string>
#include <vector>

int16_t qt_media_out_finish();
// Copies the source's video tracks whose action is "copy" into the output movie, over the
// item's range, unchanged; a track the job also processes shows where the processed picture
// does. 0 or the movie toolbox's error. (Tracks of other kinds are not copied.)
int16_t qt_out_copy_tracks();
bool qt_track_kind_is_copied(tb_ostype media_type);
void qt_out_write_user_data();
void qt_out_set_no_save();
void qt_out_set_poster_time();
int16_t qt_out_rename_and_flatten(bool will_flatten);
int16_t comp_flatten();
// Flattens the movie file `source` into `dest` (movie atom first). A compressed movie
// resource is not made: the plain one is written either way.
int16_t qt_flatten_movie(const std::string& source, const std::string& dest, bool compress);
// "QuickTime4_Required.mov" beside the output: the application's 'HIND' 128 movie, written
// once (an existing file is left alone) through a work name; 0, or the write error (reported).
int16_t qt_write_qt4_required_movie();
// Writes `result`, flattened: the movie `base` with the tracks of `added` as far as the base
// lasts (all of them when it has no duration): its pictures unchanged from the key frame the
// run needs, and its MP3 sound (sound of another kind is refused with -50). 0 or the movie
// toolbox's error; no file is left behind on failure.
int16_t qt_movie_merge_files(const std::string& added, const std::string& base, const std::string& result);
// Flattens a file into itself through a temporary file; -1 when the move fails.
int16_t qt_flatten_file_in_place(const std::string& file, bool plain_temporary_name);
// The same through the temporary file named.
int16_t qt_flatten_file_through(const std::string& file, const std::string& temporary);
// Writes a movie of one picture (one sample of 30 units of 600) at `path`, shown at the job's
// display size when a QuickTime job scales it. It is made under a work name and flattened into
// a second one, which then takes the name: a failure leaves no part of it behind. -50 for an
// empty picture or a description too short.
int16_t qt_make_image_movie_file(const std::string& path, const std::vector<uint8_t>& data,
                                 const std::vector<uint8_t>& description);
// The web poster movie for a poster event at `time` (scale 600): a one-picture movie of the
// source picture then, beside the final movie ("-postr" names), once a group. 0, or -999 after
// reporting why none was written (no partial file stays).
int16_t qt_out_write_poster_movie(int32_t time);
// The HTML page that embeds the movie; `box` and `file_out` may be null.
int16_t qt_write_embed_page(const std::string& movie_name, const qt_rect* box, std::string* file_out);
// The page's text alone (one line), as written into the file.
std::string qt_embed_page_text(const std::string& movie_name, const qt_rect* box);
