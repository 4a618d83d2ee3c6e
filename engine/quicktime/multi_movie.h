// Alternates groups: the movies of a group of batch items joined into one delivery folder
// with a master reference movie that lets a player pick the alternate that suits it, the
// default movie embedded in the master for players that do not, and a read-me.
#pragma once

#include "platform/quicktime/qt_types.h"
#include "platform/toolbox/tb_types.h"

#include <cstdint>
#include <string>
#include <vector>

// One alternate movie of a group and the conditions under which a player should take it.
struct multi_movie_alternate {
    std::string name;  // the alternate's file name; the master's own name for the default item
    tb_ostype data_ref_type = 0;
    tb_ostype video_codec = 0, sound_codec = 0, mpeg = 0;
    int32_t platform = 0;
    bool platform_on = false;
    int32_t data_rate = 0;
    bool rate_on = false;
    int16_t processor_speed = 0;
    bool processor_on = false;
    int16_t quality = 0;
    bool quality_on = false;
    int16_t language = 0;
    bool language_on = false;
    std::string server;  // streaming server address, as the preferences give it
    bool streaming_on = false;
    int32_t version = 0;
    bool version_on = false;
    bool streaming = false;  // a streaming alternate: the server address begins with "rtsp"
};

// The text options of the default movie as the options dialog edits them.
struct multi_movie_text_options {
    std::string text;
    std::string font;
    int16_t second_menu = 0;
    int16_t style = 0;
    int32_t numbers[3] = {};
};

struct multi_movie_state_rec {
    int16_t count = 0;
    std::vector<multi_movie_alternate> alternates;  // the whole group, in group order, then sorted
    int16_t current = 0;
    std::string master_path;   // full path of the master movie
    std::string default_path;  // full path of the default movie
    std::string group_folder;  // full path of the group folder
    std::string folder_name;   // the group folder's own name
    std::string picture_path;  // the chosen default-movie picture
    multi_movie_text_options text_options;
    bool web_page = false;
    qt_rect page{};
};

extern multi_movie_state_rec g_multi_movie;

// Clears the state (program start).
void multi_movie_init();

// Quality units of the reference-movie data rates for connection speeds 1 to 6; 0 otherwise.
int32_t multi_movie_rate_of_speed(int32_t speed);
// The order of the master's descriptors: ascending data rate + quality, equal keys in group
// order.
void multi_movie_sort_alternates(std::vector<multi_movie_alternate>& alternates);

// The reference-movie record of the master: 'rmra' with the master's own descriptor (left out
// when an alternate is the master's movie), then one descriptor per alternate in the order
// given. A descriptor of the master is flagged self-contained and names no file. `master_name` is the master's file name and
// `folder_name` the folder streaming alternates get (empty: none). 0, or the message id of
// the step that failed with *code its error (a URL past 255 characters: 2011, code -37).
int16_t multi_movie_reference_record(const std::vector<multi_movie_alternate>& alternates,
                                     const std::string& master_name, const std::string& folder_name,
                                     std::vector<uint8_t>* block, int16_t* code);
// The URL of an alternate's data reference, percent-encoded; empty for the master itself.
std::string multi_movie_alternate_url(const multi_movie_alternate& alternate, const std::string& master_name,
                                      const std::string& folder_name);

// Joins the group of batch items first to last (their movies made); 0, -1 (a name taken, a
// file that cannot be moved, an item missing) or -999 after a report.
int16_t multi_movie_make(int32_t first, int32_t last);
// The group item whose movie becomes the default movie (default-movie choice 1 or 2); -1 in
// *out when none. 0 or the error of loading an item's setting.
int16_t multi_movie_find_default(int32_t first, int32_t last, int32_t* out);
// Whether an item's output uses only codecs every player has (9 codes: 3 video, 3 sound, 3 other).
bool multi_movie_basic_codecs(const tb_ostype* formats);
// The alternate's codecs and conditions from the current setting.
void multi_movie_read_conditions(const tb_ostype* formats, multi_movie_alternate* alternate);
// The character at a position of the alternates' letter list; 'a' past its end.
char multi_movie_letter(int32_t position);
// Replaces a QuickTime image file by a movie of its one picture under the same name; 0, -43,
// -36 or -2003 for a file that holds no image description and data.
int16_t multi_movie_qtif_to_movie(const std::string& path);
// "ReadMe.txt" in the group folder: the alternates and their conditions, lines ending CR LF.
int16_t multi_movie_write_readme();
// The master's file name without "_MSTR.mov": the name of the folder streaming alternates get.
std::string multi_movie_master_base(const std::string& master_name);

// Writes the master movie of the current group (sorted first); 0 or -999 after a report. A
// failed write leaves no master.
int16_t multi_movie_write_master();
// Makes "Default.mov" beside the master (no group item is the default movie) by the
// default-movie choice; 0 or -999 after a report.
int16_t multi_movie_make_default();
// Puts the default movie into the master file behind its reference record and deletes the
// default movie file; 0 or -999 after a report (the master is removed on a failed write).
int16_t multi_movie_embed_default();
