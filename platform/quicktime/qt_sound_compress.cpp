// Sound compression by format code on libavcodec encoders.
#include "platform/quicktime/qt_compress.h"

#include "platform/quicktime/qt_internal.h"
#include "platform/toolbox/tb_byte_order.h"

#include <cstring>

namespace {

// Encodes interleaved 16-bit samples through libavcodec encoders chosen by format code, and writes
// the sound description and settings atoms that go with the result. A static table pairs each code
// with encoder names, and a second table built from it records which of those encoders this
// libavcodec has. Opening a compressor consults both and fixes the packet geometry in `info`;
// conversion, the description and the ratio are all worked out from that geometry. Conversion cuts
// the input into whole packets and passes them block by block through one reused frame and packet.
struct sound_codec_source {
    qt_sound_codec_entry entry;
    const char* encoder;  // for 8-bit samples the second one
    const char* encoder8;
};

// The MACE, QDesign and PureVoice formats have no encoder here: listed, not installed.
const sound_codec_source sound_sources[] = {
    {{tb_fourcc("ima4"), "IMA 4:1", false, true}, "adpcm_ima_qt", nullptr},
    {{tb_fourcc("ulaw"), "\xb5Law 2:1", false, true}, "pcm_mulaw", nullptr},
    {{tb_fourcc("alaw"), "ALaw 2:1", false, true}, "pcm_alaw", nullptr},
    {{tb_fourcc("raw "), "8-bit Offset Binary", false, false}, nullptr, "pcm_u8"},
    {{tb_fourcc("twos"), "16-bit Big Endian", false, false}, "pcm_s16be", "pcm_s8"},
    {{tb_fourcc("sowt"), "16-bit Little Endian", false, false}, "pcm_s16le", nullptr},
    {{tb_fourcc("MAC3"), "MACE 3:1", false, true}, nullptr, nullptr},
    {{tb_fourcc("MAC6"), "MACE 6:1", false, true}, nullptr, nullptr},
    {{tb_fourcc("QDMC"), "QDesign Music", false, true}, nullptr, nullptr},
    {{tb_fourcc("QDM2"), "QDesign Music 2", false, true}, nullptr, nullptr},
    {{tb_fourcc("Qclp"), "Qualcomm PureVoice", false, true}, nullptr, nullptr},
};

const sound_codec_source* find_sound_source(tb_ostype type)
{
    for (const sound_codec_source& s : sound_sources) {
        if (s.entry.type == type) return &s;
    }
    return nullptr;
}

}  // namespace

// Owns its three libav objects, which qt_sound_compressor_close frees. `info` is set once the
// encoder has opened and does not change afterwards.
struct qt_sound_compressor_rec {
    tb_ostype format = 0;
    int16_t channels = 1;
    int32_t rate = 0;
    int16_t sample_size = 16;  // as the description states it
    qt_sound_compression_info info{};
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
};

const std::vector<qt_sound_codec_entry>& qt_sound_codec_table()
{
    // Built on the first call and kept for the life of the program, so pointers that
    // qt_find_sound_codec hands out into it stay valid.
    static const std::vector<qt_sound_codec_entry> table = [] {
        std::vector<qt_sound_codec_entry> t;
        for (const sound_codec_source& s : sound_sources) {
            qt_sound_codec_entry e = s.entry;
            // One encoder of the two is enough to count as installed, so opening still has to look
            // up the particular one it needs.
            e.installed = (s.encoder && avcodec_find_encoder_by_name(s.encoder)) ||
                          (s.encoder8 && avcodec_find_encoder_by_name(s.encoder8));
            t.push_back(e);
        }
        return t;
    }();
    return table;
}

// Null means the code is not listed at all. A listed format may still lack an encoder, so callers
// check `installed` as well.
const qt_sound_codec_entry* qt_find_sound_codec(tb_ostype type)
{
    for (const qt_sound_codec_entry& e : qt_sound_codec_table()) {
        if (e.type == type) return &e;
    }
    return nullptr;
}

