// The settings of the deinterlacing and telecine stages, each with the layers it puts on the
// video chain and the movie it makes from a two-second clip: a telecined clip (film at
// 24000/1001 frames a second pulled down to 30000/1001 by ffmpeg) or the film itself. Shared
// by the engine's job test and the program's run test.
#pragma once

#include "platform/quicktime/movie_fixtures.h"
#include "settings/settings_record.h"

#include <functional>
#include <string>
#include <vector>

namespace stage_rows {

// The film: 48 pictures of 192 x 144 at 24000/1001 a second (2.002 seconds) with sound.
inline zt::fs::path make_film(const zt::temp_dir& dir, const std::string& name)
{
    return mf::make_movie(dir, name, "-c:v mjpeg -q:v 2 -c:a pcm_s16le", "testsrc2=size=192x144:rate=24000/1001",
                          "2.002");
}

// The film pulled down by ffmpeg: 60 frames at 30000/1001, frames 2 and 3 of every five woven
// from two pictures.
inline zt::fs::path make_telecined(const zt::temp_dir& dir, const std::string& name)
{
    return mf::make_movie(dir, name, "-vf telecine=first_field=top:pattern=23 -c:v mjpeg -q:v 2 -c:a pcm_s16le",
                          "testsrc2=size=192x144:rate=24000/1001", "2.002");
}

struct deinterlace_values {
    int16_t method;  // of the deinterlacer, or of the inverse telecine's fallback
    int16_t field;
};

struct row {
    const char* name;
    std::function<void(settings_record&)> apply;
    bool film;                        // the clip: the film, else the telecined clip
    std::vector<std::string> labels;  // the video chain's layers above the reader
    deinterlace_values values;        // of the deinterlacing layer (-1: none)
    const char* rate;                 // of the output, as ffprobe gives it
    int frames;
};

// Deinterlacing of the type, at the source's size (scaling accurately would make it the
// half-height deinterlacer).
inline void deinterlace(settings_record& r, uint8_t type, bool adaptive)
{
    r.option_set(3, 3, 0);
    r.option_set(3, 4, 1);
    r.video_process_deinterlace_type = type;
    r.video_process_deinterlace_adaptive = adaptive ? 1 : 0;
}

inline void rate(settings_record& r, int32_t ten_thousandths)
{
    r.video_encode_frame_rate_value = ten_thousandths;
}

inline std::vector<row> rows()
{
    const char* ntsc = "2997/100";
    const char* film = "2997/125";
    std::vector<row> list = {
        {"blend", [](settings_record& r) { deinterlace(r, 1, false), rate(r, 299700); }, false,
         {"Performance Calculator", "deinterlace"}, {1, 0}, ntsc, 60},
        {"kill odd lines", [](settings_record& r) { deinterlace(r, 2, false), rate(r, 299700); }, false,
         {"Performance Calculator", "deinterlace"}, {0, 0}, ntsc, 60},
        {"kill even lines", [](settings_record& r) { deinterlace(r, 3, false), rate(r, 299700); }, false,
         {"Performance Calculator", "deinterlace"}, {0, 1}, ntsc, 60},
        // The adaptive filter rebuilds the rows its field names: the opposite values.
        {"adaptive kill odd lines", [](settings_record& r) { deinterlace(r, 2, true), rate(r, 299700); }, false,
         {"Performance Calculator", "adaptive deinterlace"}, {0, 1}, ntsc, 60},
        {"adaptive kill even lines", [](settings_record& r) { deinterlace(r, 3, true), rate(r, 299700); }, false,
         {"Performance Calculator", "adaptive deinterlace"}, {0, 0}, ntsc, 60},
        {"adaptive blend", [](settings_record& r) { deinterlace(r, 1, true), rate(r, 299700); }, false,
         {"Performance Calculator", "adaptive deinterlace"}, {1, 0}, ntsc, 60},
        {"half-height",
         [](settings_record& r) {
             deinterlace(r, 2, false), rate(r, 299700);
             r.option_set(3, 3, 1);
             r.video_encode_image_size_scale_quality = 2;
             r.video_encode_image_size_width = 192;
             r.video_encode_image_size_height = 144;
         },
         false, {"Performance Calculator", "half-height deinterlace", "rescale"}, {-1, -1}, ntsc, 60},
        {"inverse telecine, blending fallback",
         [](settings_record& r) {
             deinterlace(r, 4, false), rate(r, 299700);
             r.video_process_deinterlace_intelecine = 1;
         },
         false, {"Performance Calculator", "framterate-Intelecine", "intelecine", "Cache"}, {1, 0}, ntsc, 60},
        {"inverse telecine, one-field fallback",
         [](settings_record& r) {
             deinterlace(r, 4, false), rate(r, 239760);
             r.video_process_deinterlace_intelecine = 2;
         },
         false, {"Performance Calculator", "framterate-Intelecine", "intelecine"}, {0, 0}, film, 48},
        {"telecine", [](settings_record& r) { r.option_set(3, 3, 0), r.option_set(3, 5, 1), rate(r, 299700); }, true,
         {"Performance Calculator", "Telecine", "framerate-Telecine"}, {-1, -1}, ntsc, 60},
        // Telecine needs deinterlacing off: with it on, the deinterlacer is placed.
        {"telecine with deinterlacing",
         [](settings_record& r) {
             r.option_set(3, 5, 1);
             deinterlace(r, 1, false), rate(r, 299700);
         },
         true, {"Performance Calculator", "deinterlace"}, {1, 0}, ntsc, 60},
    };
    // The stock setting's noise reduction is off here: the rows show the field stages alone.
    for (row& r : list)
        r.apply = [apply = r.apply](settings_record& record) { record.option_set(3, 8, 0), apply(record); };
    return list;
}

}  // namespace stage_rows
