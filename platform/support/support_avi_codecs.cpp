// The codec side of the AVI services: which AVI video FourCCs and wave format tags have an
// encoder here, what each takes, and the scans and questions about them.
#include "platform/support/support_avi.h"
#include "platform/support/support_avi_internal.h"

#include "platform/toolbox/tb_byte_order.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstring>

namespace {

// Packs the first character into the lowest byte: "cvid" becomes 0x64697663. The array reference
// of length 5 admits just four characters and the terminator.
constexpr uint32_t fcc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// Rows are given in the order of avi_video_codec's fields, and the scan reports them in table
// order. A row alone does not make a codec available; each lookup also asks libavcodec for the
// encoder named in it.
const avi_video_codec video_codecs[] = {
    {fcc("cvid"), "cinepak", "Cinepak", false, true, 1, false},
    {fcc("MSVC"), "msvideo1", "Microsoft Video 1", false, true, 4, false},
    {fcc("MJPG"), "mjpeg", "Motion JPEG", false, true, 1, false},
    {fcc("HFYU"), "huffyuv", "Huffyuv", false, false, 2, false},
    {fcc("MP42"), "msmpeg4v2", "MPEG-4 Version 2", true, true, 2, false},
    {fcc("MP43"), "msmpeg4", "MPEG-4 Version 3", true, true, 2, false},
    {fcc("WMV1"), "wmv1", "Windows Media Video 7", true, true, 2, false},
    {fcc("WMV2"), "wmv2", "Windows Media Video 8", true, true, 2, false},
    {fcc("MP4S"), "mpeg4", "ISO MPEG-4 Video V1", true, true, 2, false},
    {fcc("dvsd"), "dvvideo", "DV Video", false, false, 1, true},
};

// Rates in kilobits per second for the codecs that take a data rate.
const int32_t mp3_high[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192};
// For sound below 32000 Hz. The rate lists must stay in ascending order, because the last entry is
// taken as the largest by AVI_acompress_format_ratio and as the default by avi_open_audio_encoder.
const int32_t mp3_low[] = {8, 16, 24, 32, 40, 48, 56, 64};
const int32_t wma_rates[] = {32, 48, 64, 80, 96, 128, 160, 192};

// Keyed by the WAVE format tag. The five rate flags are passed on unchanged into the scan record;
// the three booleans behind them are stereo, 8-bit and 16-bit support, and PCM is the one row that
// takes 8 bits.
const avi_audio_codec audio_codecs[] = {
    {1, "pcm_s16le", "PCM", {0, 1, 0, 0, 0}, true, true, true},
    {2, "adpcm_ms", "Microsoft ADPCM", {1, 0, 0, 0, 0}, true, false, true},
    {6, "pcm_alaw", "CCITT A-Law", {0, 1, 0, 0, 0}, true, false, true},
    {7, "pcm_mulaw", "CCITT u-Law", {0, 1, 0, 0, 0}, true, false, true},
    {17, "adpcm_ima_wav", "IMA ADPCM", {1, 0, 0, 0, 0}, true, false, true},
    {49, "libgsm_ms", "GSM 6.10", {0, 0, 0, 1, 0}, false, false, true},
    {85, "libmp3lame", "MPEG Layer-3", {1, 0, 0, 0, 0}, true, false, true},
    {352, "wmav1", "Windows Media Audio V1", {1, 0, 0, 0, 0}, true, false, true},
    {353, "wmav2", "Windows Media Audio V2", {1, 0, 0, 0, 0}, true, false, true},
};

bool encoder_present(const char* name) { return avcodec_find_encoder_by_name(name) != nullptr; }

// Clearing the whole field and copying at most room - 1 characters keeps it terminated: a 32-byte
// field holds up to 31 characters, and longer text is cut.
void put_text(uint8_t* at, int32_t room, const char* text)
{
    std::memset(at, 0, size_t(room));
    std::strncpy(reinterpret_cast<char*>(at), text, size_t(room - 1));
}

}  // namespace

const avi_video_codec* avi_find_video_codec(uint32_t fourcc)
{
    // The result points into the constant table, so it stays valid for the whole run; a video
    // stream keeps it for restarting its encoder.
    for (const avi_video_codec& c : video_codecs)
        if (c.fourcc == fourcc && encoder_present(c.encoder))
            return &c;
    return nullptr;
}

const avi_audio_codec* avi_find_audio_codec(int32_t tag)
{
    for (const avi_audio_codec& c : audio_codecs)
        if (c.tag == tag && encoder_present(c.encoder))
            return &c;
    return nullptr;
}

