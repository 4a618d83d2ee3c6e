// The web page that embeds the Windows Media player for an "asf" output, and the SAMI caption
// file it names: the event table's captions (type 9) in the item's range, each from its start
// on the output's timeline.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the engine hands the writer: the output's name, the page and caption files beside it,
// the output frame and the time scale the captions are converted to.
struct eventstream_sami_target {
    std::string title;         // the finished output's name
    std::string page_path;     // the ".html" file, replaced when it exists
    std::string caption_path;  // the ".smi" file, likewise
    int32_t width = 0;
    int32_t height = 0;
    int32_t time_scale = 1000;  // the output's; not positive counts as 1000
};

struct eventstream_caption {
    int32_t start_ms = 0;
    std::string text;
};

// The table's captions in range, in table order, with their starts in milliseconds on the
// output's timeline (a caption that began before the in point starts at 0).
std::vector<eventstream_caption> eventstream_sami_captions(int32_t time_scale);

// The page and the caption file as text. Names go into attributes escaped; caption texts are
// written as they are.
std::string eventstream_sami_page_text(const std::string& title, const std::string& caption_name, int32_t width,
                                       int32_t height);
std::string eventstream_sami_caption_text(const std::string& title, const std::vector<eventstream_caption>& captions);

// Writes the page, then the caption file, when the table holds a caption in range; nothing
// otherwise. A file that cannot be created is reported (9015) and skipped; one that cannot be
// written or closed is reported (9017) and removed.
void eventstream_write_sami(const eventstream_sami_target& target);
