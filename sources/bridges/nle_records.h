// The records of the editing-application bridge: what its export plug-in answers about the
// timeline (timing, sound, pictures, events) and the record of every data request. Each lies
// in the parameter block as 32-bit little-endian words; these are their values as read.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest record (an event item); the parameter block holds at least this much.
inline constexpr uint32_t nle_max_struct_size = 1048;
inline uint32_t max_struct_size()
{
    return nle_max_struct_size;
}

// The timeline's timing, in units of `time_scale` per second.
struct gen_info {
    int32_t time_scale = 0;
    int32_t frame_duration = 0;
    int32_t unused_8 = 0;
    int32_t first_frame = 0;  // the first frame of the exported range
    int32_t end_frame = 0;    // the frame after the last one
    // The preset the plug-in asks for: group and item in the low bytes.
    int32_t preset[2] = {0, 0};
};

struct aud_info {
    int32_t has_audio = 0;
    uint32_t sample_rate = 0;
    int32_t bits_per_sample = 0;
    int32_t unused_12 = 0;
    int32_t unused_16 = 0;
    int32_t stereo = 0;
    int32_t unused_24 = 0;
};

struct vid_info {
    int32_t has_video = 0;  // 0 or 1
    int32_t unused_4 = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t unused_16 = 0;
};

struct evt_info {
    int32_t has_events = 0;
    int32_t unused_4 = 0;
};

// A data request and, once answered, its reply (14 words).
struct dat_req {
    int32_t request = 0;
    int32_t unused_4 = 0;
    int32_t data_offset = 0;  // reply: the payload's offset in the data block
    int32_t data_address = 0; // never written here: the address goes back beside the record
    int32_t unused_16 = 0;
    int32_t first_sample = 0;
    int32_t sample_count = 0;
    int32_t channel = 0;
    int32_t frame = 0;
    int32_t row_bytes = 0;    // reply to a frame request: bytes from one stored row to the next
    int32_t unused_40 = 0;
    int32_t event_index = -1; // request: the previous reply's index or -1; reply: negative at the end
    int32_t unused_48 = -1;
    int32_t unused_52 = 0;

    // Words 0 to 10 to 0, words 11 and 12 to -1, word 13 to 0.
    void clear() { *this = dat_req(); }
};

inline constexpr size_t dat_req_words = 14;
