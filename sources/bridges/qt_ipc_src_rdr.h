// The reader of a movie that a movie-export component hands over through a kx_ipc channel:
// it fetches the track list once, then frames, runs of sound and the annotation text on
// demand, one request at a time.
//
// The component's answers are checked before anything is read from the blocks; an answer that
// breaks the protocol, a failed request and a component that does not answer within the reply
// limit ([Bridges] ReplyLimit) all throw kx_exception -1 / -36 with the operation's message.
// After a request that got no answer the reader is broken: a late answer would be taken for the
// next request, so later requests fail at once.
#pragma once

#include "platform/quicktime/qt_gworld.h"
#include "sources/bridges/qt_src_rdr.h"

#include <vector>

class kx_ipc;

class qt_ipc_src_rdr : public qt_src_rdr {
public:
    static constexpr int32_t max_tracks = 256;
    static constexpr int32_t max_annotation_bytes = 16 * 1024 * 1024;
    static constexpr size_t settings_size = 264;

    // `channel` is the source's open channel; the reader uses it until it is destroyed and never
    // closes it. Sends request 0 and one request 1 per track.
    qt_ipc_src_rdr(kx_source* source, kx_ipc* channel);
    ~qt_ipc_src_rdr() override;

    int32_t get_num_tracks(uint8_t media_type) override;
    int32_t get_num_subtype_tracks(uint8_t media_type, uint32_t subtype) override;
    void get_video_info(int32_t track, QTExportVideoInfo& info) override;
    void get_video_frame(int32_t track, space_frame& frame) override;
    void get_audio_info(int32_t track, QTExportAudioInfo& info) override;
    void get_audio_samples(int32_t track, int32_t start, int32_t count, int16_t** samples) override;
    void get_annotations(int32_t track, maml& list) override;

    // The component's 264-byte settings block, copied uninterpreted.
    void get_settings(uint8_t* buffer);
    void get_track_info(int32_t track, QTExportTrackInfo& info) const;
    // Sends request 1: the description record in the data block (valid until the next request),
    // or null when the component refused it.
    const uint8_t* request_track_info(int32_t track);

    int32_t reply_limit_ms() const { return limit_ms; }

private:
    // Waits until the component took the previous request, releases the request semaphore and
    // waits for the answer; the caller has written the request's fields.
    void exchange(const char* what);
    int32_t answered_status() const;
    int32_t track_count_answer(const char* what);
    const QTExportTrackInfo& cached(int32_t track, const char* what) const;
    void fill_silence(int16_t** samples, int32_t channels, int32_t from, int32_t to) const;
    // The buffer 4:2:2 answers are converted in for a frame that takes no 4:2:2 rows; kept for
    // the next frame of the same size and type.
    qt_gworld conversion_world(space_frame& frame);
    [[noreturn]] void fail(const char* what, const char* why, int32_t line) const;

    kx_ipc* ipc;
    std::vector<QTExportTrackInfo> track_info_cache;
    int32_t limit_ms = 30000;
    bool broken = false;
    qt_gworld converted_world = nullptr;
    uint32_t converted_type = 0;
};
