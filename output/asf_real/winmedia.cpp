/*
 * Runs one writing session of a Windows Media file as a chain of calls: profile, writer, stream
 * numbers, properties, file name, encoders, samples, end, and then the index and the editor. All
 * calls work on one global session, whose flags record the steps taken and refuse many calls made
 * out of order. Pictures and sound go through their encoders into a queue sorted by time, from
 * there into fixed-size packets, and each full packet goes straight to disk. A padded header is
 * written first and replaced in place at the end, so its size must not change while packets stand
 * behind it. Status results are zero on success, and the text of the last failure stays in the
 * session.
 */
#include "output/asf_real/winmedia.h"

#include "output/asf_real/asf_clock_object.h"
#include "output/asf_real/asf_codec_object.h"
#include "output/asf_real/asf_content_description_object.h"
#include "output/asf_real/asf_extended_content_description_object.h"
#include "output/asf_real/asf_extended_stream_properties_object.h"
#include "output/asf_real/asf_index_object.h"
#include "output/asf_real/asf_marker_object.h"
#include "output/asf_real/asf_mmstream.h"
#include "output/asf_real/asf_mutual_exclusion_object.h"
#include "output/asf_real/asf_properties_object.h"
#include "output/asf_real/asf_stream_properties_object.h"
#include "output/asf_real/asf_stream_sample_properties.h"
#include "output/asf_real/asf_type_data.h"
#include "output/asf_real/asf_wide_text.h"
#include "output/asf_real/asf_write_packet.h"
#include "platform/support/support_encode.h"
#include "platform/toolbox/tb_byte_order.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr uint16_t tag_wma = 353;
constexpr uint8_t byte_order_little = 2;
// Each packet is written at exactly this size, so a packet's place in the data is its number times
// 3200.
constexpr uint32_t packet_size = 3200;
// Four bytes of object size and four of presentation time, repeated with every piece of an object.
constexpr uint32_t replicated_length = 8;
// Room the header keeps for the texts and markers the editor adds, so they are saved in place.
constexpr uint32_t header_reserve = 4096;
// A 16-byte ID and an 8-byte size, and therefore also the smallest padding object possible.
constexpr uint32_t object_header = 24;

// A media object waiting for its turn in presentation order.
struct media_object {
    uint16_t stream = 0;
    uint32_t time_ms = 0;  // without the preroll
    bool key = false;
    std::vector<uint8_t> data;
};

// Where a video stream's key frames landed: presentation time with the preroll, first packet
// and the number of packets.
struct key_place {
    uint32_t time_ms;
    uint32_t packet;
    uint32_t count;
};

struct stream_state {
    uint16_t number = 0;
    // Counts the stream's media objects and wraps from 255 to 0. All pieces of one object carry
    // the same number, by which a reader joins them.
    uint8_t object_number = 0;
    // Payload bytes only, without packet cost; the basis of the average bit rates.
    uint64_t bytes = 0;
    std::vector<key_place> keys;
    uint32_t last_time = 0;  // the latest object handed over
};

struct marker {
    std::u16string name;
    int64_t time_100ns;
};

// The deleter of file_ptr: file objects are given back with Release.
void release_file(CASFMMStream* f)
{
    if (f)
        f->Release();
}
using file_ptr = std::unique_ptr<CASFMMStream, decltype(&release_file)>;

// Holds all that a session needs between calls. The open file, the encoders and the current packet
// are plain pointers that no destructor frees, so the session must be ended through reset and not
// simply overwritten.
struct session {
    std::string error;
    int32_t num_bitrates = 0;
    bool video_on = false;

    bool has_profile = false;
    wm_audio_profile audio{};
    bool has_script = false;
    int32_t script_bitrate = 0;
    std::vector<wm_video_stream> video;

    bool has_writer = false, profile_set = false, got_props = false, filename_set = false;
    bool events_ready = false, script_done = false;
    bool audio_configured = false, video_configured = false;
    bool audio_started = false, video_started = false;
    bool writing = false, audio_done = false, ended = false, indexed = false, failed = false;
    std::string path;
    std::FILE* out = nullptr;

    support_audio_encoder* audio_encoder = nullptr;
    support_audio_format audio_format;
    std::vector<support_video_encoder*> video_encoders;
    std::vector<std::vector<uint8_t>> video_extra;
    double fps = 0;
    int64_t frames_written = 0;
    int64_t audio_frames_in = 0;

    stream_state audio_stream;
    std::vector<stream_state> video_streams;
    stream_state script_stream;
    // Sorted by time and then by arrival number, so objects with the same time leave in the order
    // they came.
    std::multimap<std::pair<uint32_t, uint64_t>, media_object> queue;
    uint64_t queued = 0;

    // The data packets.
    uint32_t preroll = 0;
    // Bytes the header occupies at the start of the file; the first packet follows directly.
    uint32_t header_size = 0;
    uint32_t padding = 0;  // the padding object's size in the header extension, 0 none
    uint64_t packet_count = 0;
    // The latest send time, without the preroll; end_writing adds the length of the last picture.
    uint32_t end_ms = 0;
    file_ptr file{nullptr, release_file};
    CASFWritePacket* packet = nullptr;
    // Payloads keep pointers into these entries. A deque does not move its elements when it grows
    // at the end; a vector would leave the pointers dangling.
    std::deque<std::array<uint8_t, replicated_length>> replicated;
    // Growing this vector moves the objects, but their byte buffers stay where they are.
    std::vector<media_object> held;  // the objects the packet borrows bytes from
    // Send times in milliseconds of the first and the latest object in the open packet; their
    // difference becomes its duration.
    uint32_t packet_send = 0, packet_last = 0;
    std::vector<uint8_t> packet_bytes;

    // The editor.
    bool editor = false;
    std::u16string texts[5];
    std::vector<marker> markers;
};

session g;

// Empties the pointers too, because this runs at the end of writing and again in reset.
void close_encoders()
{
    support_audio_encoder_close(g.audio_encoder);
    g.audio_encoder = nullptr;
    for (support_video_encoder* e : g.video_encoders)
        support_video_encoder_close(e);
    g.video_encoders.clear();
}

// The packet goes first, since its payloads point into the two lists cleared after it.
void drop_packet()
{
    if (g.packet)
        g.packet->Release();
    g.packet = nullptr;
    g.replicated.clear();
    g.held.clear();
}

// Ends the session in place and builds a new one in the same storage. What the raw pointers own is
// released first, because the destructor does not do it. The error text is carried over so that it
// can still be read after closing.
void reset()
{
    drop_packet();
    close_encoders();
    if (g.out)
        std::fclose(g.out);
    g.out = nullptr;
    const std::string error = g.error;
    g.~session();
    new (&g) session;
    g.error = error;
}

// Stores the text and returns the status, so a failing step can do both in its return statement.
int32_t fail(int32_t status, const std::string& why)
{
    g.error = why;
    return status;
}

int32_t out_of_state(const char* step)
{
    return fail(wm_status_bad_state, std::string(step) + ": called out of order");
}

// Converts a count at a given rate to milliseconds: 66,150 at 44,100 gives 1500. Zero or negative
// input gives 0, and results too large for 32 bits stop at the maximum.
uint32_t ms_of(int64_t value, int64_t per_second)
{
    if (per_second <= 0 || value <= 0)
        return 0;
    return uint32_t(std::min<int64_t>(value * 1000 / per_second, UINT32_MAX));
}

