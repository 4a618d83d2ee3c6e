// The reader of an MPEG file source: the MPEG decoding kit's pictures and sound turned into
// what the framework asks for. The file is open twice, one handle for the video decoder and
// one for the sound, so the two streams are decoded independently. The reader keeps the
// current picture (three packed planes) and a sliding window of decoded sound, and positions
// the decoders by decoding forward, by reopening at the start of the file or by the kit's seek.
// Times are in the reader's time scale, absolute from the stream's start. Decoder failures
// throw kx_exception with the reader closed.
#pragma once

#include "framework/src_rdr.h"
#include "platform/mpegkit/mpegkit_decoder.h"
#include "platform/toolbox/tb_files.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class space_frame;

class pixeltools_rdr : public src_rdr {
public:
    enum : int32_t { open_video = 1, open_audio = 2, open_analysis = 16 };

    explicit pixeltools_rdr(kx_source* source);
    ~pixeltools_rdr() override;

    int32_t time_to_frame(int32_t time, int32_t unused) override;
    int32_t frame_to_time(int32_t frame, int32_t unused) override;
    int32_t time_to_sample(int32_t time, int32_t unused) override;
    int32_t sample_to_time(int32_t sample, int32_t unused) override;

    void prep(const tb_fsspec& file);
    void open(int32_t flags);
    void close();
    // Makes the picture that contains `time` the current one. With `exact` a backward move
    // reopens the file and decodes forward, and decoder errors throw; without it the kit's
    // seek is used for backward and far moves, and an error leaves the current picture.
    void vgoto(int32_t time, bool exact);
    void fill_frame(space_frame& frame);
    int32_t get_frame_duration(int32_t unused = 0);
    // Prepares the sound so that `sample` is reached by decoding forward.
    void seekaud(int32_t sample);
    // Decodes until a picture (1) or new sound (2) arrived or the stream ended.
    void nxt(int16_t what);
    // Copies `count` sample frames from `first` (inside the window) into one buffer a channel
    // from `index` on.
    void copy_samples(int16_t* const* channels, int32_t index, int32_t first, int32_t count);
    double get_fps() const;
    // The sound's data rate in bytes per second (the stream's stated bit rate).
    int32_t audio_bytes_per_second() const;

    // After the duration check: the stated duration, or the one the file's size and bit rate
    // imply when that is more than 10 % longer; a stated 0 takes the estimate.
    static void check_duration(pt_stream_info& info, uint64_t file_size);
    // t from `from` units to `to` units, halves rounded up, in 64 bits.
    static int64_t rescale(int64_t t, int64_t from, int64_t to);
    // Units per second for a frame rate: a multiple of the rate that keeps frames whole.
    static int32_t time_scale_for(double fps);
    // Frames per second of a frame-rate code (29.97 for a code the table lacks).
    static double fps_of_code(int32_t code);

    bool is_open = false;
    int32_t time_scale = 100;
    int32_t last_time = -1;
    pt_stream_info info{};
    int32_t audio_first = 0;
    int32_t audio_count = 0;
    int32_t audio_pos = 0;

private:
    void analyze_open();
    void pt_open();
    void pt_close();
    void seek(int32_t time, bool from_start);
    void seekvid(int32_t frame, bool exact);
    void next(int16_t what);
    void err(int stream, int16_t status);
    void drop_audio_front(int32_t frames);
    void allocate_buffers();
    bool stream_ended(int stream) const;

    int32_t seek_time = 0;
    int32_t seek_frame = 0;
    int32_t frames_decoded = 0;
    std::vector<uint8_t> planes[3];
    std::vector<int16_t> audio_buf;
    std::FILE* video_file = nullptr;
    std::FILE* audio_file = nullptr;
    bool video_open = false;
    bool audio_open = false;
    int16_t status[2] = {0, 0};
    int32_t flags = 0;
    tb_fsspec location{};
    uint64_t file_size = 0;
    bool needs_analysis = false;
    bool throw_errors = true;
};