const char* avi_audio_encoder_name(const avi_audio_codec& codec, int32_t bits)
{
    // 8-bit PCM is unsigned, as WAVE and AVI store it.
    if (codec.tag == 1 && bits == 8)
        return "pcm_u8";
    return codec.encoder;
}

// Has to name the same tags that avi_audio_codec_rates answers from its lists.
// avi_open_audio_encoder asks for rates when this is true, so a tag added here alone would make
// rates, layout and encoder opening call each other without end.
bool avi_audio_codec_has_rate(const avi_audio_codec& codec) { return codec.tag == 85 || codec.tag >= 352; }

std::vector<int32_t> avi_audio_codec_rates(const avi_audio_codec& codec, int32_t bits, int32_t rate,
                                           int32_t channels)
{
    std::vector<int32_t> rates;
    // An empty list tells the callers that the codec makes nothing from such sound.
    if (rate <= 0 || channels < 1 || channels > 2)
        return rates;
    if (codec.tag == 85) {
        // Sound at 44100 Hz gets the list ending at 192 kilobits, sound at 22050 Hz the one ending
        // at 64.
        const bool high = rate >= 32000;
        for (int32_t k : high ? std::vector<int32_t>(std::begin(mp3_high), std::end(mp3_high))
                              : std::vector<int32_t>(std::begin(mp3_low), std::end(mp3_low)))
            rates.push_back(k * 1000);
        return rates;
    }
    if (codec.tag >= 352) {
        for (int32_t k : wma_rates)
            rates.push_back(k * 1000);
        return rates;
    }
    // Fixed-rate codecs make exactly one rate from a format: ask the encoder's block layout.
    avi_audio_layout layout{};
    // A layout that cannot be had, for instance because the encoder refuses the format, leaves the
    // list empty. PCM at 44100 Hz, stereo, 16 bits, gives 176400 bytes and so 1411200 bits per
    // second.
    if (avi_audio_codec_layout(codec, bits, rate, channels, &layout))
        rates.push_back(int32_t(int64_t(layout.avg_bytes_per_sec) * 8));
    return rates;
}

bool avi_audio_codec_layout(const avi_audio_codec& codec, int32_t bits, int32_t rate, int32_t channels,
                            avi_audio_layout* out)
{
    if (codec.tag == 1 || codec.tag == 6 || codec.tag == 7) {
        // PCM takes one byte a sample for 8 bits and two for any other depth; the A-law and u-law
        // tags 6 and 7 take one byte whatever the input depth.
        const int32_t sample_bytes = codec.tag == 1 ? (bits == 8 ? 1 : 2) : 1;
        out->block_align = sample_bytes * channels;
        out->frame_samples = 1;
        out->avg_bytes_per_sec = uint32_t(rate) * uint32_t(out->block_align);
        return true;
    }
    // The block layout of the other codecs is known only once an encoder is open, so one is opened
    // for the question and freed again below.
    AVCodecContext* context = nullptr;
    if (!avi_open_audio_encoder(codec, bits, rate, channels, 0, &context))
        return false;
    out->block_align = context->block_align;
    out->frame_samples = context->frame_size;
    // Bytes per second follow from blocks per second: 1024-byte blocks of 2036 sample frames at
    // 44100 Hz give 44100 * 1024 / 2036 = 22179. Without a block layout the encoder's bit rate is
    // used.
    out->avg_bytes_per_sec = context->frame_size > 0 && context->block_align > 0
                                 ? uint32_t(int64_t(rate) * context->block_align / context->frame_size)
                                 : uint32_t(context->bit_rate / 8);
    avcodec_free_context(&context);
    return true;
}

void AVI_init() {}

void AVI_exit() { avi_close_all(); }

// The one record is filled anew for each codec, so the call-back has to copy what it wants to
// keep. Without a record or call-back the codecs are still counted.
int32_t AVI_codecs_video_scan(AVI_scan_callback callback, int32_t, uint8_t* record)
{
    int32_t count = 0;
    for (const avi_video_codec& c : video_codecs) {
        if (!encoder_present(c.encoder))
            continue;
        if (record) {
            // Clears what the codec before left, and sets the bytes that no field below writes to
            // 0.
            std::memset(record, 0, avi_video_info_size);
            put_le32(record + 8, c.fourcc);
            // The text fields lie end to end: 24 + 32 = 56, 56 + 256 = 312, 312 + 260 = 572, where
            // the flags begin.
            put_text(record + 24, 32, c.name);
            put_text(record + 56, 256, c.name);
            put_text(record + 312, 260, c.encoder);
            // Every codec takes 16-, 24- and 32-bit pictures: the library converts them.
            put_le32(record + 572, 1);
            put_le32(record + 576, 1);
            put_le32(record + 580, 1);
            put_le32(record + 584, c.data_rate ? 1 : 0);
            put_le32(record + 588, c.quality ? 1 : 0);
            put_le32(record + 596, c.dv ? 1 : 0);
        }
        ++count;
        if (callback)
            callback();
    }
    return count;
}

