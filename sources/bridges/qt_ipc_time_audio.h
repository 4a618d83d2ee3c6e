// The sound track of a handed-over movie: 16-bit samples per channel, fetched through the
// reader at least a second at a time into a sliding window of six seconds (never less than one
// call's worth), so the audio chain's small reads cost about one request per second of sound.
// Sample n of the track is sample n + the start of the user's range of the component's sound.
#pragma once

#include "framework/time_audio.h"
#include "sources/bridges/qt_export_records.h"

#include <cstdint>
#include <vector>

class kx_source;
class qt_src_rdr;

class qt_ipc_time_audio : public time_audio {
public:
    static constexpr int32_t default_limit = 44100;

    // The track of description `track` of `source`, whose reader must be a qt_src_rdr (an
    // audio_exception otherwise).
    qt_ipc_time_audio(kx_source* source, int32_t track);
    ~qt_ipc_time_audio() override;

    const char* get_compression_name() override { return compression_name; }
    int16_t get_num_channels() override { return static_cast<int16_t>(info.numChannels); }
    int32_t get_num_samples(int16_t channel) override;
    int32_t get_rate(int16_t /*channel*/) override { return info.sampleRate; }
    int16_t get_sample_size() override { return static_cast<int16_t>(info.sampleSize); }
    audio_config* get_config() override { return nullptr; }
    void set_config(const audio_config* /*config*/) override {}
    int32_t write_config(std::ostream& /*stream*/) override { return 0; }
    int32_t read_config(std::istream& /*stream*/) override { return 0; }
    // `count` samples (at most the window) of `channel` from `start`; valid until the next call,
    // release or reset. Throws the reader's exception when a request fails; the window is then
    // empty.
    const int16_t* get_data(int32_t start, int32_t count, int16_t channel) override;
    int32_t get_limit() override { return limit; }
    void reset() override;

    void analyze();
    // Makes the window; throws audio_exception -108 (nothing kept) when it cannot.
    void init();
    void uninit() { release(); }
    void release();
    // `count` samples from `first` straight into the starts of the channel buffers.
    void read_samples(int32_t first, int32_t count);

    int32_t get_track_index() const { return track_index; }
    int32_t get_start_offset() const { return start_offset; }
    int32_t window_first() const { return first_sample; }
    int32_t window_count() const { return count_held; }
    int32_t window_capacity() const { return capacity; }

private:
    int32_t make_room(int64_t n);
    int16_t* buffer_at(int16_t channel, int32_t offset);

    int32_t track_index;
    qt_src_rdr* reader = nullptr;
    QTExportAudioInfo info;
    int32_t start_offset = 0;
    std::vector<int16_t> buffers[2];
    int32_t first_sample = 0;
    int32_t count_held = 0;
    int32_t capacity = 0;
    int32_t limit = default_limit;
    char compression_name[5] = {};
};