// The codes have their first character in the lowest byte, the order in which the header stores
// them.
const char* video_codec_name(uint32_t fourcc)
{
    switch (fourcc) {
    case 0x31564D57: return "Windows Media Video V7";
    case 0x3334504D: return "Windows Media MPEG-4 Video V3";
    case 0x5334504D: return "ISO MPEG-4 Video V1";
    default: return "";
    }
}

// ---- header ----

std::vector<uint8_t> audio_type_data()
{
    const support_audio_format& a = g.audio_format;
    // The format reported by the opened encoder is used here, not the profile asked for; its bit
    // rate is divided by 8 to give bytes a second.
    return asf_wave_type_data({uint16_t(a.tag), uint16_t(a.channels), uint32_t(a.rate), uint32_t(a.bit_rate / 8),
                               uint16_t(a.block_align), 16},
                              a.extra);
}

asf_result add_audio_stream(CASFMMStream* f)
{
    CASFStreamPropertiesObject sp;
    sp.SetStreamType(asf_id::audio_media);
    sp.SetErrorCorrectionType(asf_id::audio_spread);
    sp.SetTimeOffset(0);
    sp.SetFlags(g.audio_stream.number);
    sp.SetReserved(0);
    const std::vector<uint8_t> type = audio_type_data();
    sp.SetTypeSpecificData(type.data(), uint32_t(type.size()));
    // One block a span: no interleaving of the sound across packets.
    uint8_t spread[8] = {1, 0, 0, 0, 0, 1, 0, 0};
    // Both 16-bit lengths are one block. The fixed bytes after them announce one byte of silence
    // data, a zero.
    put_le16(&spread[1], uint32_t(g.audio_format.block_align));
    put_le16(&spread[3], uint32_t(g.audio_format.block_align));
    sp.SetErrorCorrectionData(spread, sizeof spread);
    return f->AddObject(sp);
}

asf_result add_video_stream(CASFMMStream* f, size_t i)
{
    const wm_video_stream& v = g.video[i];
    // Each encoder's set-up bytes are found under its stream's index; a stream without them gets
    // an empty list.
    const std::vector<uint8_t> d = asf_video_type_data(uint32_t(v.width), uint32_t(v.height), uint32_t(v.fourcc),
                                                       i < g.video_extra.size() ? g.video_extra[i]
                                                                                : std::vector<uint8_t>());
    CASFStreamPropertiesObject sp;
    sp.SetStreamType(asf_id::video_media);
    sp.SetErrorCorrectionType(asf_id::no_error_correction);
    sp.SetTimeOffset(0);
    sp.SetFlags(g.video_streams[i].number);
    sp.SetReserved(0);
    sp.SetTypeSpecificData(d.data(), uint32_t(d.size()));
    return f->AddObject(sp);
}

asf_result add_script_stream(CASFMMStream* f)
{
    CASFStreamPropertiesObject sp;
    sp.SetStreamType(asf_id::command_media);
    sp.SetErrorCorrectionType(asf_id::no_error_correction);
    sp.SetTimeOffset(0);
    sp.SetFlags(g.script_stream.number);
    sp.SetReserved(0);
    return f->AddObject(sp);
}

// One entry for the sound and, with video, one for the codec of the first video stream. 64,000
// bit/s at 44,100 Hz in two channels reads "64 kbps, 44.1 kHz, stereo".
asf_result add_codec_list(CASFMMStream* f)
{
    CASFCodecObject list;
    list.SetReserved(asf_id::reserved_codec_list);
    char description[128];
    std::snprintf(description, sizeof description, "%g kbps, %g kHz, %s", g.audio_format.bit_rate * 0.001,
                  g.audio_format.rate * 0.001, g.audio_format.channels == 2 ? "stereo" : "mono");
    CASFCodecEntry a;
    a.SetType(2);
    a.SetName(u"Windows Media Audio V2");
    a.SetDescription(asf_utf8_to_utf16(description).c_str());
    uint8_t tag[2];
    put_le16(tag, uint32_t(g.audio_format.tag));
    a.SetInformation(tag, 2);
    list.AddEntry(a);
    if (!g.video.empty()) {
        CASFCodecEntry v;
        v.SetType(1);
        v.SetName(asf_utf8_to_utf16(video_codec_name(uint32_t(g.video[0].fourcc))).c_str());
        uint8_t code[4];
        put_le32(code, uint32_t(g.video[0].fourcc));
        v.SetInformation(code, 4);
        list.AddEntry(v);
    }
    return f->AddObject(list);
}

// 1,500,000 bytes over 60,000 ms give 200,000. While no time has passed, as in the provisional
// header, the result is 0.
uint32_t average_bits(uint64_t bytes)
{
    const double seconds = g.end_ms / 1000.0;
    return seconds > 0 ? uint32_t(std::min<double>(bytes * 8 / seconds, UINT32_MAX)) : 0;
}

// Added only with several video streams: it names them as alternatives of different bit rate and
// lists the measured average of each stream, sound included.
void add_exclusion(CASFMMStream* f)
{
    std::vector<uint16_t> numbers;
    for (const stream_state& v : g.video_streams)
        numbers.push_back(v.number);
    CASFMutualExclusionObject mutex;
    mutex.SetExclusionType(asf_id::mutex_bitrate);
    mutex.SetStreamNumbers(uint16_t(numbers.size()), numbers.data());
    f->AddObject(mutex);
    CASFExtendedStreamPropertiesObject rates;
    rates.SetAverageBitrate(g.audio_stream.number, average_bits(g.audio_stream.bytes));
    for (const stream_state& v : g.video_streams)
        rates.SetAverageBitrate(v.number, average_bits(v.bytes));
    f->AddObject(rates);
}

// The byte offset into the data packets of the packet that plays at `time_ms` (preroll
// included): the first packet of the latest key frame of the first video stream at or before
// it, else the start.
uint64_t marker_offset(uint32_t time_ms)
{
    // The last match wins, so the key frames have to stand in rising time order, the order in
    // which the queue hands them on. With keys at 3000 ms in packet 0 and at 8000 ms in packet 40,
    // a marker at 9000 gives 40 * 3200 = 128,000. Without video the result is 0.
    uint64_t packet = 0;
    if (!g.video_streams.empty())
        for (const key_place& k : g.video_streams[0].keys)
            if (k.time_ms <= time_ms)
                packet = k.packet;
    return packet * packet_size;
}

// Objects with nothing to say are left out, so the header written before editing has none of them.
// What the editor adds later takes its room from the padding.
void add_metadata(CASFMMStream* f)
{
    if (std::any_of(g.texts, g.texts + 4, [](const std::u16string& s) { return !s.empty(); })) {
        CASFContentDescriptionObject cd;
        cd.SetTitle(g.texts[0].c_str());
        cd.SetAuthor(g.texts[1].c_str());
        cd.SetCopyright(g.texts[2].c_str());
        cd.SetDescription(g.texts[3].c_str());
        cd.SetRating(u"");
        f->AddObject(cd);
    }
    if (!g.texts[4].empty()) {
        CASFExtendedContentDescriptionObject ecd;
        ecd.SetString(u"WM/AlbumTitle", g.texts[4]);
        f->AddObject(ecd);
    }
    if (!g.markers.empty()) {
        CASFMarkerObject markers;
        markers.SetReserved(asf_id::reserved_marker);
        // A copy is sorted and the session's list keeps the order of the calls. Markers of equal
        // time stay in the order they were added.
        std::vector<marker> sorted = g.markers;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const marker& a, const marker& b) { return a.time_100ns < b.time_100ns; });
        for (const marker& m : sorted) {
            // A negative time counts as the start. A marker at 5 s with a preroll of 3000 ms is
            // stored as 80,000,000 units of 100 ns and 8000 ms.
            const int64_t with_preroll = std::max<int64_t>(m.time_100ns, 0) + int64_t(g.preroll) * 10000;
            const uint32_t ms = uint32_t(std::min<int64_t>(with_preroll / 10000, UINT32_MAX));
            CASFMarkerEntry e;
            e.Set(marker_offset(ms), uint64_t(with_preroll), ms, m.name);
            markers.AddEntry(e);
        }
        f->AddObject(markers);
    }
}

