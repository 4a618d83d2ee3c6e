/*
 * Fills fixed-size ASF packets with sound and video payloads by start time and writes them to a
 * file. q2aPacketize runs one round per packet: a frame left over from the last packet goes first,
 * then next_payload picks a stream and place_audio or read_video_frame adds to the packet until
 * the room runs low or stops shrinking, and finish_packet stamps the times and writes it. Read
 * positions, the carried stream and the packet time live in the shared state. Payload bytes are
 * borrowed, so sound, frames and replicated data must stay in place until the packet is written.
 */
#include "output/asf_real/q2a_packetize.h"

#include "output/asf_real/asf_mmstream.h"
#include "output/asf_real/asf_stream_sample_properties.h"
#include "output/asf_real/asf_write_packet.h"
#include "output/asf_real/q2a_state.h"
#include "platform/quicktime/qt_media_sample.h"

#include "base/trace.h"

#include <array>
#include <cmath>
#include <deque>
#include <new>

namespace {

constexpr uint32_t min_room = 34;

// One packet being filled: the packet, the room the arithmetic still gives it, and the
// replicated data of its payloads, which the packet borrows until it is written.
struct packet_turn {
    CASFMMStream* file;
    CASFWritePacket* packet;
    uint32_t packet_size;
    uint32_t packet_number;
    double duration;
    // Falls by the data plus a fixed overhead per payload, and is set to 0 to close the packet
    // early.
    uint32_t room;
    // A deque, because adding at its end leaves earlier elements where they are, and the packet
    // points at them.
    std::deque<std::array<uint8_t, 8>> replicated;
    bool failed = false;
};

q2a_state& st() { return q2a_current_state(); }

// The replicated data of a payload: the size of its media object and its time.
const uint8_t* replicated_data(packet_turn& t, uint32_t object_size, uint32_t time_ms)
{
    CASFStreamSampleProperties props;
    props.SetMediaObjectSize(object_size);
    props.SetPresentationTime(time_ms);
    t.replicated.emplace_back();
    t.file->PersistObject(props, t.replicated.back().data(), 8, nullptr);
    return t.replicated.back().data();
}

// The earliest next payload: -1 the sound, 0 and up a video stream, -2 none. Ties go to the
// sound, then to the lower video stream.
void next_payload(double* start, int16_t* stream, uint32_t room, bool include_sound)
{
    double best = -1.0;
    int16_t which = -2;
    const q2a_audio_stream& a = st().audio;
    // Sound is offered only if a full payload fits, even when the last piece is shorter.
    if (include_sound && st().audio_count > 0 && a.read_offset < a.sound.size() &&
        room >= a.audio_payload_bytes + q2a_payload_overhead) {
        best = a.next_payload_time;
        which = -1;
    }
    for (size_t i = 0; i < st().video.size(); ++i) {
        const q2a_video_stream& v = st().video[i];
        const float time = v.time_scale > 0 ? float(v.media_time) / float(v.time_scale) * 1000.0f : 0.0f;
        if (best == -1.0 || best > time) {
            best = time;
            which = int16_t(i);
        }
    }
    *start = best;
    *stream = which;
}

int16_t place_audio(packet_turn& t)
{
    q2a_audio_stream& a = st().audio;
    if (a.read_offset >= a.sound.size())
        return 0;
    if (t.room < a.audio_payload_bytes + q2a_payload_overhead)
        return -1;
    const uint32_t left = uint32_t(a.sound.size()) - a.read_offset;
    const uint32_t size = left < a.audio_payload_bytes ? left : a.audio_payload_bytes;
    // Wraps at 256 so that the number stays within a one-byte field.
    const uint32_t object_number = a.media_object_number % 256;
    // The packet's real field widths decide, not the fixed budget alone.
    if (t.packet->ContentSizeWith(a.stream_number, object_number, 0, 8, size) > t.packet_size)
        return -1;
    const uint32_t time = uint32_t(st().preroll + a.next_payload_time);
    CASFWritePayload payload(t.packet);
    payload.SetStreamNumber(a.stream_number);
    payload.SetMediaObjectNumber(object_number);
    payload.SetOffset(0);
    payload.SetKeyFrame(false);
    payload.SetReplicatedData(replicated_data(t, size, time), 8);
    payload.SetPayloadData(a.sound.data() + a.read_offset, size);
    if (t.packet->AddPayload(payload))
        return -1;
    trace_printf("Q2APacketize_audio: added %d byte payload at t=%g mSec, end=%g mSec\r", int(size), a.next_payload_time,
                 a.next_payload_time + a.payload_duration);
    // Moves on by a full payload even after a shorter last piece, which takes the offset past the
    // end: 1,000 bytes in pieces of 300 finish at 1,200, and no sound is left.
    a.read_offset += a.audio_payload_bytes;
    a.media_object_number += 1;
    a.bytes_written += a.audio_payload_bytes + q2a_payload_overhead;
    a.next_payload_time += a.payload_duration;
    t.room -= size + q2a_payload_overhead;
    return 0;
}

// The largest part of the frame's rest that the packet really holds, from the budget down.
uint32_t fitting_part(const packet_turn& t, const q2a_video_stream& v, uint32_t wanted)
{
    uint32_t size = wanted;
    for (;;) {
        const uint32_t need = t.packet->ContentSizeWith(v.stream_number, uint32_t(v.sample_number) % 256,
                                                        v.frame_offset, 8, size);
        if (need <= t.packet_size)
            return size;
        const uint32_t excess = need - t.packet_size;
        if (size == 0)
            return UINT32_MAX;
        // Cutting the data by the excess lowers the need at least as much, since a smaller length
        // never widens its field: with a packet of 1,000 bytes and a need of 1,012, a size of 500
        // becomes 488 and passes the next round.
        size = excess >= size ? 0 : size - excess;
        if (size == 0 && wanted > 0)
            return UINT32_MAX;
    }
}

// Returns -1 when the frame does not fit and 0 otherwise, also when there is no frame. A part that
// was added moves the frame offset, so the next call carries on from there.
int16_t add_video(packet_turn& t, int16_t index)
{
    q2a_video_stream& v = st().video[size_t(index)];
    if (t.room < min_room)
        return -1;
    if (!v.has_frame)
        return 0;
    const uint32_t rest = v.frame_size - v.frame_offset;
    const uint32_t budget = t.room - q2a_payload_overhead;
    const uint32_t size = fitting_part(t, v, rest < budget ? rest : budget);
    if (size == UINT32_MAX)
        return -1;
    const uint32_t time = uint32_t(st().preroll + v.presentation_time);
    CASFWritePayload payload(t.packet);
    payload.SetStreamNumber(v.stream_number);
    payload.SetMediaObjectNumber(uint32_t(v.sample_number) % 256);
    payload.SetOffset(v.frame_offset);
    payload.SetKeyFrame(v.key_frame);
    payload.SetReplicatedData(replicated_data(t, v.frame_size, time), 8);
    payload.SetPayloadData(v.frame.data() + v.frame_offset, size);
    if (t.packet->AddPayload(payload))
        return -1;
    trace_printf("VIDEO: added %d byte payload (offset=%d) of frame #%d at t=%g mSec\r", int(size), int(v.frame_offset),
                 int(v.sample_number), v.presentation_time);
    // Runs for each part of a key frame, so the index entry counts the packets it spans.
    if (v.key_frame)
        Q2APacketize_video_mark_keyframe(index, t.packet_number);
    v.frame_offset += size;
    t.room -= size + q2a_payload_overhead;
    v.bytes_written += size + q2a_payload_overhead;
    if (v.frame_offset >= v.frame_size) {
        trace_printf("VIDEO: finished with frame\r");
        // Moved, not freed: the packet still points at these bytes, and the stream may read its
        // next frame into v.frame before the packet is written.
        st().finished_frames.push_back(std::move(v.frame));
        v.frame = {};
        v.has_frame = false;
        v.frame_offset = v.frame_size = 0;
        st().carried = -1;
        v.sample_number += 1;
    } else {
        // The rest opens the next packet: nothing else may follow it in this one.
        t.room = 0;
    }
    return 0;
}

int16_t read_video_frame(packet_turn& t, int16_t index)
{
    q2a_video_stream& v = st().video[size_t(index)];
    if (v.has_frame)
        return add_video(t, index);
    // Past the end nothing is added and the room stays as it is, which the fill loop takes as its
    // signal to stop.
    if (v.time_scale <= 0 || double(v.media_time) / v.time_scale > t.duration || v.sample_number > v.sample_count)
        return 0;
    int32_t sample_duration = 0;
    int16_t flags = 0;
    if (qt_get_media_sample(v.media, v.media_time, &v.frame, &sample_duration, &flags) != 0) {
        // A frame that cannot be read would end the file early without a word.
        t.failed = true;
        return -1;
    }
    v.key_frame = (flags & 1) == 0;
    v.presentation_time = double(v.media_time) / v.time_scale * 1000.0;
    // Advanced only after the presentation time was taken from it, and by at least 1 so that the
    // same media time is not read again.
    v.media_time += sample_duration > 0 ? sample_duration : 1;
    // A 1-byte frame stands for an empty one.
    if (v.frame.size() == 1)
        v.frame.clear();
    v.frame_size = uint32_t(v.frame.size());
    v.frame_offset = 0;
    v.has_frame = true;
    return add_video(t, index);
}

int16_t finish_packet(packet_turn& t, int32_t send_time, int32_t duration, std::vector<uint8_t>& buffer, std::FILE* out)
{
    // Milliseconds to units of 100 ns: 40 becomes 400,000.
    t.packet->SetTimes(uint64_t(uint32_t(send_time)) * 10000, uint64_t(uint32_t(duration)) * 10000);
    uint32_t written = 0;
    // The borrowed bytes are copied here. The packet is released whatever the outcome, so the
    // caller must not release it again.
    const asf_result r = t.packet->PersistToBuffer(buffer.data(), t.packet_size, &written);
    t.packet->Release();
    t.packet = nullptr;
    if (r != asf_ok)
        return -1;
    if (std::fwrite(buffer.data(), 1, t.packet_size, out) != t.packet_size)
        return -1;
    trace_printf("Q2APacketize: added %d byte Packet #%d at t=%d mSec, duration=%d mSec\r", int(t.packet_size),
                 int(t.packet_number), int(send_time), int(duration));
    st().send_end_time = send_time + duration;
    return 0;
}

// The packet's duration: one payload's worth, unless that would send it too early or too
// late against the next payload to come.
int32_t packet_duration(double next_start)
{
    const q2a_audio_stream& a = st().audio;
    int32_t d = int32_t(a.payload_duration);
    const float send_to_display = float(st().packet_time + a.payload_duration - next_start + st().preroll);
    trace_printf("Q2APacketize: send_to_display=%g\r", double(send_to_display));
    // With packet time 1000, payload duration 100 and preroll 3000, a next start of 1050 gives
    // 3050, inside 1 to 6000, and keeps 100; a next start of 5000 gives -900, so the packet lasts
    // 4000 and reaches it.
    if (send_to_display < 1.0f || send_to_display > 2.0f * float(st().preroll))
        d = int32_t(next_start - st().packet_time);
    // At least 1, so that packet time moves on even when nothing follows and next_start is -1.
    return d < 1 ? 1 : d;
}

}  // namespace