int16_t qt_sound_compressor_open(tb_ostype format, int16_t channels, int32_t rate, int16_t sample_size,
                                 qt_sound_compressor* out)
{
    *out = nullptr;
    const sound_codec_source* source = find_sound_source(format);
    const qt_sound_codec_entry* entry = qt_find_sound_codec(format);
    if (!source || !entry || !entry->installed) return qt_fail(qt_err_no_codec, "not installed");
    // The description stores the rate as 16.16 fixed point in 32 bits, which leaves 16 bits for
    // whole hertz: hence the limit of 65535.
    if (channels < 1 || channels > 2 || rate < 1 || rate > 65535) return qt_fail(-50, "unsupported sound format");
    // A compressed format ignores the sample size. For the others it picks the encoder: 'twos'
    // takes pcm_s8 at 8 bits and pcm_s16be at 16, while 'sowt' at 8 bits finds no name and is
    // refused below.
    const char* name = entry->compressed ? source->encoder : sample_size == 8 ? source->encoder8 : source->encoder;
    if (!name || (!entry->compressed && sample_size != 8 && sample_size != 16)) {
        return qt_fail(-50, "the format does not take this sample size");
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) return qt_fail(qt_err_no_codec, "not installed");
    auto* c = new qt_sound_compressor_rec;
    c->format = format;
    c->channels = channels;
    c->rate = rate;
    c->sample_size = entry->compressed ? 16 : sample_size;
    c->context = avcodec_alloc_context3(codec);
    c->frame = av_frame_alloc();
    c->packet = av_packet_alloc();
    if (!c->context || !c->frame || !c->packet) {
        qt_sound_compressor_close(c);
        return qt_fail(-108, "out of memory");
    }
    AVCodecContext* x = c->context;
    x->sample_rate = rate;
    av_channel_layout_default(&x->ch_layout, channels);
    // The encoder's first listed sample format is taken, and fill_frame converts the 16-bit input
    // to it.
    x->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    x->time_base = AVRational{1, rate};
    if (avcodec_open2(x, codec, nullptr) < 0) {
        qt_sound_compressor_close(c);
        return qt_fail(qt_err_codec, "the sound compressor cannot be opened");
    }
    // 64 samples of one channel become 34 bytes. The third field covers all channels, so a stereo
    // frame takes 68 bytes.
    if (format == tb_fourcc("ima4")) {
        c->info = {64, 34, 34 * channels, 2};
    } else if (entry->compressed) {
        c->info = {1, 1, channels, 2};  // the 2:1 logarithmic formats: one byte a sample
    } else {
        c->info = {1, sample_size / 8, channels * (sample_size / 8), sample_size / 8};
    }
    *out = c;
    qt_set_error(0);
    return 0;
}

// The libav free functions accept null pointers, so opening can call this on a compressor that is
// only partly built.
void qt_sound_compressor_close(qt_sound_compressor c)
{
    if (!c) return;
    avcodec_free_context(&c->context);
    av_frame_free(&c->frame);
    av_packet_free(&c->packet);
    delete c;
}

qt_sound_compression_info qt_sound_compressor_info(qt_sound_compressor c)
{
    return c ? c->info : qt_sound_compression_info{};
}