// The extended stream properties of each video stream, which the header extension carries:
// its rate, buffer and the time of one frame, so readers know the frame rate before the
// first packet.
std::vector<uint8_t> header_extension_data()
{
    std::vector<uint8_t> out;
    // Writes the given number of low bytes, lowest first, so the width must be passed for each
    // field.
    auto put = [&out](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    for (size_t i = 0; i < g.video.size(); ++i) {
        const wm_video_stream& v = g.video[i];
        const asf_guid& id = asf_id::extended_stream_properties;
        put(id.data1, 4), put(id.data2, 2), put(id.data3, 2);
        out.insert(out.end(), id.data4, id.data4 + 8);
        // 24 bytes of object header and the 64 bytes of fields that follow. A field added or
        // widened below has to be counted here, or readers lose their place in the extension.
        put(88, 8);  // object size
        put(0, 8), put(uint64_t(g.end_ms) * 10000, 8);
        // Rate, buffer length and initial fill; the next line repeats them as the peak values.
        put(uint32_t(v.bit_rate), 4), put(g.preroll, 4), put(g.preroll, 4);
        put(uint32_t(v.bit_rate), 4), put(g.preroll, 4), put(g.preroll, 4);
        put(0, 4);  // largest object: not counted
        put(0, 4);  // flags
        put(g.video_streams[i].number, 2), put(0, 2);
        // The rate is in ten-thousandths of a frame per second and the result in units of 100 ns:
        // 250,000 (25 frames) gives 400,000, which is 40 ms. A rate of zero writes 0.
        put(v.frame_rate > 0 ? uint64_t(10000000) * 10000 / uint64_t(v.frame_rate) : 0, 8);
        // Two counts of zero, stream names and payload extensions, so no variable part follows and
        // the object keeps its fixed size.
        put(0, 2), put(0, 2);
    }
    // The padding size includes its own 24-byte header, and the rest is zeros.
    if (g.padding >= object_header) {
        const asf_guid& id = asf_id::padding;
        put(id.data1, 4), put(id.data2, 2), put(id.data3, 2);
        out.insert(out.end(), id.data4, id.data4 + 8);
        put(g.padding, 8);
        out.insert(out.end(), g.padding - object_header, 0);
    }
    return out;
}

// Every header object, with the counts as they stand; the data object's header closes it.
int32_t build_header(CASFMMStream* f, uint64_t file_size)
{
    // Fills a new file object from the session as it stands, so the same code makes the
    // provisional header, the final one and the editor's. The number of packets, the end time and
    // the byte counts are written in fixed widths; texts, markers and padding are what change the
    // size.
    CASFPropertiesObject props;
    props.SetFlags(2);
    props.SetCreationDate(0);
    props.SetFileID(asf_guid{});
    props.SetFileSize(file_size);
    props.SetDataPacketsCount(g.packet_count);
    props.SetPlayDuration((uint64_t(g.end_ms) + g.preroll) * 10000);
    props.SetSendDuration(uint64_t(g.end_ms) * 10000);
    props.SetPreroll(g.preroll);
    props.SetMinDataPacketSize(packet_size);
    props.SetMaxDataPacketSize(packet_size);
    // The sum of the rates asked for in the profile, not of measured ones, with all video streams
    // counted. It is added in 64 bits and cut to the 32-bit field.
    uint64_t rate = uint64_t(g.audio.bit_rate) + (g.has_script ? uint64_t(g.script_bitrate) : 0);
    for (const wm_video_stream& v : g.video)
        rate += uint64_t(std::max(v.bit_rate, 0));
    props.SetMaxBitrate(uint32_t(std::min<uint64_t>(rate, UINT32_MAX)));
    if (f->AddObject(props))
        return wm_status_failed;
    CASFClockObject clock;
    clock.SetClockType(asf_id::clock_type_1);
    clock.SetData(header_extension_data());
    if (f->AddObject(clock) || add_audio_stream(f))
        return wm_status_failed;
    for (size_t i = 0; i < g.video.size(); ++i)
        if (add_video_stream(f, i))
            return wm_status_failed;
    if (g.has_script && add_script_stream(f))
        return wm_status_failed;
    if (add_codec_list(f))
        return wm_status_failed;
    add_metadata(f);
    if (g.video.size() > 1)
        add_exclusion(f);
    // The data object's own header takes 50 bytes (two IDs of 16, two numbers of 8 and 2
    // reserved), followed by whole packets.
    const uint64_t data_size = 50 + g.packet_count * packet_size;
    CASFDataObject& data = f->data_object();
    data.SetTotalDataPackets(g.packet_count);
    data.SetSize(data_size);
    data.SetFileID(asf_guid{});
    data.SetReserved1(1);
    data.SetReserved2(1);
    return 0;
}

// Makes the header in memory from a new file object on each call. With `keep` that file object
// outlives the call: begin_writing uses it to create the packets.
int32_t build_header_bytes(uint64_t file_size, std::vector<uint8_t>* bytes, file_ptr* keep)
{
    file_ptr f(CASFMMStream::CreateFileObject(byte_order_little, byte_order_little), release_file);
    if (!f)
        return fail(wm_status_out_of_memory, "Out of memory.");
    if (int32_t s = build_header(f.get(), file_size))
        return fail(s, "The header objects could not be made.");
    try {
        bytes->assign(f->GetHeaderSize(), 0);
    } catch (const std::bad_alloc&) {
        return fail(wm_status_out_of_memory, "Out of memory.");
    }
    uint32_t written = 0;
    if (f->WriteHeader(bytes->data(), uint32_t(bytes->size()), &written) || written != bytes->size())
        return fail(wm_status_failed, "The header could not be written.");
    if (keep)
        *keep = std::move(f);
    return 0;
}

// The header's bytes, padded to `target` bytes when what it holds leaves room for a padding
// object (0: no padding); otherwise at their own size.
int32_t header_bytes(uint64_t file_size, uint32_t target, std::vector<uint8_t>* bytes, file_ptr* keep = nullptr)
{
    // The header is first built without padding to learn its bare size, and then once more with
    // the padding that fills the difference.
    g.padding = 0;
    if (int32_t s = build_header_bytes(file_size, bytes, keep))
        return s;
    const uint32_t bare = uint32_t(bytes->size());
    // A gap under 24 bytes cannot hold a padding object, so the header stays at its bare size.
    // Callers that need the exact size must compare it themselves: a bare size of 4986 for a
    // target of 4996 remains 4986.
    if (target <= bare || target - bare < object_header)
        return 0;
    // A bare size of 900 for a target of 4996 gives a padding object of 4096 bytes.
    g.padding = target - bare;
    return build_header_bytes(file_size, bytes, keep);
}

// ---- data packets ----

int32_t write_failed()
{
    // This mark stays set: end_writing is then skipped at the end of the session and the file is
    // removed.
    g.failed = true;
    return fail(wm_status_write, "The file could not be written (the disk may be full).");
}

// Writes the open packet and counts it; without an open packet there is nothing to do. The bytes
// must be laid out before drop_packet, which frees the objects they are read from, and the packet
// is gone afterwards on failure too.
int32_t finish_packet()
{
    if (!g.packet)
        return 0;
    // At least 1 ms, and below at most 65,535, as the packet's duration field has 16 bits.
    // packet_last starts at packet_send and only grows, so the difference is not negative.
    const uint32_t duration = std::max<uint32_t>(g.packet_last - g.packet_send, 1);
    g.packet->SetTimes(uint64_t(g.packet_send) * 10000, uint64_t(std::min<uint32_t>(duration, 0xFFFF)) * 10000);
    uint32_t written = 0;
    const asf_result r = g.packet->PersistToBuffer(g.packet_bytes.data(), packet_size, &written);
    drop_packet();
    if (r != asf_ok)
        return fail(wm_status_failed, "A data packet could not be made.");
    if (std::fwrite(g.packet_bytes.data(), 1, packet_size, g.out) != packet_size)
        return write_failed();
    g.packet_count += 1;
    return 0;
}

// Starts a packet with the send time of the object that opens it; the queue's order makes this the
// earliest one in the packet.
int32_t open_packet(uint32_t send_ms)
{
    if (g.file->CreatePacket(&g.packet))
        return fail(wm_status_out_of_memory, "Out of memory.");
    static const uint8_t no_errors[2] = {0, 0};
    g.packet->SetErrorCorrection(no_errors, 2);
    g.packet_send = g.packet_last = send_ms;
    return 0;
}

// The returned pointer stays valid until drop_packet clears the list, which is after the packet
// has been laid out.
const uint8_t* replicated_of(uint32_t object_size, uint32_t time)
{
    CASFStreamSampleProperties props;
    props.SetMediaObjectSize(object_size);
    props.SetPresentationTime(time);
    g.replicated.emplace_back();
    g.file->PersistObject(props, g.replicated.back().data(), replicated_length, nullptr);
    return g.replicated.back().data();
}

// The largest part of the object's rest, from `wanted` down, that the open packet holds.
uint32_t fitting(uint16_t stream, uint8_t number, uint32_t offset, uint32_t wanted)
{
    // The size is lowered by the excess and asked for again, since the header cost may depend on
    // the size. If 5000 bytes would need 5060, the excess of 1860 leaves 3140 to try. Each round
    // takes off at least one byte, so the loop ends; 0 means that nothing fits.
    uint32_t size = wanted;
    while (size > 0) {
        const uint32_t need = g.packet->ContentSizeWith(stream, number, offset, replicated_length, size);
        if (need <= packet_size)
            return size;
        const uint32_t excess = need - packet_size;
        size = excess >= size ? 0 : size - excess;
    }
    return 0;
}

// Stream numbers start at 1, so the script's number of 0 in a session without script matches no
// stream in use. An unknown number gives null.
stream_state* state_of(uint16_t stream)
{
    if (stream == g.audio_stream.number)
        return &g.audio_stream;
    if (stream == g.script_stream.number)
        return &g.script_stream;
    for (stream_state& v : g.video_streams)
        if (v.number == stream)
            return &v;
    return nullptr;
}

// Places one media object, cut over as many packets as it needs.
int32_t place(media_object object)
{
    // Cuts the object into pieces, filling the open packet first and opening new ones as needed. A
    // packet is written only when the next piece finds no room in it, so the last one stays open
    // until finish_packet is called from outside.
    stream_state* st = state_of(object.stream);
    if (!st)
        return fail(wm_status_failed, "A sample of an unknown stream.");
    const uint16_t stream = object.stream;
    const uint32_t send = object.time_ms;
    const bool key = object.key;
    const uint32_t size = uint32_t(object.data.size());
    const uint32_t time = send + g.preroll;
    // Taken once for the whole object, before any piece is placed.
    const uint8_t number = st->object_number++;
    const bool video_key = key && st != &g.audio_stream && st != &g.script_stream;
    // The packet borrows the bytes until it is written; moving the object keeps its buffer.
    g.held.push_back(std::move(object));
    const uint8_t* bytes = g.held.back().data.data();
    const uint64_t first_packet = g.packet_count;
    uint32_t offset = 0;
    // Tests at the end, so an object without bytes still gets one empty payload.
    do {
        if (!g.packet)
            if (int32_t s = open_packet(send))
                return s;
        // A packet counts its payloads in six bits, so 63 is the limit even when bytes are left.
        const uint32_t part = g.packet->payload_count() < 63 ? fitting(stream, number, offset, size - offset) : 0;
        if (part == 0 && size > 0) {
            // Nothing more fits: the packet goes; this object stays held for the next one.
            media_object current = std::move(g.held.back());
            // finish_packet empties the held list, and this object would be freed with it while
            // pieces are still to come. It is therefore taken out and put back, and `bytes`
            // remains valid because moving a vector keeps its buffer. The `continue` goes to the
            // loop's test, which holds because the offset has not moved.
            g.held.pop_back();
            if (int32_t s = finish_packet())
                return s;
            g.held.push_back(std::move(current));
            continue;
        }
        CASFWritePayload payload(g.packet);
        payload.SetStreamNumber(stream);
        payload.SetMediaObjectNumber(number);
        payload.SetOffset(offset);
        payload.SetKeyFrame(key);
        payload.SetReplicatedData(replicated_of(size, time), replicated_length);
        payload.SetPayloadData(bytes + offset, part);
        if (g.packet->AddPayload(payload))
            return fail(wm_status_out_of_memory, "Out of memory.");
        // Widens the packet's duration to cover this object.
        g.packet_last = std::max(g.packet_last, send);
        offset += part;
        st->bytes += part;
    } while (offset < size);
    if (video_key)
        st->keys.push_back({time, uint32_t(first_packet), uint32_t(g.packet_count - first_packet + 1)});
    g.end_ms = std::max(g.end_ms, send);
    return 0;
}

// Hands the objects on whose turn has come: every object at or before the time every
// running stream has reached (all of them with `all`).
int32_t drain_queue(bool all)
{
    uint32_t reached = UINT32_MAX;
    // Sound counts only while it is running and not yet marked as done; the script is not counted,
    // or the queue would wait from one command to the next. With the sound at 2000 ms and the
    // video at 1900, objects up to 1900 leave. If no stream is running, the limit stays at its
    // maximum and everything leaves.
    if (!all) {
        if (g.audio_started && !g.audio_done)
            reached = std::min(reached, g.audio_stream.last_time);
        if (g.video_started)
            for (const stream_state& v : g.video_streams)
                reached = std::min(reached, v.last_time);
    }
    while (!g.queue.empty() && g.queue.begin()->first.first <= reached) {
        media_object o = std::move(g.queue.begin()->second);
        // Taken off the queue before it is placed, so a failure does not leave an emptied object
        // behind.
        g.queue.erase(g.queue.begin());
        if (int32_t s = place(std::move(o)))
            return s;
    }
    return 0;
}

// Raises the time its stream has reached, on which drain_queue decides, and queues the object.
// Nothing is written until the queue is drained.
int32_t queue_object(uint16_t stream, uint32_t time_ms, bool key, std::vector<uint8_t> data)
{
    if (stream_state* st = state_of(stream))
        st->last_time = std::max(st->last_time, time_ms);
    media_object o{stream, time_ms, key, std::move(data)};
    try {
        g.queue.emplace(std::make_pair(time_ms, g.queued++), std::move(o));
    } catch (const std::bad_alloc&) {
        return fail(wm_status_out_of_memory, "Out of memory.");
    }
    return 0;
}

// Encoder times count samples, so the sample rate converts them. Sound objects are all marked as
// key. The list is emptied at the end so that the caller can use it again.
int32_t queue_audio(std::vector<support_packet>& packets)
{
    for (support_packet& p : packets)
        if (int32_t s = queue_object(g.audio_stream.number, ms_of(p.time, g.audio_format.rate), true, std::move(p.data)))
            return s;
    packets.clear();
    return 0;
}

int32_t queue_video(size_t i, std::vector<support_packet>& packets)
{
    for (support_packet& p : packets) {
        // Packet times count frames, and each is converted from its own number, so rounding does
        // not add up: frame 30 at 29.97 frames a second gives 1001 ms. All video streams use the
        // rate of the first one.
        const uint32_t time = uint32_t(std::llround(double(std::max<int64_t>(p.time, 0)) * 1000.0 / g.fps));
        if (int32_t s = queue_object(g.video_streams[i].number, time, p.key, std::move(p.data)))
            return s;
    }
    packets.clear();
    return 0;
}

// Encoders may hold back their last packets. These must be in the queue before it is drained for
// the last time.
int32_t flush_encoders()
{
    std::vector<support_packet> packets;
    if (g.audio_encoder && (!support_audio_flush(g.audio_encoder, &packets) || queue_audio(packets)))
        return fail(wm_status_failed, "The sound encoder failed at the end.");
    for (size_t i = 0; i < g.video_encoders.size(); ++i)
        if (!support_video_flush(g.video_encoders[i], &packets) || queue_video(i, packets))
            return fail(wm_status_failed, "The video encoder failed at the end.");
    return 0;
}

bool write_all(const std::vector<uint8_t>& bytes, std::FILE* f)
{
    return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

// The order matters: the encoders feed the queue, the queue fills packets, and the last packet has
// to be on disk before its count and the file size can go into the header.
int32_t end_writing()
{
    if (int32_t s = flush_encoders())
        return s;
    if (int32_t s = drain_queue(true))
        return s;
    if (int32_t s = finish_packet())
        return s;
    // The last picture lasts one frame; the sound lasts as long as the samples given.
    if (!g.video.empty() && g.fps > 0)
        g.end_ms += uint32_t(1000.0 / g.fps);
    // A sound longer than the pictures sets the end instead.
    g.end_ms = std::max(g.end_ms, ms_of(g.audio_frames_in, g.audio_format.rate));
    if (std::fflush(g.out) != 0)
        return write_failed();
    // The position after the last packet is the size of the file at this point.
    const long size = std::ftell(g.out);
    std::vector<uint8_t> header;
    if (size < 0)
        return write_failed();
    if (int32_t s = header_bytes(uint64_t(size), g.header_size, &header))
        return s;
    // A longer header would run over the first packet and a shorter one would leave old bytes
    // before it, so the write is refused.
    if (header.size() != g.header_size)
        return fail(wm_status_failed, "The header changed its size.");
    if (std::fseek(g.out, 0, SEEK_SET) != 0 || !write_all(header, g.out) || std::fflush(g.out) != 0)
        return write_failed();
    return 0;
}

// The index of one video stream: entry i names the key frame playing at i seconds (preroll
// included), or the first one before any.
int32_t index_bytes(const stream_state& v, std::vector<uint8_t>* bytes)
{
    CASFIndexObject index;
    index.SetIndexEntryTimeInterval(10000000);
    // One entry per second from 0 on: an end of 10,000 ms with a preroll of 3000 gives 14, for the
    // seconds 0 to 13.
    const uint32_t entries = (g.end_ms + g.preroll) / 1000 + 1;
    if (index.SetIndexEntriesCount(entries))
        return fail(wm_status_out_of_memory, "Out of memory.");
    size_t k = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        // Goes on to the next key frame once its second is reached; `k` never goes back, so the
        // keys must be in rising order. With keys at 3000 and 8000 ms, entries 0 to 7 name the
        // first and those from 8 on the second.
        while (k + 1 < v.keys.size() && v.keys[k + 1].time_ms <= i * 1000)
            ++k;
        // A stream without key frames leaves its entries as the index object made them. Packet
        // counts are cut to the 16 bits of their field.
        if (!v.keys.empty())
            index.SetIndexEntry(i, v.keys[k].packet, std::min<uint32_t>(v.keys[k].count, 0xFFFF));
    }
    try {
        bytes->assign(index.GetSize(), 0);
    } catch (const std::bad_alloc&) {
        return fail(wm_status_out_of_memory, "Out of memory.");
    }
    if (g.file->PersistObject(index, bytes->data(), uint32_t(bytes->size()), nullptr))
        return fail(wm_status_failed, "The index could not be made.");
    return 0;
}

// ---- the editor ----

// Writes the header again: in place when it keeps its size, else into a new file with the
// rest copied behind it, renamed over the old one.
int32_t save_header()
{
    std::FILE* in = std::fopen(g.path.c_str(), "rb");
    if (!in)
        return fail(wm_status_write, "The file could not be opened for its metadata.");
    // The size is read from the disk and not from the session, so indexes appended since the end
    // of writing are counted.
    std::fseek(in, 0, SEEK_END);
    const long old_size = std::ftell(in);
    const uint32_t old_header = g.header_size;
    std::vector<uint8_t> header;
    int32_t s = old_size < long(old_header) ? fail(wm_status_failed, "The file is shorter than its header.")
                                            : header_bytes(uint64_t(old_size), old_header, &header);
    // The header has outgrown its place, which changes the size of the file that it has to state:
    // 1,000,000 bytes with a header going from 5000 to 6000 become 1,001,000. It is therefore
    // built again with the new size.
    if (s == 0 && header.size() != old_header) {
        const uint64_t new_size = uint64_t(old_size) - old_header + header.size();
        s = header_bytes(new_size, old_header, &header);
    }
    if (s != 0) {
        std::fclose(in);
        return s;
    }
    if (header.size() == old_header) {
        std::fclose(in);
        // Opened for update, which keeps the contents; "wb" would empty the file and lose the
        // packets.
        std::FILE* f = std::fopen(g.path.c_str(), "r+b");
        const bool ok = f && write_all(header, f);
        const bool closed = f && std::fclose(f) == 0;
        return ok && closed ? 0 : write_failed();
    }
    // The new file is made next to the old one, which stays whole until the rename at the very
    // end. A failure on the way costs only the copy.
    const std::string temp = g.path + ".part";
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    bool ok = out && write_all(header, out) && std::fseek(in, long(old_header), SEEK_SET) == 0;
    std::vector<uint8_t> buffer(1 << 20);
    while (ok) {
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
        if (n == 0)
            break;
        ok = std::fwrite(buffer.data(), 1, n, out) == n;
    }
    // fread returns 0 at the end of the file and on an error alike; only ferror tells a complete
    // copy from a broken one.
    ok = ok && !std::ferror(in);
    std::fclose(in);
    if (out && std::fclose(out) != 0)
        ok = false;
    if (!ok || std::rename(temp.c_str(), g.path.c_str()) != 0) {
        std::remove(temp.c_str());
        return write_failed();
    }
    // A later save compares against this size and skips this many bytes, so it must follow the
    // file.
    g.header_size = uint32_t(header.size());
    return 0;
}

// The length is in bytes and the text ends at a NUL or at that length, whichever comes first. An
// odd last byte is ignored, so 5 bytes give two characters at most. Null gives an empty text.
std::u16string wide_of(const char16_t* text, int32_t bytes)
{
    std::u16string s;
    for (int32_t i = 0; text && i < bytes / 2 && text[i]; ++i)
        s += text[i];
    return s;
}

}  // namespace