// Works like the video scan, with one shared record. The name fills bytes 4 to 51 and the five
// flags bytes 52 to 71, which makes up the 72 bytes of avi_audio_info_size.
int32_t AVI_codecs_audio_scan(int32_t, AVI_scan_callback callback, uint8_t* record)
{
    int32_t count = 0;
    for (const avi_audio_codec& c : audio_codecs) {
        if (!encoder_present(c.encoder))
            continue;
        if (record) {
            std::memset(record, 0, avi_audio_info_size);
            put_le32(record, uint32_t(c.tag));
            put_text(record + 4, 48, c.name);
            for (int i = 0; i < 5; ++i)
                put_le32(record + 52 + 4 * i, c.rate_flags[i]);
        }
        ++count;
        if (callback)
            callback();
    }
    return count;
}

int32_t AVI_codecs_video_preflight(int32_t* result)
{
    if (result)
        *result = 1;
    return 1;
}

int32_t AVI_acompress_supports_stereo(int32_t tag)
{
    const avi_audio_codec* c = avi_find_audio_codec(tag);
    return c && c->stereo ? 1 : 0;
}

int32_t AVI_acompress_supports_depth(int32_t tag, int32_t bits)
{
    const avi_audio_codec* c = avi_find_audio_codec(tag);
    if (!c)
        return 0;
    // Depths other than 8 and 16 are refused for each codec, as is an unknown tag.
    if (bits == 8)
        return c->depth8 ? 1 : 0;
    if (bits == 16)
        return c->depth16 ? 1 : 0;
    return 0;
}

int32_t AVI_acompress_enum_datarate(int32_t tag, int32_t bits, int32_t rate, int32_t channels,
                                    AVI_rate_callback callback, int32_t* slot)
{
    const avi_audio_codec* c = avi_find_audio_codec(tag);
    if (!c)
        return 0;
    const std::vector<int32_t> rates = avi_audio_codec_rates(*c, bits, rate, channels);
    // The slot is overwritten before each call, so the call-back has to read it at once.
    for (int32_t r : rates) {
        if (slot)
            *slot = r;
        if (callback)
            callback();
    }
    return int32_t(rates.size());
}

float AVI_acompress_format_ratio(int32_t tag, int32_t bits, int32_t rate, int32_t channels)
{
    const avi_audio_codec* c = avi_find_audio_codec(tag);
    if (!c || rate <= 0 || channels <= 0 || bits <= 0)
        return 0.0f;
    const std::vector<int32_t> rates = avi_audio_codec_rates(*c, bits, rate, channels);
    // An empty list has no last element to read, and a rate of 0 would be divided by below. For
    // MPEG Layer-3 from 44100 Hz, stereo, 16 bits, the ratio is 1411200 / 192000 = 7.35.
    if (rates.empty() || rates.back() <= 0)
        return 0.0f;
    // Codecs with a choice of rates run at the largest unless told otherwise.
    return float(double(rate) * channels * bits / rates.back());
}

int32_t AVI_vcompress_support_this_codec(uint32_t fourcc) { return avi_find_video_codec(fourcc) ? 1 : 0; }

int32_t AVI_vcompress_codec_check_dimensions(uint32_t fourcc, int32_t width, int32_t height, int32_t)
{
    const avi_video_codec* c = avi_find_video_codec(fourcc);
    if (!c)
        return 0;
    // The range is tested before the codec's own demands, so a side of 5000 gives 2 even for a
    // codec with fixed sizes.
    if (width < 1 || height < 1 || width > 4096 || height > 4096)
        return 2;
    if (c->dv)
        return width == 720 && (height == 480 || height == 576) ? 0 : 3;
    // A width of 322 for "MSVC", which needs multiples of 4, leaves 2 and so gives 1; 320 by 240
    // passes.
    if (width % c->multiple != 0 || height % c->multiple != 0)
        return 1;
    return 0;
}

int32_t AVI_vcompress_codec_check_bit_depth(uint32_t fourcc, int32_t depth)
{
    if (!avi_find_video_codec(fourcc))
        return 0;
    return depth == 16 || depth == 24 || depth == 32 ? 1 : 0;
}

int32_t AVI_vcompress_options(uint32_t, void*, const uint8_t*, int32_t, int32_t* new_size)
{
    if (new_size)
        *new_size = 0;
    return 0;
}

int32_t AVI_vcompress_options2(uint8_t*) { return 0; }