namespace {

// Fills the encoder's frame with `frames` sample frames of 16-bit interleaved input.
void fill_frame(qt_sound_compressor_rec* c, const int16_t* input, int32_t frames)
{
    AVFrame* f = c->frame;
    int ch = c->channels;
    switch (AVSampleFormat(f->format)) {
    case AV_SAMPLE_FMT_S16P:
        // Planar formats want one plane per channel: for stereo, input L0 R0 L1 R1 becomes L0 L1
        // and R0 R1.
        for (int k = 0; k < ch; ++k) {
            auto* o = reinterpret_cast<int16_t*>(f->data[k]);
            for (int32_t i = 0; i < frames; ++i) o[i] = input[i * ch + k];
        }
        break;
    case AV_SAMPLE_FMT_U8:
        // Keeps the high byte and moves it to offset binary: -32768 gives 0, silence gives 128 and
        // 32767 gives 255.
        for (int32_t i = 0; i < frames * ch; ++i) f->data[0][i] = uint8_t((input[i] >> 8) + 128);
        break;
    default:
        if (av_get_bytes_per_sample(AVSampleFormat(f->format)) == 1) {
            for (int32_t i = 0; i < frames * ch; ++i) f->data[0][i] = uint8_t(input[i] >> 8);
        } else {
            // Copies two bytes a sample unchanged, so an encoder added to the table must take
            // 16-bit samples if its format reaches this branch.
            memcpy(f->data[0], input, size_t(frames) * ch * 2);
        }
        break;
    }
}

int16_t encode_block(qt_sound_compressor_rec* c, const int16_t* input, int32_t frames, std::vector<uint8_t>* out)
{
    AVFrame* f = c->frame;
    // Unreferencing clears the frame's fields as well as its buffer. Format, sample count and
    // layout must therefore be set again before av_frame_get_buffer, which sizes the new buffer
    // from them.
    av_frame_unref(f);
    f->format = c->context->sample_fmt;
    f->nb_samples = frames;
    f->sample_rate = c->rate;
    if (av_channel_layout_copy(&f->ch_layout, &c->context->ch_layout) < 0 || av_frame_get_buffer(f, 0) < 0) {
        return qt_fail(-108, "out of memory");
    }
    fill_frame(c, input, frames);
    if (avcodec_send_frame(c->context, f) < 0) return qt_fail(qt_err_codec, "the sound compressor failed");
    // Takes out what the encoder has ready before the next block is sent, since an encoder with
    // output waiting may refuse more input. The packets are appended to what earlier blocks left
    // in `out`.
    while (avcodec_receive_packet(c->context, c->packet) >= 0) {
        out->insert(out->end(), c->packet->data, c->packet->data + c->packet->size);
        av_packet_unref(c->packet);
    }
    return 0;
}

}  // namespace

// Encodes whole packets and reports in `converted_frames` how many input frames they used; unless
// `last` is set, the caller must offer the remainder again. With 'ima4', 150 frames give 128
// converted and 22 left over. With `last`, those 22 are padded to 64 and the count becomes 192,
// more than was passed in.
int16_t qt_sound_convert(qt_sound_compressor c, const int16_t* input, int32_t frames, bool last,
                         std::vector<uint8_t>* out, int32_t* converted_frames)
{
    out->clear();
    *converted_frames = 0;
    if (!c || frames < 0 || (frames > 0 && !input)) return qt_fail(-50, "no compressor or input");
    int32_t packet = c->info.samples_per_packet;
    int32_t whole = frames - frames % packet;
    // Encoders with a fixed frame size take exactly that many frames a call.
    int32_t step = c->context->frame_size > 0 ? c->context->frame_size : std::max<int32_t>(whole, 1);
    for (int32_t at = 0; at < whole; at += step) {
        int16_t rc = encode_block(c, input + size_t(at) * c->channels, std::min(step, whole - at), out);
        if (rc) return rc;
    }
    *converted_frames = whole;
    if (last && whole < frames) {
        // The tail, padded with silence to a whole packet.
        std::vector<int16_t> tail(size_t(packet) * c->channels, 0);
        memcpy(tail.data(), input + size_t(whole) * c->channels, size_t(frames - whole) * c->channels * 2);
        int16_t rc = encode_block(c, tail.data(), packet, out);
        if (rc) return rc;
        *converted_frames += packet;
    }
    qt_set_error(0);
    return 0;
}

