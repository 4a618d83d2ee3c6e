// The reader of the editing-application bridge: the export plug-in of an editing application
// creates two named blocks and two named semaphores, and this reader asks over them for the
// timeline's timing and formats, then for single frames, runs of samples and event items, one
// request at a time. A request is written into the parameter block, signalled on semaphore A,
// and answered in place once the plug-in signals semaphore B.
//
// Every reply is checked before it is used: the info records at construction (a timeline the
// conversions cannot work with is refused), each payload against the data block. Every wait is
// bounded by the reply limit (registry value [Bridges] ReplyLimit, seconds, 30 by default) and
// ends at a termination request; a request that fails leaves the reader broken, and later
// requests fail at once (a late reply would be taken for the next one).
#pragma once

#include "framework/src_rdr.h"
#include "sources/bridges/kx_semaphore.h"
#include "sources/bridges/kx_shared_memory.h"
#include "sources/bridges/nle_records.h"

#include <cstdint>

class zavodoro_rdr : public src_rdr {
public:
    // A data request's reply: the record as the plug-in left it, and the payload's address in
    // this process (inside the data block; valid until the next request).
    struct reply {
        dat_req record;
        const uint8_t* data = nullptr;
    };

    // Opens the four objects and fetches the four info records. Throws kx_exception -36 when
    // an object cannot be opened, the parameter block is under 1,048 bytes, a reply does not
    // come, or an info record is one the reader cannot work with (the message names the field).
    zavodoro_rdr();
    // Sends the end request without waiting for the plug-in, then closes everything.
    ~zavodoro_rdr() override;

    int32_t time_to_frame(int32_t time, int32_t unused) override;
    int32_t frame_to_time(int32_t frame, int32_t unused) override;
    int32_t time_to_sample(int32_t time, int32_t unused) override;
    int32_t sample_to_time(int32_t sample, int32_t unused) override;

    // `count` 16-bit samples of `channel` from sample `first` of the range.
    const reply& request_audio(int32_t first, int32_t count, int32_t channel);
    // Frame `index` of the range (0 is the first frame): bottom-up rows of 4-byte pixels
    // (blue, green, red, alpha), `row_bytes` apart.
    const reply& request_frame(int32_t index);
    // Asks for frame `index` now and returns without its reply, so that the plug-in renders it
    // while this process does something else; request_frame(index) then takes that reply
    // instead of asking again. Any other request first takes the reply and drops it, so a
    // reply is never taken for another request. Nothing is asked for a frame outside the range,
    // while a frame is already asked for, or once the reader is broken. Throws as a request does
    // when the plug-in has not taken the previous request within the limit.
    void ask_ahead(int32_t index);
    // The frame asked for ahead and not taken yet, or -1.
    int32_t get_frame_ahead() const { return ahead_frame; }

    // The event after the one `index` named (-1: the first); a negative `event_index` in the
    // reply ends the list.
    const reply& request_event(int32_t index);

    int32_t get_timescale() const { return gen.time_scale; }
    int32_t get_frame_duration() const { return gen.frame_duration; }
    int32_t get_num_frames() const { return gen.end_frame - gen.first_frame; }
    int32_t get_duration();
    int32_t get_num_samples() const;
    uint32_t get_data_size() const { return src_data.get_size(); }
    const gen_info& get_gen_info() const { return gen; }
    const aud_info& get_aud_info() const { return aud; }
    const vid_info& get_vid_info() const { return vid; }
    const evt_info& get_evt_info() const { return evt; }
    // The reply limit in milliseconds.
    int32_t reply_limit_ms() const { return limit_ms; }

    // The exact a x b / c, truncated toward zero, as a 32-bit value.
    static int32_t muldiv(int64_t a, int64_t b, int64_t c);

private:
    bool open_shares();
    void close_shares();
    // Writes the request (`words` of the record) after the plug-in took the previous one,
    // signals it and waits for the reply. Throws, naming `what`, when it cannot.
    void exchange(const int32_t* words, size_t count, const char* what);
    // The two halves of an exchange: the request written and signalled, and its reply taken
    // (polled for a moment first when it is `expected_soon`, see kx_bridge_take_reply).
    void send(const int32_t* words, size_t count, const char* what);
    void take_reply(const char* what, bool expected_soon = false);
    // Takes the reply of a frame asked for ahead, if any (dropping it).
    void settle_ahead(const char* what);
    bool previous_request_taken();
    bool end_request_taken();
    void fetch_info();
    void check_info() const;
    const reply& data_request(const char* what);
    int32_t in_point_samples() const;
    [[noreturn]] void fail(const char* what, const char* why) const;

    kx_shared_memory src_data;
    kx_shared_memory src_prms;
    kx_semaphore sem_b;
    kx_semaphore sem_a;
    gen_info gen;
    aud_info aud;
    vid_info vid;
    evt_info evt;
    dat_req request;
    reply last;
    int32_t limit_ms = 30000;
    int32_t ahead_frame = -1;  // the frame asked for ahead whose reply is still to come
    bool broken = false;
};