int16_t Q2APacketize_video_mark_keyframe(int16_t video, uint32_t packet_number)
{
    q2a_video_stream& v = st().video[size_t(video)];
    // One entry per second, rounded up: preroll 3000 and time 2500 give slot 6. A time beyond the
    // index is left out.
    const double slot = std::ceil((st().preroll + v.presentation_time) * 0.001);
    if (slot < 0 || slot >= double(v.index.size()))
        return -1;
    q2a_index_entry& e = v.index[size_t(slot)];
    if (v.presentation_time == v.last_key_frame_time && e.packet_count != 0) {
        // A key frame over more than 255 packets keeps the largest count the entry holds.
        if (e.packet_count < 255)
            e.packet_count += 1;
    } else {
        // Another key frame falling in the same slot replaces the entry, so the last one wins.
        e = q2a_index_entry{packet_number, 1};
        v.last_key_frame_time = v.presentation_time;
    }
    return 0;
}

int16_t q2aPacketize(CASFMMStream* file, std::FILE* out, uint32_t* packet_count, uint32_t packet_size, double duration)
{
    st().packet_time = 0.0;
    st().carried = -1;
    for (;;) {
        std::vector<uint8_t> buffer;
        try {
            buffer.assign(packet_size, 0);
        } catch (const std::bad_alloc&) {
            return -1;
        }
        packet_turn t{file, nullptr, packet_size, *packet_count, duration, packet_size, {}, false};
        if (file->CreatePacket(&t.packet))
            return -1;
        t.packet->SetErrorCorrection(st().error_correction, 2);
        if (st().carried >= 0 && st().video[size_t(st().carried)].has_frame) {
            trace_printf("VIDEO: writing leftovers (stream %d)\r", int(st().carried));
            if (add_video(t, st().carried)) {
                t.packet->Release();
                return -1;
            }
        }
        while (t.room > min_room) {
            const uint32_t before = t.room;
            double start = 0.0;
            int16_t stream = -2;
            next_payload(&start, &stream, t.room, true);
            if (stream == -1) {
                place_audio(t);
            } else if (stream >= 0) {
                // Set before the read, so that a frame that was read but did not fit opens the
                // next packet; add_video clears it once a frame is finished.
                st().carried = stream;
                read_video_frame(t, stream);
            }
            if (t.failed) {
                t.packet->Release();
                return -1;
            }
            // The helpers' return values are ignored above. An unchanged room means nothing was
            // added, and without this stop the loop would pick the same stream again.
            if (t.room == before)
                break;
        }
        // An untouched packet ends the run; this is the one exit that reports success.
        if (t.room == packet_size) {
            t.packet->Release();
            return 0;
        }
        double next_start = 0.0;
        int16_t next_stream = -2;
        next_payload(&next_start, &next_stream, packet_size, true);
        trace_printf("Q2APacketize: advance to next packet: next_payload_start=%g - packet_time=%g\r", next_start,
                     st().packet_time);
        const int32_t d = packet_duration(next_start);
        if (finish_packet(t, int32_t(st().packet_time), d, buffer, out))
            return -1;
        // Only now, after the write, may the frames the packet pointed at go.
        st().finished_frames.clear();
        st().packet_time += d;
        *packet_count += 1;
    }
}