namespace {

// The sound formats the Windows Media Audio encoder makes: a sample rate, a range of bit rates
// and the channel counts (1 mono, 2 stereo, 3 either).
struct wma_format {
    int32_t rate, min_bit_rate, max_bit_rate, channels;
};
constexpr wma_format wma_formats[] = {
    {22050, 32000, 32000, 3},  {32000, 32000, 48000, 3}, {44100, 32000, 32000, 1},
    {44100, 64000, 160000, 3}, {48000, 128000, 128000, 3},
};

bool channels_fit(const wma_format& f, int32_t channels)
{
    // The channel field works as two bits: mono tests bit 1 and any other count bit 2, so 3 fits
    // both.
    return (f.channels & (channels == 1 ? 1 : 2)) != 0;
}

std::string thousands(int32_t n)
{
    std::string digits = std::to_string(n);
    // Commas go in from the right, so the positions still to come do not shift: 1234567 becomes
    // 1,234,567.
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(size_t(i), ",");
    return digits;
}

}  // namespace

namespace {

// Bytes in one coded block: the encoder codes blocks of 512, 1024 or 2048 samples (by the
// sample rate) in whole bytes, so bit rates that give the same block make the same stream.
// The Windows Media format list names rates a few bit/s above the round figures (48,008 at
// 32 kHz is 6,001 bytes a second): they are the same block as the round rate.
int64_t wma_block_bytes(int32_t rate, int32_t bit_rate)
{
    const int64_t samples = rate <= 16000 ? 512 : rate <= 22050 ? 1024 : 2048;
    // The division drops the fraction on purpose: 48,008 bit/s at 32 kHz gives 384.064 and 48,000
    // gives 384, so both count as the same block.
    return int64_t(bit_rate) * samples / (int64_t(rate) * 8);
}

}  // namespace

