/*
 * Carries one transcode through a single shared state: transcode measures the movies and loads the
 * sound into it, q2aCalcPacketSize derives the packet size, payload size and preroll from the byte
 * totals, and only then can a header be built. The header is built twice by the same code, first
 * with an estimated packet count to hold the place, later over it with what the packetizer and the
 * file position report. In between come the packets and the indexes, so the order of steps in
 * transcode is fixed. Helpers return zero for success, and q2atranscode turns a failure in any
 * step into the removal of the output.
 */
#include "output/asf_real/qt2asf.h"

#include "output/asf_real/asf_clock_object.h"
#include "output/asf_real/asf_codec_object.h"
#include "output/asf_real/asf_content_description_object.h"
#include "output/asf_real/asf_extended_stream_properties_object.h"
#include "output/asf_real/asf_index_object.h"
#include "output/asf_real/asf_mmstream.h"
#include "output/asf_real/asf_mutual_exclusion_object.h"
#include "output/asf_real/asf_properties_object.h"
#include "output/asf_real/asf_qtconvert.h"
#include "output/asf_real/asf_script_command_object.h"
#include "output/asf_real/asf_stream_properties_object.h"
#include "output/asf_real/asf_type_data.h"
#include "output/asf_real/asf_wide_text.h"
#include "output/asf_real/q2a_audio_formats.h"
#include "output/asf_real/q2a_packetize.h"
#include "output/asf_real/q2a_state.h"

#include "base/error_hook.h"
#include "base/text_res.h"
#include "base/trace.h"
#include "platform/toolbox/tb_byte_order.h"
#include "platform/toolbox/tb_types.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

