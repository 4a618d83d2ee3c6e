// The output side of the QuickTime back end while a job runs: the output movie in the work
// file, its video track, one compressed frame written per output frame (held back one frame
// so a frame that compresses to nothing lengthens the one before), and the end of each pass.
#pragma once

#include "platform/quicktime/qt_gworld.h"
#include "platform/quicktime/qt_out_movie.h"

#include <cstdint>
#include <string>
#include <vector>

struct qt_output_state_rec {
    qt_out_movie movie = nullptr;
    qt_out_track video_track = nullptr;
    qt_out_media video_media = nullptr;
    qt_rect box{0, 0, 0, 0};
    std::string poster_path;
    // The group whose poster movie is written (0: none); its later items write none.
    int32_t poster_group = 0;
};

extern qt_output_state_rec qt_output_state;

// Clears the state (the movie is not disposed of).
void qt_output_clear();

int16_t qt_media_out_create();
int16_t qt_video_out_create();
int16_t qt_video_out_write_frame();
int16_t qt_video_out_flush();
// Writes the samples a threaded compressor has handed out for frames the writer has reached,
// in order; each is held back as the pending sample, as one made with its frame.
int16_t qt_video_out_write_late();
int16_t qt_video_out_close();
void qt_video_out_adjust_ends();
// The high-quality track (video track 1, in front of the main track) when the job asks for
// Photo-JPEG first or last frames; their pictures are added when the movie is finished.
int16_t qt_media_create_hiq_track();
int16_t qt_out_add_hiq_frames();
// Reads the source picture at `time` (the video's time scale) through the video path, filters
// it as the job does and compresses it as one key frame of `codec` at `quality` (0..1024).
// -1 without an output slot or a source; else 0 or the first error. The job's own
// compression is not touched.
// One picture of the buffer (its top-left width x height) compressed as a key frame with the
// codec at a quality (0..1024): the sample and its image description.
int16_t qt_compress_picture(qt_gworld picture, int32_t width, int32_t height, tb_ostype codec, int32_t quality,
                            std::vector<uint8_t>* data, std::vector<uint8_t>* description);
int16_t qt_compress_source_frame(int32_t time, std::vector<uint8_t>* data, std::vector<uint8_t>* description,
                                 int32_t quality, tb_ostype codec, tb_ostype maker);

void qt_out_write_metadata();
tb_ostype qt_metadata_type_for_key(const char* key);

void qt_track_kind_load_flags(tb_ostype media_type, bool* high_quality, bool* preload);
void qt_track_apply_load_settings(qt_out_track track, tb_ostype media_type);