// Compares block sizes instead of bit rates, so rates slightly off the round figures are taken.
// The first test also keeps a zero rate out of the division.
bool winmedia_wma_encodable(int32_t rate, int32_t bit_rate, int32_t channels)
{
    if (rate <= 0 || bit_rate <= 0)
        return false;
    const int64_t block = wma_block_bytes(rate, bit_rate);
    for (const wma_format& f : wma_formats)
        if (f.rate == rate && block >= wma_block_bytes(rate, f.min_bit_rate) &&
            block <= wma_block_bytes(rate, f.max_bit_rate) && channels_fit(f, channels))
            return true;
    return false;
}

// Explains a refusal, so it is meant for values winmedia_wma_encodable has turned down. If the
// table has the sample rate, the bit rates for it are listed; for 44,100 Hz mono that reads
// "32,000 or 64,000 to 160,000". Otherwise the sample rates for this channel count are listed.
std::string winmedia_wma_refusal_text(int32_t rate, int32_t bit_rate, int32_t channels)
{
    const char* layout = channels == 1 ? "mono" : "stereo";
    std::string made;
    for (const wma_format& f : wma_formats) {
        if (f.rate != rate || !channels_fit(f, channels))
            continue;
        made += made.empty() ? "" : " or ";
        made += thousands(f.min_bit_rate);
        if (f.max_bit_rate != f.min_bit_rate)
            made += " to " + thousands(f.max_bit_rate);
    }
    if (made.empty()) {
        std::vector<int32_t> rates;
        for (const wma_format& f : wma_formats)
            if (channels_fit(f, channels) && std::find(rates.begin(), rates.end(), f.rate) == rates.end())
                rates.push_back(f.rate);
        std::string listed;
        // The last rate is joined with "or" and the others with commas: 22,050, 32,000, 44,100 or
        // 48,000.
        for (size_t i = 0; i < rates.size(); ++i)
            listed += (i == 0 ? "" : i + 1 == rates.size() ? " or " : ", ") + thousands(rates[i]);
        return "Windows Media Audio " + std::string(layout) + " is made here at " + listed + " Hz, not at " +
               thousands(rate) + " Hz.";
    }
    return "Windows Media Audio " + std::string(layout) + " at " + thousands(rate) + " Hz is made here at " + made +
           " bit/s, not at " + thousands(bit_rate) + " bit/s.";
}