namespace {

// q2atranscode puts in a fresh state before the work and another after it, so stream numbers, byte
// counts and the loaded sound do not pass from one job to the next. The packetizer reaches the
// same object through q2a_current_state.
q2a_state g_state;

constexpr uint8_t byte_order_little = 2;
// 0x161, the registered WAVE format tag of Windows Media Audio. It chooses the type data, the
// error correction data and the payload rule below.
constexpr uint16_t tag_wma = 353;

// Meant for files that are only read, since the result of fclose is dropped. The output file is
// closed by hand in q2atranscode, where a late write error must still count.
struct file_closer {
    void operator()(std::FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// The file object is given back with Release and must not be deleted; the null check covers a
// failed CreateFileObject.
struct mmstream_releaser {
    void operator()(CASFMMStream* f) const
    {
        if (f)
            f->Release();
    }
};
using mmstream_ptr = std::unique_ptr<CASFMMStream, mmstream_releaser>;

// The length in seconds of the longest stream, which later sizes the indexes and divides the bit
// rates. A movie of 6000 units at scale 600 gives 10 s and a sound of 485,100 samples at 44,100
// gives 11 s, so the result is 11. A scale of zero counts as no length.
double calc_stream_duration(const q2a_job& job)
{
    double duration = 0.0;
    for (int16_t i = 0; i < job.video_count; ++i) {
        const int32_t scale = asf_qtconv_movie_time_scale(job.movies[size_t(i)]);
        const double d = scale > 0 ? double(asf_qtconv_movie_duration(job.movies[size_t(i)])) / scale : 0.0;
        if (d > duration)
            duration = d;
    }
    // Asked from the support library and not from the state, because this runs before read_sound
    // has filled the state in.
    const uint32_t scale = AVI_acompress_get_wav_scale(0);
    const uint32_t length = AVI_acompress_get_wav_duration(0);
    if (scale && length && double(length) / scale > duration)
        duration = double(length) / scale;
    return duration;
}

// Finds the table row of the sound's format, for its identifier and encoder parameters.
void match_audio_format(q2a_audio_stream& a)
{
    // Cleared first, so a format without a table row leaves zeros. q2aCalcPacketSize takes a zero
    // in the fourth extra as having no payload size to go by.
    a.format_identifier = 0;
    for (uint32_t& e : a.extras)
        e = 0;
    const q2a_audio_format* row =
        q2aFindAudioFormat(a.wave.format_tag, a.wave.channels, a.wave.samples_per_sec, a.wave.avg_bytes_per_sec);
    if (!row)
        return;
    a.format_identifier = row->identifier;
    // The order matters to the readers: audio_type_data writes the first three, and
    // q2aCalcPacketSize reads the fourth.
    a.extras[0] = row->samples_per_block;
    a.extras[1] = row->encode_options;
    a.extras[2] = row->super_block_align;
    a.extras[3] = row->audio_payload_bytes;
}

// Loads the whole data part of the sound file and fills in what the payload arithmetic needs. A
// block size or byte rate of zero is refused, since sound is cut by the one and timed by the
// other.
int16_t read_sound(const q2a_job& job, q2a_audio_stream& a)
{
    const uint32_t total = AVI_acompress_get_wav_data_total(0);
    if (!AVI_acompress_get_wav_formatex(0, &a.wave) || a.wave.block_align == 0 || a.wave.avg_bytes_per_sec == 0)
        return -1;
    try {
        a.sound.assign(total, 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    file_ptr f(std::fopen(job.sound_path.c_str(), "rb"));
    // A file shorter than the announced data fails here, so the sound in memory has the full
    // length that the packet arithmetic counts on.
    if (!f || std::fseek(f.get(), long(AVI_acompress_get_wav_data_offset(0)), SEEK_SET) != 0 ||
        std::fread(a.sound.data(), 1, total, f.get()) != total)
        return -1;
    a.media_object_number = 1;
    a.next_payload_time = 0.0;
    a.bit_rate = uint32_t(a.wave.avg_bytes_per_sec * 8.0);
    a.block_align = a.wave.block_align;
    a.read_offset = 0;
    // Must follow the wave query above, since the row is looked up by tag, channels, sample rate
    // and byte rate.
    match_audio_format(a);
    return 0;
}

// Fills the sound record and one record per movie. These byte totals are the input of
// q2aCalcPacketSize, so it has to run first.
int16_t get_stream_info(const q2a_job& job)
{
    q2a_state& s = g_state;
    if (s.audio_count > 0 && read_sound(job, s.audio))
        return -1;
    s.video.assign(size_t(job.video_count), q2a_video_stream{});
    for (int16_t i = 0; i < job.video_count; ++i) {
        q2a_video_stream& v = s.video[size_t(i)];
        qt_track track = qt_movie_ind_track(job.movies[size_t(i)], job.tracks[size_t(i)]);
        v.media = track ? qt_track_media(track) : nullptr;
        if (!v.media)
            return -1;
        // The sound holds number 1 and the videos follow it, so with sound the third movie (i = 2)
        // becomes stream 4.
        v.stream_number = uint16_t(s.audio_count + 1 + i);
        v.sample_number = 1;
        v.time_scale = qt_media_time_scale(v.media);
        v.sample_count = qt_media_sample_count(v.media);
        uint64_t size = 0;
        // Samples are counted from 1, and a negative size adds nothing. The sum is kept in 64 bits
        // so that a total too large for the 32-bit data_size is noticed and refused instead of
        // wrapping.
        for (int32_t k = 1; k <= v.sample_count; ++k)
            size += uint32_t(std::max(0, qt_media_sample_size(v.media, k)));
        if (size > UINT32_MAX)
            return -1;
        v.data_size = uint32_t(size);
    }
    return 0;
}

// The mode is found from the block size alone; a size not listed gives 0, which is still written
// into the type data.
uint16_t sipro_mode(uint16_t block_align)
{
    switch (block_align) {
    case 19: return 3;
    case 20: return 4;
    case 29: return 2;
    case 37: return 1;
    default: return 0;
    }
}

// The wave format and the extra bytes that tell a decoder how the sound was encoded.
std::vector<uint8_t> audio_type_data(const q2a_audio_stream& a)
{
    std::vector<uint8_t> extra;
    // Both helpers write the low byte first, so 0x564F582E is stored as 2E 58 4F 56. The comma
    // operator runs its parts from left to right, which keeps the fields in the written order.
    auto put16 = [&extra](uint32_t v) { extra.push_back(uint8_t(v)), extra.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(v), put16(v >> 16); };
    switch (a.wave.format_tag) {
    case 116:
    case 117:
        put32(0x564F582E), put32(8), put16(0), put16(0), put32(a.format_identifier);
        break;
    case 304:
        put16(sipro_mode(a.wave.block_align)), put16(0);
        break;
    case tag_wma:
        // The encoder's own set-up bytes; the table's parameters describe another encoder.
        if (!a.wave.extra.empty())
            extra = a.wave.extra;
        else
            put32(a.extras[0]), put16(a.extras[1]), put32(a.extras[2]);
        break;
    default:
        break;
    }
    const AVI_wave_format& w = a.wave;
    return asf_wave_type_data({uint16_t(w.format_tag), uint16_t(w.channels), uint32_t(w.samples_per_sec),
                               uint32_t(w.avg_bytes_per_sec), uint16_t(w.block_align), uint16_t(w.bits_per_sample)},
                              extra);
}

asf_result add_audio_stream(CASFMMStream* file, const q2a_audio_stream& a)
{
    CASFStreamPropertiesObject sp;
    sp.SetStreamType(asf_id::audio_media);
    sp.SetErrorCorrectionType(asf_id::audio_spread);
    sp.SetTimeOffset(0);
    // The flags word carries the stream number in its low seven bits, and the bits above it stay
    // zero.
    sp.SetFlags(a.stream_number);
    sp.SetReserved(0);
    const std::vector<uint8_t> type_data = audio_type_data(a);
    sp.SetTypeSpecificData(type_data.data(), uint32_t(type_data.size()));
    const bool wma = a.wave.format_tag == tag_wma;
    // The data is a span byte, three 16-bit lengths (packet, chunk, silence) and then the silence
    // bytes themselves. That is 7 fixed bytes plus one for Windows Media Audio or one block for
    // the others: a block of 24 bytes gives 31. The size here and the silence length set below
    // must agree.
    std::vector<uint8_t> spread(wma ? 8 : size_t(a.block_align) + 7, 0);
    spread[0] = 1;
    put_le16(&spread[1], a.audio_payload_bytes);
    put_le16(&spread[3], a.audio_payload_bytes);
    put_le16(&spread[5], wma ? 1 : a.block_align);
    sp.SetErrorCorrectionData(spread.data(), uint32_t(spread.size()));
    return file->AddObject(sp);
}

// Also hands back the codec code through the pointer, which build_header collects for the codec
// list.
asf_result add_video_stream(CASFMMStream* file, qt_movie movie, int32_t track, uint32_t* codec, uint16_t number)
{
    trace_printf("note: -- VIDEO TRACK --\r");
    int16_t width = 0, height = 0;
    asf_qtconv_movie_dimensions(movie, &width, &height);
    trace_printf("note: dimensions are %dx%d.\r", width, height);
    *codec = asf_qtconv_video_codec(movie, track);
    // The bitmap header carries the codec's set-up bytes after its 40 fixed bytes.
    const std::vector<uint8_t> d = asf_video_type_data(uint32_t(width), uint32_t(height), *codec,
                                                       asf_qtconv_video_codec_extra(movie, track));
    CASFStreamPropertiesObject sp;
    sp.SetStreamType(asf_id::video_media);
    sp.SetErrorCorrectionType(asf_id::no_error_correction);
    sp.SetTimeOffset(0);
    sp.SetFlags(number);
    sp.SetReserved(0);
    sp.SetTypeSpecificData(d.data(), uint32_t(d.size()));
    return file->AddObject(sp);
}

// Serves only for display. An unlisted tag gives an empty name, and its codec entry is still added
// with the tag as information.
const char* audio_codec_name(uint16_t tag)
{
    switch (tag) {
    case 117: return "VoxWare MetaSound";
    case 116: return "VoxWare MetaVoice";
    case 304: return "Sipro ACELP.net";
    case tag_wma: return "Windows Media Audio";
    default: return "";
    }
}

asf_result add_codec_list(CASFMMStream* file, const std::vector<uint32_t>& codecs)
{
    CASFCodecObject list;
    list.SetReserved(asf_id::reserved_codec_list);
    if (g_state.audio_count > 0) {
        const AVI_wave_format& w = g_state.audio.wave;
        char channels[128];
        text_res_get_into(channels, w.channels == 2 ? 27062 : 27063, sizeof channels);
        char description[256];
        // 8000 bytes a second at 44,100 Hz begins "64kbps, 44.1kHz"; the channel text comes from
        // the resources.
        std::snprintf(description, sizeof description, "%gkbps, %gkHz %s", w.avg_bytes_per_sec * 8 * 0.001,
                      w.samples_per_sec * 0.001, channels);
        CASFCodecEntry e;
        e.SetType(2);
        e.SetName(asf_utf8_to_utf16(audio_codec_name(w.format_tag)).c_str());
        e.SetDescription(asf_utf8_to_utf16(description).c_str());
        uint8_t info[2];
        put_le16(info, w.format_tag);
        e.SetInformation(info, 2);
        list.AddEntry(e);
    }
    for (uint32_t codec : codecs) {
        // The codes are compared in byte-swapped form, as asf_qtconv_video_codec delivers them. An
        // unswapped constant would never match and would leave the name empty.
        const char* name = codec == byte_swapped32(tb_fourcc("MP42"))   ? "Microsoft MPEG-4v2"
                           : codec == byte_swapped32(tb_fourcc("MP43")) ? "Microsoft MPEG-4v3"
                                                                        : "";
        CASFCodecEntry e;
        e.SetType(1);
        e.SetName(asf_utf8_to_utf16(name).c_str());
        uint8_t info[4];
        put_le32(info, codec);
        e.SetInformation(info, 4);
        list.AddEntry(e);
    }
    return file->AddObject(list);
}

// One "URL" command per link: the address (at most 255 characters), and "&&" and the target
// frame when both together keep within 253.
void add_script_commands(CASFMMStream* file, const q2a_job& job)
{
    if (job.url_events.empty())
        return;
    CASFScriptCommandObject commands;
    commands.SetReserved(asf_id::reserved_script);
    // Command numbers are 16 bits wide, so links past the 65,535th are left out.
    const size_t count = std::min<size_t>(job.url_events.size(), 0xFFFF);
    if (commands.SetCommandCount(uint16_t(count)))
        return;
    size_t set = 0;
    for (size_t k = 0; k < count; ++k) {
        const q2a_url_event& e = job.url_events[k];
        std::u16string text = asf_utf8_to_utf16(e.address).substr(0, 255);
        const std::u16string target = asf_utf8_to_utf16(e.target);
        // The two ampersands take the text to 255 at most: an address of 200 with a target of 53
        // is joined, while with a target of 54 the address goes alone.
        if (!target.empty() && text.size() + target.size() <= 253)
            text += u"&&" + target;
        // A zero result means the command was stored. The time is moved by the preroll to match
        // the presentation times, so q2aCalcPacketSize must have set it. Links are optional: a
        // failed one is passed over, and with none stored the object is not added.
        if (!commands.SetCommand(uint16_t(k), uint32_t(e.time_ms + g_state.preroll), u"URL", text.c_str()))
            ++set;
    }
    if (set > 0)
        file->AddObject(commands);
}

// Added even when all texts are empty. The texts come from the job, which does not change between
// the two headers, so the object takes the same room both times.
asf_result add_content_description(CASFMMStream* file, const q2a_job& job)
{
    CASFContentDescriptionObject cd;
    cd.SetTitle(asf_utf8_to_utf16(job.title).c_str());
    cd.SetAuthor(asf_utf8_to_utf16(job.author).c_str());
    cd.SetCopyright(asf_utf8_to_utf16(job.copyright).c_str());
    cd.SetDescription(asf_utf8_to_utf16(job.description).c_str());
    cd.SetRating(asf_utf8_to_utf16(job.rating).c_str());
    return file->AddObject(cd);
}

// The byte count is 64 bits wide so that the multiplication by 8 does not overflow. 1,000,000
// bytes over 10 s give 800,000, and a duration of zero gives 0 instead of a division by zero.
uint32_t bits_per_second(uint64_t bytes, double duration) { return duration > 0 ? uint32_t(bytes * 8 / duration) : 0; }

// Declares the video streams as alternatives of different bit rate, from which a player takes one,
// and gives each stream's measured average. The sound is charged 16 extra bytes per packet. In the
// first header the byte counts are still zero. Failing to add either object does not stop the job.
void add_multiple_video(CASFMMStream* file, double duration, uint32_t packet_count)
{
    trace_printf("note: -- SECONDARY VIDEO TRACK --\r");
    std::vector<uint16_t> numbers;
    for (const q2a_video_stream& v : g_state.video)
        numbers.push_back(v.stream_number);
    CASFMutualExclusionObject mutex;
    mutex.SetExclusionType(asf_id::mutex_bitrate);
    mutex.SetStreamNumbers(uint16_t(numbers.size()), numbers.data());
    CASFExtendedStreamPropertiesObject rates;
    if (g_state.audio_count > 0)
        rates.SetAverageBitrate(g_state.audio.stream_number,
                                bits_per_second(uint64_t(g_state.audio.bytes_written) + uint64_t(packet_count) * 16, duration));
    for (const q2a_video_stream& v : g_state.video)
        rates.SetAverageBitrate(v.stream_number, bits_per_second(v.bytes_written, duration));
    file->AddObject(mutex);
    file->AddObject(rates);
}

// Times are kept in milliseconds and written in units of 100 ns, hence the factor 10,000: a send
// end of 10,000 ms with a preroll of 3000 gives a play duration of 130,000,000. File size and
// packet count are zero here and are filled in at the end of build_header.
asf_result add_file_properties(CASFMMStream* file, uint32_t packet_size, uint32_t packet_count, double duration)
{
    const q2a_state& s = g_state;
    CASFPropertiesObject props;
    // Bit 1 marks the file as seekable.
    props.SetFlags(2);
    props.SetCreationDate(0);
    props.SetFileID(asf_guid{});
    props.SetFileSize(0);
    props.SetDataPacketsCount(0);
    props.SetPlayDuration(uint64_t(int64_t(s.send_end_time) + s.preroll) * 10000);
    props.SetSendDuration(uint64_t(uint32_t(s.send_end_time)) * 10000);
    props.SetPreroll(uint64_t(s.preroll));
    props.SetMinDataPacketSize(packet_size);
    props.SetMaxDataPacketSize(packet_size);
    uint32_t max_bitrate = 0;
    for (const q2a_video_stream& v : s.video)
        max_bitrate += bits_per_second(v.bytes_written, duration);
    if (s.audio_count > 0)
        max_bitrate += bits_per_second(s.audio.bytes_written, duration);
    // 128 bits are 16 bytes of packet cost: 1000 packets over 10 s add 12,800 bit/s.
    max_bitrate += duration > 0 ? uint32_t(packet_count * 128.0 / duration) : 0;
    props.SetMaxBitrate(max_bitrate);
    return file->AddObject(props);
}

// Lays the whole header out in memory and writes it at the current file position, so the caller
// has to stand at the start of the file. A length other than the one announced counts as a
// failure.
int16_t write_header(std::FILE* out, CASFMMStream* file)
{
    std::vector<uint8_t> block;
    try {
        block.assign(file->GetHeaderSize(), 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    uint32_t written = 0;
    if (file->WriteHeader(block.data(), uint32_t(block.size()), &written) || written != block.size())
        return -1;
    return std::fwrite(block.data(), 1, block.size(), out) == block.size() ? 0 : -1;
}

// Runs once before the packets and once after them. The objects added must be the same both times,
// since the second header is written over the first.
int16_t build_header(CASFMMStream* file, const q2a_job& job, std::FILE* out, uint32_t packet_size, uint32_t packet_count,
                     double duration, uint64_t file_size)
{
    std::vector<uint32_t> codecs;
    if (add_file_properties(file, packet_size, packet_count, duration))
        return -1;
    CASFClockObject clock;
    clock.SetClockType(asf_id::clock_type_1);
    if (file->AddObject(clock))
        return -1;
    if (g_state.audio_count > 0 && add_audio_stream(file, g_state.audio))
        return -1;
    for (size_t i = 0; i < g_state.video.size(); ++i) {
        uint32_t codec = 0;
        // A movie without a track adds no stream object but still leaves a codec of 0 in the list,
        // which becomes a codec entry with an empty name.
        if (job.tracks[i] >= 0 && add_video_stream(file, job.movies[i], job.tracks[i], &codec, g_state.video[i].stream_number))
            return -1;
        codecs.push_back(codec);
    }
    if (add_codec_list(file, codecs))
        return -1;
    add_script_commands(file, job);
    if (add_content_description(file, job))
        return -1;
    if (g_state.video.size() > 1)
        add_multiple_video(file, duration, packet_count);
    // The data section's size is counted in 32 bits.
    const uint64_t data_size = 50 + uint64_t(packet_count) * packet_size;
    // The 50 is the data object's own header: 16 bytes of ID, 8 of size, 16 of file ID, 8 of
    // packet count and 2 reserved. 1000 packets of 1200 bytes make 1,200,050.
    if (data_size > UINT32_MAX)
        return -1;
    CASFDataObject& data = file->data_object();
    data.SetTotalDataPackets(packet_count);
    data.SetSize(data_size);
    data.SetFileID(asf_guid{});
    data.SetReserved1(1);
    data.SetReserved2(1);
    file->properties_object()->SetFileSize(file_size);
    file->properties_object()->SetDataPacketsCount(packet_count);
    return write_header(out, file);
}

// The index of one video stream: a gap takes the entry before it, and the entries before
// the first key frame take the first one.
int16_t write_index(CASFMMStream* file, std::FILE* out, q2a_video_stream& v)
{
    std::vector<q2a_index_entry>& e = v.index;
    CASFIndexObject index;
    // In units of 100 ns, so one entry per second.
    index.SetIndexEntryTimeInterval(10000000);
    if (index.SetIndexEntriesCount(uint32_t(e.size())))
        return -1;
    if (!e.empty()) {
        // A packet count of zero marks a second without a key frame. Entries of none, none, packet
        // 7, none become 7, 7, 7, 7. The fill below must run upwards, because it copies an entry
        // that has itself been filled already. Without any key frame all entries stay zero.
        for (const q2a_index_entry& x : e)
            if (x.packet_count != 0) {
                e[0] = x;
                break;
            }
        for (size_t i = 0; i < e.size(); ++i) {
            if (i > 0 && e[i].packet_count == 0)
                e[i] = e[i - 1];
            index.SetIndexEntry(uint32_t(i), e[i].packet_number, e[i].packet_count);
        }
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.assign(index.GetSize(), 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (file->PersistObject(index, bytes.data(), uint32_t(bytes.size()), nullptr))
        return -1;
    return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() ? 0 : -1;
}

// The sequence of the whole job. Stream data comes before the packet size, the packet size before
// the index length (it sets the preroll), and the packets before the indexes, whose entries the
// packetizer marks.
int16_t transcode(const q2a_job& job, std::FILE* out)
{
    q2a_state& s = g_state;
    const double duration = calc_stream_duration(job);
    if (int16_t e = get_stream_info(job))
        return e;
    uint32_t packet_size = 0, packet_count = 0;
    q2aCalcPacketSize(&packet_size, &packet_count);
    // One entry per started second, one more for the end, and the seconds of preroll: 12.4 s with
    // a preroll of 3000 ms gives 13 + 1 + 3 = 17.
    const uint64_t entries = uint64_t(std::ceil(duration)) + 1 + uint64_t(s.preroll / 1000);
    for (q2a_video_stream& v : s.video) {
        try {
            v.index.assign(size_t(entries), q2a_index_entry{});
        } catch (const std::bad_alloc&) {
            return -1;
        }
    }
    {
        // This file object serves the first header and the packets. build_header adds a complete
        // set of objects on each call, so the second header starts from a new file object.
        mmstream_ptr file(CASFMMStream::CreateFileObject(byte_order_little, byte_order_little));
        if (!file)
            return -1;
        if (build_header(file.get(), job, out, packet_size, packet_count, duration, 0))
            return -1;
        // The estimate was needed only for the first header; from here the packetizer counts.
        packet_count = 0;
        if (q2aPacketize(file.get(), out, &packet_count, packet_size, duration))
            return -1;
    }
    mmstream_ptr file(CASFMMStream::CreateFileObject(byte_order_little, byte_order_little));
    if (!file)
        return -1;
    for (q2a_video_stream& v : s.video)
        if (write_index(file.get(), out, v))
            return -1;
    // Taken after the indexes, so that the size in the header covers them. The rewind puts the
    // final header on top of the first one, which therefore must have exactly the same length or
    // the first packet is damaged.
    const long file_size = std::ftell(out);
    if (file_size < 0 || std::fseek(out, 0, SEEK_SET) != 0)
        return -1;
    return build_header(file.get(), job, out, packet_size, packet_count, duration, uint64_t(file_size));
}

}  // namespace

q2a_state& q2a_current_state() { return g_state; }

// Expects the streams to be read already, and leaves the preroll, payload size and payload
// duration in the state. Example: 100,000 bytes of sound in blocks of 100 and 900,000 of video.
// The overhead is 88, so packets of 1200 have room for 1112 bytes and 900 are needed; the sound's
// share of 111 is cut to one block of 100. That makes 1000 sound payloads, hence 1000 packets of
// 1,000,000 / 1000 + 88 = 1088 bytes, and the count returned is 1001.
void q2aCalcPacketSize(uint32_t* packet_size, uint32_t* packet_count)
{
    q2a_state& s = g_state;
    q2a_audio_stream& a = s.audio;
    const uint64_t nv = s.video.size();
    const uint64_t na = uint64_t(s.audio_count);
    // At least 1, because it divides below.
    const uint64_t b = a.block_align ? a.block_align : 1;
    uint64_t total = a.sound.size() * na;
    for (const q2a_video_stream& v : s.video)
        total += v.data_size;
    const uint64_t sound = a.sound.size();
    uint64_t p = 1200;
    // Room for two payloads of each video stream, one of the sound, and 16 bytes for the packet:
    // 24 * 3 + 16 = 88 for one video with sound, 40 for sound alone.
    const uint64_t overhead = 24 * (2 * nv + na) + 16;
    uint64_t payload = 0;
    if (nv == 0) {
        s.preroll = 1000;
        // With sound alone a packet holds as many whole blocks as fit: blocks of 100 give 11 in
        // the 1160 bytes free, so a packet of 1140. A block too large for the packet makes the
        // packet grow, so 2000 gives 2040.
        payload = std::max(b, (p > overhead ? (p - overhead) / b : 0) * b);
        p = payload + overhead;
    } else {
        s.preroll = 3000;
        const uint64_t k = (total + (p - overhead) - 1) / (p - overhead);
        payload = std::max(b, (k ? sound / k : 0) / b * b);
    }
    // Windows Media Audio goes in the payload size its table row gives, when that row
    // describes this very encoder (same block size); otherwise in whole blocks.
    if (a.wave.format_tag == tag_wma && a.extras[3] != 0) {
        // A non-zero fourth extra only says that a row matched the rates; the row is fetched again
        // to compare its block size.
        const q2a_audio_format* row = q2aFindAudioFormat(a.wave.format_tag, a.wave.channels, a.wave.samples_per_sec,
                                                         a.wave.avg_bytes_per_sec);
        if (row && row->block_align == a.block_align)
            payload = a.extras[3];
        else if (nv == 0)
            payload = std::max<uint64_t>(b, payload);
    }
    // Counted anew, since sound alone has changed the packet size above.
    uint64_t k = p > overhead ? (total + (p - overhead) - 1) / (p - overhead) : 0;
    const uint64_t by_sound = payload ? sound / payload : 0;
    // With less sound than one payload the rule would shrink packets to their bare overhead.
    if (k != by_sound && by_sound > 0) {
        // One packet per sound payload, with all bytes spread evenly over them.
        k = by_sound;
        p = total / k + overhead;
    }
    a.audio_payload_bytes = uint32_t(payload);
    // In milliseconds: 1100 bytes at 64,000 bit/s last 137.5.
    a.payload_duration = a.bit_rate ? double(float(payload) / (float(a.bit_rate) * 0.125f)) * 1000.0 : 0.0;
    *packet_size = uint32_t(std::min<uint64_t>(p, UINT32_MAX));
    *packet_count = uint32_t(std::min<uint64_t>(k + 1, UINT32_MAX));
}

int16_t q2atranscode(const q2a_job& job)
{
    // The only failure that is reported here, and so the only one with its own code; the others
    // return -1 and leave the message to the caller.
    if (job.sound_count < 1) {
        error_report(-1, 1902);
        return -999;
    }
    g_state = q2a_state{};
    g_state.audio_count = job.sound_count > 0 ? 1 : 0;
    g_state.video_count = job.video_count;
    // The movie and track lists are indexed up to video_count without further tests, so the count
    // has to fit both before anything is opened.
    if (job.video_count < 0 || size_t(job.video_count) > job.movies.size() || size_t(job.video_count) > job.tracks.size())
        return -1;
    std::FILE* out = std::fopen(job.out_path.c_str(), "wb");
    if (!out)
        return -1;
    int16_t result = transcode(job, out);
    // Buffered bytes may first reach the disk in fclose, so its failure fails the job, without
    // replacing an earlier error.
    if (std::fclose(out) != 0 && result == 0)
        result = -1;
    if (result != 0)
        std::remove(job.out_path.c_str());
    // Gives back the memory of the sound and the indexes as well.
    g_state = q2a_state{};
    return result;
}
