// The video track of a QuickTime file source: the bottom of the source's video chain. It
// reads the pictures of the engine's input movie (its first video track) and delivers them
// as 'RGBA' frames through a 32-bit offscreen buffer. Frame locations are the movie's
// 1-based sample numbers; the time -9001 stands for the frame the project window shows and
// the sample -9002 for the end of the track.
#pragma once

#include "base/kx_string.h"
#include "framework/kx_rect.h"
#include "framework/space_video.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/quicktime/qt_picture.h"

#include <cstdint>

class kx_source;
class qt_file_source;

class qt_space_video : public space_video {
public:
    static constexpr int32_t project_window_time = -9001;
    static constexpr int32_t end_of_track = -9002;

    explicit qt_space_video(kx_source* source);
    ~qt_space_video() override;

    const char* get_compression_name() override { return compression_name.c_str(); }
    int32_t get_timescale() override { return time_scale; }
    int32_t get_duration() override { return duration; }
    void get_frame(space_frame& frame) override;
    void prepare_frame(space_frame& frame) override;
    int32_t get_frame_count() override { return frame_count; }
    video_config* get_config() override;
    void init(const video_config* settings) override;

    virtual void analyze();
    virtual void apply_range();
    virtual void set_frame_time(space_frame& frame);
    virtual int32_t time_to_sample(int32_t time);
    virtual int32_t sample_to_time(int32_t sample);

    // The picture path: the movie's picture at a movie time into the frame.
    int16_t get_data_std(space_frame* frame, int32_t time);
    // The fast paths: the one sample at a movie time decoded straight into a YUV frame (DV at
    // half size with decode method 4). With a null frame nothing is copied and errors are
    // returned unreported; with a frame they are reported and give -999.
    int16_t get_data_fast(space_frame* frame, int32_t time);
    // The job's decode method for this movie: 2 the picture path, 3 or 4 the fast paths (the
    // preference, its automatic choice and a trial read decide).
    int16_t choose_decode_method(int16_t width, int16_t height, tb_ostype codec, tb_ostype vendor);
    int16_t auto_decode_method(int16_t width, int16_t height, tb_ostype codec, tb_ostype vendor);
    // Decodes the sample at time 0 by the method's path; 0 when that works.
    int16_t try_fast_read(int16_t method);
    // The fast method chosen without its trial read (the job takes no pictures), or 0.
    int16_t get_untried_method() const { return untried_method; }
    // Photo-JPEG sources are progressive: answers true and stores false.
    bool get_interlaced(bool* interlaced);
    void release();
    int16_t make_buffers();

    const kx_rect& get_natural_rect() const { return natural_rect; }
    const kx_rect& get_picture_rect() const { return picture_rect; }
    uint8_t get_read_mode() const { return read_mode; }
    bool is_dv_source() const { return is_dv; }
    bool is_half_size() const { return half_size; }
    bool is_widescreen_dv() const { return dv_widescreen; }
    int32_t get_full_duration() const { return full_duration; }
    int32_t get_full_frame_count() const { return full_frame_count; }
    tb_ostype get_vendor() const { return vendor; }

    // rescale(t, a -> b) = ((t mod a) x b + a / 2) / a + (t / a) x b, to the nearest unit.
    static int32_t rescale(int32_t t, int32_t from_scale, int32_t to_scale);
    // A reader time as the media time of the picture shown then (-1 outside the track), and as
    // a movie time at which the movie shows that same picture.
    int32_t media_time_at(int32_t time);
    int32_t movie_time_at(int32_t time);
    int32_t time_of_media(int32_t media_time);

private:
    void set_read_mode(int16_t method);
    uint32_t read_type() const;
    qt_yuv_layout read_layout() const;
    void set_description(int16_t width, int16_t height);
    int16_t decode_sample(space_frame* frame, int32_t sample);
    bool every_frame_is_key();

    uint8_t read_mode = 4;
    // The general fast path delivers 'Y22 ' frames (the decoder's own 4:2:0) instead of 'Y21 '.
    bool keeps_420 = false;
    bool decoded_420 = false;  // the last picture decoded came as 4:2:0
    int16_t untried_method = 0;
    bool is_dv = false;
    bool dv_pal = false;
    bool dv_widescreen = false;
    bool is_jpeg = false;
    qt_gworld gworld = nullptr;
    qt_file_source* owner_source = nullptr;
    kx_string compression_name;
    tb_ostype vendor = 0;
    int32_t frame_count = 0;
    int32_t full_frame_count = 0;
    int32_t duration = 0;
    int32_t full_duration = 0;
    int32_t time_scale = 0;
    // Reader units per movie unit: above 1 when the movie's own scale cannot hold where its
    // pictures begin (a 1/1000 s movie of 30000/1001 fps pictures), and the reader then counts
    // in the least scale that holds both the movie's and the media's units.
    int32_t movie_units = 1;
    kx_rect picture_rect;
    kx_rect natural_rect;
    bool half_size = false;
    bool crop_halved = false;
    // The user's crop before it was halved for a half-size decode: it comes back as it was.
    kx_rect user_crop;
};