bool winmedia_video_encodable(int32_t fourcc)
{
    switch (uint32_t(fourcc)) {
    case 0x31564D57:  // WMV1
    case 0x3334504D:  // MP43
    case 0x5334504D:  // MP4S
        break;
    default:
        return false;
    }
    // Being in the list is not enough: a small encoder is opened to see whether the support
    // library really has one. It is closed at once, and only the pointer's value decides the
    // answer.
    support_video_setup probe;
    probe.fourcc = uint32_t(fourcc);
    probe.width = probe.height = 16;
    probe.fps = 15;
    probe.key_interval = 15;
    std::string error;
    support_video_encoder* e = support_video_encoder_open(probe, &error);
    support_video_encoder_close(e);
    return e != nullptr;
}

// reset carries the old error text over, so a new session has to clear it separately.
void winmedia_init_session()
{
    reset();
    g.error.clear();
}

void winmedia_close_session()
{
    // An unfinished file is not left behind as though it were one.
    const bool unfinished = g.out && !g.ended;
    // Both facts are saved first because reset wipes them, and the file is removed only after
    // reset has closed it.
    const std::string path = g.path;
    reset();
    if (unfinished)
        std::remove(path.c_str());
}

void winmedia_get_err_str(char* buffer)
{
    // The buffer must hold 128 bytes; a longer text is cut and still ends with a NUL.
    std::snprintf(buffer, 128, "%s", g.error.c_str());
}

std::string winmedia_last_error() { return g.error; }

void winmedia_set_num_bitrates(int32_t count) { g.num_bitrates = std::clamp(count, 0, wm_max_video_streams); }
int32_t winmedia_num_bitrates() { return g.num_bitrates; }
void winmedia_set_has_video(int32_t on) { g.video_on = on != 0; }
bool winmedia_has_video() { return g.video_on; }

// Checks everything before it stores anything, so a refused profile leaves the former one in
// force. The video descriptions are copied, and the caller's array is not needed afterwards. A
// null script rate means no script stream.
int32_t winmedia_GenerateProfile(const wm_audio_profile* audio, const int32_t* script_bitrate,
                                 const wm_video_stream* video, int32_t count)
{
    if (!audio || count < 0 || count > wm_max_video_streams || (count > 0 && !video))
        return fail(wm_status_failed, "The profile description is not complete.");
    if (audio->codec_tag != tag_wma || audio->channels < 1 || audio->channels > 2 ||
        !winmedia_wma_encodable(audio->sample_rate, audio->bit_rate, audio->channels))
        return fail(wm_status_audio_codec, "No encoder for this sound format and bit rate.");
    for (int32_t i = 0; i < count; ++i) {
        const wm_video_stream& v = video[i];
        if (!winmedia_video_encodable(v.fourcc))
            return fail(wm_status_video_codec, "No encoder for this video codec.");
        if (v.width <= 0 || v.height <= 0 || v.frame_rate <= 0 || v.bit_rate <= 0)
            return fail(wm_status_failed, "The video stream's size, frame rate or bit rate is not usable.");
    }
    g.audio = *audio;
    g.has_script = script_bitrate != nullptr;
    g.script_bitrate = script_bitrate ? *script_bitrate : 0;
    g.video.assign(video, video + count);
    g.has_profile = true;
    return 0;
}