// Builds a 52-byte version 1 sound description, big-endian, from the format and `info`. Bytes not
// written stay zero, and a null compressor yields 52 zero bytes.
std::vector<uint8_t> qt_sound_compressor_description(qt_sound_compressor c)
{
    std::vector<uint8_t> d(52, 0);
    if (!c) return d;
    // True for 'ima4' alone: the 2:1 formats have one sample a packet and so get compression id 0.
    bool compressed = c->info.samples_per_packet > 1;
    put_be32(&d[0], 52);
    put_be32(&d[4], c->format);
    put_be16(&d[14], 1);  // data reference
    put_be16(&d[16], 1);  // version 1
    put_be16(&d[24], uint32_t(c->channels));
    put_be16(&d[26], uint32_t(c->sample_size));
    // Compression id -1, fixed compression: every packet has the same size, so the sample
    // tables count sample frames (size 1) and readers size a chunk from the packet fields.
    // -2 would tell them each table entry is one packet, which these tables are not.
    put_be16(&d[28], compressed ? 0xFFFF : 0);
    put_be32(&d[32], uint32_t(c->rate) << 16);
    put_be32(&d[36], uint32_t(c->info.samples_per_packet));
    put_be32(&d[40], uint32_t(c->info.bytes_per_packet));
    put_be32(&d[44], uint32_t(c->info.bytes_per_frame));
    put_be32(&d[48], uint32_t(c->info.bytes_per_sample));
    return d;
}

// Makes a 12-byte 'frma' atom naming the format, then an 8-byte terminator. Formats that are
// uncompressed, unlisted or not installed get an empty vector.
std::vector<uint8_t> qt_sound_format_settings(tb_ostype format)
{
    const qt_sound_codec_entry* entry = qt_find_sound_codec(format);
    if (!entry || !entry->installed || !entry->compressed) return {};
    std::vector<uint8_t> d(20, 0);
    put_be32(&d[0], 12);
    put_be32(&d[4], tb_fourcc("frma"));
    put_be32(&d[8], format);
    put_be32(&d[12], 8);  // the terminator: size 8, type 0
    return d;
}

// Checks that the settings are well formed and fit the open format; the compressor itself is not
// changed. For the 20 bytes qt_sound_format_settings makes, the walk goes from 0 to 12, where the
// terminator ends exactly at 20.
int16_t qt_sound_compressor_set_settings(qt_sound_compressor c, const uint8_t* data, int32_t size)
{
    if (!c || !data || size < 8) return qt_fail(-50, "no sound settings");
    // Each atom's size is checked against what is left before it is read past.
    for (int32_t at = 0; at + 8 <= size;) {
        const uint32_t atom = get_be32(data + at);
        const tb_ostype type = get_be32(data + at + 4);
        // An atom counts its own 8-byte header, so a smaller size is damage; a size of 0 would
        // also keep the loop from advancing.
        if (atom < 8 || atom > uint32_t(size - at)) return qt_fail(-50, "damaged sound settings");
        if (type == 0) return at + int32_t(atom) == size ? 0 : qt_fail(-50, "data after the sound settings' end");
        // The size test comes first so that the format code is read only when the atom is long
        // enough to hold it. Atoms of other types are skipped.
        if (type == tb_fourcc("frma") && (atom < 12 || get_be32(data + at + 8) != c->format)) {
            return qt_fail(-50, "sound settings of another format");
        }
        at += int32_t(atom);
    }
    return qt_fail(-50, "sound settings without their end");
}

// Opens a real compressor for 16-bit input to learn its geometry, so it fails with the same errors
// as opening, leaving the ratio at 1. For 'ima4', 64 x 2 / 34 is 3.76, which rounds to 4. Bytes
// per packet are for one channel, so the channel count does not affect the result.
int16_t qt_sound_compression_ratio(tb_ostype format, int16_t channels, int32_t rate, int32_t* ratio)
{
    *ratio = 1;
    qt_sound_compressor c = nullptr;
    int16_t rc = qt_sound_compressor_open(format, channels, rate, 16, &c);
    if (rc != 0) return rc;
    // Copied out because closing frees the compressor that holds it.
    qt_sound_compression_info i = c->info;
    qt_sound_compressor_close(c);
    // Samples per packet x bytes per sample over bytes per packet, rounded to nearest.
    *ratio = int32_t(double(i.samples_per_packet) * i.bytes_per_sample / i.bytes_per_packet + 0.5);
    if (*ratio < 1) *ratio = 1;
    return 0;
}