bool winmedia_has_profile() { return g.has_profile; }

// Makes no object of its own: it records the step, for which a profile is the condition.
int32_t winmedia_create_writer()
{
    if (!g.has_profile)
        return out_of_state("winmedia_create_writer");
    g.has_writer = true;
    return 0;
}

bool winmedia_has_writer() { return g.has_writer; }

int32_t winmedia_set_profile()
{
    if (!g.has_writer)
        return out_of_state("winmedia_set_profile");
    // Streams: the sound first, then the video streams, then the script.
    uint16_t n = 1;
    // With two videos and a script the numbers are 1 for sound, 2 and 3 for video and 4 for the
    // script. Without a script its number is 0.
    g.audio_stream.number = n++;
    g.video_streams.assign(g.video.size(), stream_state{});
    for (stream_state& v : g.video_streams)
        v.number = n++;
    g.script_stream.number = g.has_script ? n++ : 0;
    g.preroll = 3000;
    // The first video stream may replace the default, up to one minute: 5000 is taken as it is,
    // and 90,000 becomes 60,000.
    if (!g.video.empty() && g.video[0].prebuffer_ms > 0)
        g.preroll = uint32_t(std::min(g.video[0].prebuffer_ms, 60000));
    g.profile_set = true;
    return 0;
}

bool winmedia_profile_set() { return g.profile_set; }

int32_t winmedia_get_media_props()
{
    if (!g.profile_set)
        return out_of_state("winmedia_get_media_props");
    g.got_props = true;
    return 0;
}

bool winmedia_got_media_props() { return g.got_props; }
bool winmedia_has_audio_props() { return g.got_props; }
bool winmedia_has_video_props() { return g.got_props && !g.video.empty(); }
bool winmedia_got_script_props() { return g.got_props && g.has_script; }

// Only keeps the name; the file is created when writing begins.
int32_t winmedia_set_filename(const char* path)
{
    if (!g.got_props || !path || !*path)
        return out_of_state("winmedia_set_filename");
    g.path = path;
    g.filename_set = true;
    return 0;
}

bool winmedia_filename_set() { return g.filename_set; }
void winmedia_set_events_ready(int32_t on) { g.events_ready = on != 0; }
bool winmedia_events_ready() { return g.events_ready; }

// The configuring calls return 1 for any failure instead of the status code; the reason is in the
// error text. A second call is refused while an encoder is open.
int16_t winmedia_config_audio(const wm_audio_profile* audio)
{
    if (!g.got_props || !audio || g.audio_encoder)
        return int16_t(out_of_state("winmedia_config_audio") != 0);
    std::string why;
    // Also fills in the format really produced, from which the header, the sound times and the
    // frame size are taken.
    g.audio_encoder = support_audio_encoder_open(audio->codec_tag, audio->sample_rate, audio->channels,
                                                 audio->bit_rate, &g.audio_format, &why);
    if (!g.audio_encoder) {
        fail(wm_status_audio_codec, "The sound encoder could not be opened: " + why);
        return 1;
    }
    g.audio_configured = true;
    return 0;
}

// Opens one encoder per video stream of the profile. The argument is only tested for null; the
// settings come from the stored profile.
int16_t winmedia_config_video(const wm_video_stream* video)
{
    if (!g.got_props || !video || !g.video_encoders.empty() || g.video.empty())
        return int16_t(out_of_state("winmedia_config_video") != 0);
    g.fps = g.video[0].frame_rate / 10000.0;
    for (size_t i = 0; i < g.video.size(); ++i) {
        const wm_video_stream& v = g.video[i];
        support_video_setup setup;
        setup.fourcc = uint32_t(v.fourcc);
        setup.width = v.width;
        setup.height = v.height;
        setup.fps = v.frame_rate / 10000.0;
        setup.bit_rate = v.bit_rate;
        // Turns the spacing in seconds into frames, at least one: 3 s at 29.97 frames a second is
        // 89.91, so 90.
        setup.key_interval = std::max(1, int32_t(std::lround(std::max(v.key_spacing, 1) * setup.fps)));
        std::string why;
        support_video_encoder* e = support_video_encoder_open(setup, &why);
        if (!e) {
            // All or nothing: the encoders already opened are closed as well.
            close_encoders();
            fail(wm_status_video_codec, "The video encoder could not be opened: " + why);
            return 1;
        }
        g.video_encoders.push_back(e);
        // The set-up bytes belong in the stream's header object, so the encoders have to be open
        // before writing begins.
        g.video_extra.push_back(support_video_encoder_extra(e));
    }
    g.video_configured = true;
    return 0;
}

int16_t winmedia_config_script()
{
    if (!g.got_props || !g.has_script)
        return int16_t(out_of_state("winmedia_config_script") != 0);
    g.script_done = true;
    return 0;
}

bool winmedia_script_done() { return g.script_done; }

// From here on drain_queue holds other objects back until the sound has reached their time;
// winmedia_set_audio_done ends that.
int32_t winmedia_audio_start()
{
    if (!g.audio_configured)
        return out_of_state("winmedia_audio_start");
    g.audio_started = true;
    return 0;
}

int32_t winmedia_video_start()
{
    if (!g.video_configured)
        return out_of_state("winmedia_video_start");
    g.video_started = true;
    return 0;
}

// Creates the file, emptying one of the same name, and writes the provisional header. Another call
// while writing is accepted and does nothing.
int32_t winmedia_begin_writing()
{
    if (g.writing)
        return 0;
    if (!g.filename_set || !g.audio_configured || (!g.video.empty() && !g.video_configured))
        return out_of_state("winmedia_begin_writing");
    g.out = std::fopen(g.path.c_str(), "w+b");
    if (!g.out)
        return fail(wm_status_write, "The file could not be created.");
    std::vector<uint8_t> header;
    try {
        g.packet_bytes.assign(packet_size, 0);
    } catch (const std::bad_alloc&) {
        return fail(wm_status_out_of_memory, "Out of memory.");
    }
    // A provisional header keeps the place of the final one, which has the same size, with
    // room for the editor's texts and markers.
    if (int32_t s = header_bytes(0, 0, &header))
        return s;
    // The first call above measured the bare header; this one adds the reserve, so 900 bytes
    // become 4996. The file object kept here makes all the packets.
    if (int32_t s = header_bytes(0, uint32_t(header.size()) + header_reserve, &header, &g.file))
        return s;
    g.header_size = uint32_t(header.size());
    if (!write_all(header, g.out))
        return write_failed();
    g.writing = true;
    return 0;
}

bool winmedia_writing() { return g.writing; }

// The same picture goes to each encoder. It has four bytes per pixel at the first stream's size,
// so 320 by 240 needs at least 307,200 bytes. The frame rate given is only tested; times follow
// the configured one.
int32_t winmedia_write_video_sample(const uint8_t* pixels, int32_t bytes, int32_t frame_rate)
{
    if (!g.writing || g.video_encoders.empty() || g.ended)
        return out_of_state("winmedia_write_video_sample");
    const wm_video_stream& v = g.video[0];
    if (!pixels || frame_rate <= 0 || int64_t(bytes) < int64_t(v.width) * v.height * 4)
        return fail(wm_status_failed, "The picture does not match the video stream.");
    std::vector<support_packet> packets;
    for (size_t i = 0; i < g.video_encoders.size(); ++i)
        if (!support_video_encode(g.video_encoders[i], pixels, v.width * 4, &packets) || queue_video(i, packets))
            return fail(wm_status_failed, "The video encoder failed.");
    g.frames_written += 1;
    return drain_queue(false);
}

// Works like the call above for a picture in three planes. No sizes are passed, so the planes must
// cover the whole picture at the given strides.
int32_t winmedia_write_video_planes(const uint8_t* const planes[3], const int32_t strides[3], int32_t frame_rate)
{
    if (!g.writing || g.video_encoders.empty() || g.ended)
        return out_of_state("winmedia_write_video_planes");
    if (!planes || !strides || frame_rate <= 0)
        return fail(wm_status_failed, "The picture does not match the video stream.");
    std::vector<support_packet> packets;
    for (size_t i = 0; i < g.video_encoders.size(); ++i)
        if (!support_video_encode_planes(g.video_encoders[i], planes, strides, &packets) || queue_video(i, packets))
            return fail(wm_status_failed, "The video encoder failed.");
    g.frames_written += 1;
    return drain_queue(false);
}

// The number of the last picture written, counted from 0; also 0 when none has been written.
int32_t winmedia_get_frame_number(int32_t)
{
    return int32_t(std::max<int64_t>(g.frames_written - 1, 0));
}

int32_t winmedia_write_audio_sample(const int16_t* samples, int32_t bytes)
{
    if (!g.writing || !g.audio_encoder || g.ended)
        return out_of_state("winmedia_write_audio_sample");
    const int32_t frame_bytes = 2 * g.audio_format.channels;
    if (bytes < 0 || (bytes > 0 && !samples))
        return fail(wm_status_failed, "The sound buffer is not usable.");
    // A frame is one sample for each channel, so 4096 bytes of stereo are 1024 frames. Bytes that
    // do not fill a frame are left out.
    const int32_t frames = bytes / frame_bytes;
    std::vector<support_packet> packets;
    if (!support_audio_encode(g.audio_encoder, samples, frames, &packets) || queue_audio(packets))
        return fail(wm_status_failed, "The sound encoder failed.");
    g.audio_frames_in += frames;
    // The sound has reached at least the time of the samples given.
    g.audio_stream.last_time = std::max(g.audio_stream.last_time, ms_of(g.audio_frames_in, g.audio_format.rate));
    return drain_queue(false);
}

// Whole seconds only: 66,150 frames at 44,100 Hz give 1.
int32_t winmedia_get_audio_time(int32_t)
{
    return g.audio_format.rate > 0 ? int32_t(g.audio_frames_in / g.audio_format.rate) : 0;
}

// Once set, the sound no longer holds back the video in the queue. The waiting objects leave with
// the next sample written or at the end.
void winmedia_set_audio_done(int32_t on) { g.audio_done = on != 0; }
bool winmedia_audio_done() { return g.audio_done; }

// Queues one script command; winmedia_config_script must have been called. Three command codes are
// known, and the text needs at least one 16-bit character.
int32_t winmedia_write_event(int32_t code, const char16_t* text, int32_t, int32_t time_ms, int32_t bytes)
{
    if (!g.writing || !g.script_done || g.ended)
        return out_of_state("winmedia_write_event");
    const char16_t* type = code == 7 ? u"URL" : code == 8 ? u"TEXT" : code == 9 ? u"FILENAME" : nullptr;
    if (!type || !text || bytes < 2)
        return fail(wm_status_failed, "The script command is not one the writer knows.");
    // The sample: the type and the command, each UTF-16 little-endian with its NUL.
    std::u16string sample = type;
    sample += u'\0';
    sample += wide_of(text, bytes);
    sample += u'\0';
    // For "URL" with the command "a" the text has 6 characters with both NULs, so 12 bytes.
    std::vector<uint8_t> data(sample.size() * 2);
    for (size_t i = 0; i < sample.size(); ++i)
        put_le16(&data[2 * i], sample[i]);
    if (int32_t s = queue_object(g.script_stream.number, uint32_t(std::max(time_ms, 0)), true, std::move(data)))
        return s;
    return drain_queue(false);
}

int32_t winmedia_end_writing()
{
    if (!g.writing || g.ended)
        return out_of_state("winmedia_end_writing");
    // After a failed write nothing more is added. The encoders and the file are closed in either
    // case.
    const int32_t s = g.failed ? wm_status_write : end_writing();
    close_encoders();
    const bool closed = std::fclose(g.out) == 0;
    g.out = nullptr;
    g.file.reset();
    // An incomplete file is removed, even when only the closing failed. `ended` is set on success
    // alone, and it is what opens the way to the indexer and the editor.
    if (s != 0 || !closed) {
        std::remove(g.path.c_str());
        return s != 0 ? s : write_failed();
    }
    g.ended = true;
    return 0;
}

// Appends one index per video stream behind the packets, in stream order, and can succeed only
// once. It needs the key frame places gathered while writing, so it belongs to the same session.
int32_t winmedia_add_indexer()
{
    if (!g.ended || g.indexed)
        return out_of_state("winmedia_add_indexer");
    // The file object used for writing is gone by now, and index_bytes needs one to lay out the
    // index.
    g.file.reset(CASFMMStream::CreateFileObject(byte_order_little, byte_order_little));
    if (!g.file)
        return fail(wm_status_out_of_memory, "Out of memory.");
    std::FILE* f = std::fopen(g.path.c_str(), "ab");
    if (!f)
        return write_failed();
    int32_t s = 0;
    for (const stream_state& v : g.video_streams) {
        std::vector<uint8_t> bytes;
        if ((s = index_bytes(v, &bytes)) || !write_all(bytes, f)) {
            s = s ? s : write_failed();
            break;
        }
    }
    // A failed close counts too, but does not cover an earlier error.
    if (std::fclose(f) != 0 && s == 0)
        s = write_failed();
    g.file.reset();
    g.indexed = s == 0;
    return s;
}

int32_t winmedia_get_editor()
{
    if (!g.ended || g.editor)
        return out_of_state("winmedia_get_editor");
    g.editor = true;
    return 0;
}

int32_t winmedia_release_editor()
{
    if (!g.editor)
        return out_of_state("winmedia_release_editor");
    // Texts and markers have only been collected in memory; the file changes here. The flag is
    // cleared first, so the editor is closed even when the save fails.
    g.editor = false;
    return save_header();
}

int32_t winmedia_write_metadata(int32_t code, const char16_t* text, int32_t bytes)
{
    if (!g.editor)
        return out_of_state("winmedia_write_metadata");
    if (code < 2 || code > 6 || !text)
        return fail(wm_status_failed, "Not an attribute the editor sets.");
    // Code 2 goes to the first text and code 6 to the fifth. Setting a code again replaces its
    // text.
    g.texts[code - 2] = wide_of(text, bytes);
    return 0;
}

int32_t winmedia_add_marker(const char16_t* name, int64_t time_100ns)
{
    if (!g.editor)
        return out_of_state("winmedia_add_marker");
    if (!name)
        return fail(wm_status_failed, "A marker needs a name.");
    try {
        // The time is kept as given; sorting, preroll and the treatment of negative times follow
        // when the header is saved.
        g.markers.push_back({asf_wide_copy(name), time_100ns});
    } catch (const std::bad_alloc&) {
        return fail(wm_status_out_of_memory, "Out of memory.");
    }
    return 0;
}
