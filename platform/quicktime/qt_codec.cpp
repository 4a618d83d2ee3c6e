// Compression types: FFmpeg's codec ids and the four-character codes the system sees.
#include "platform/quicktime/qt_internal.h"
#include "platform/toolbox/tb_byte_order.h"

namespace {

struct codec_name {
    AVCodecID id;
    const char* code;
};

// Codes for streams whose container carries no QuickTime code of its own (AVI, WAVE, MPEG).
const codec_name codec_names[] = {
    {AV_CODEC_ID_CINEPAK, "cvid"},   {AV_CODEC_ID_QTRLE, "rle "},    {AV_CODEC_ID_RPZA, "rpza"},
    {AV_CODEC_ID_SMC, "smc "},       {AV_CODEC_ID_MJPEG, "jpeg"},    {AV_CODEC_ID_H261, "h261"},
    {AV_CODEC_ID_H263, "h263"},      {AV_CODEC_ID_SVQ1, "SVQ1"},     {AV_CODEC_ID_SVQ3, "SVQ3"},
    {AV_CODEC_ID_PNG, "png "},       {AV_CODEC_ID_TIFF, "tiff"},     {AV_CODEC_ID_BMP, "WRLE"},
    {AV_CODEC_ID_TARGA, "tga "},     {AV_CODEC_ID_SGI, ".SGI"},      {AV_CODEC_ID_GIF, "gif "},
    {AV_CODEC_ID_RAWVIDEO, "raw "},  {AV_CODEC_ID_MPEG4, "mp4v"},    {AV_CODEC_ID_H264, "avc1"},
    {AV_CODEC_ID_DVVIDEO, "dvc "},   {AV_CODEC_ID_MPEG1VIDEO, "m1v "}, {AV_CODEC_ID_MPEG2VIDEO, "m2v "},
    {AV_CODEC_ID_MSVIDEO1, "CRAM"},  {AV_CODEC_ID_MSMPEG4V3, "MP43"}, {AV_CODEC_ID_MSMPEG4V2, "MP42"},
    {AV_CODEC_ID_PCM_S16BE, "twos"}, {AV_CODEC_ID_PCM_S16LE, "sowt"}, {AV_CODEC_ID_PCM_U8, "raw "},
    {AV_CODEC_ID_PCM_S8, "twos"},    {AV_CODEC_ID_ADPCM_IMA_QT, "ima4"}, {AV_CODEC_ID_ADPCM_IMA_WAV, "ms\0\x11"},
    {AV_CODEC_ID_PCM_MULAW, "ulaw"}, {AV_CODEC_ID_PCM_ALAW, "alaw"}, {AV_CODEC_ID_MP3, ".mp3"},
    {AV_CODEC_ID_MP2, ".mp2"},       {AV_CODEC_ID_AAC, "mp4a"},      {AV_CODEC_ID_MACE3, "MAC3"},
    {AV_CODEC_ID_MACE6, "MAC6"},     {AV_CODEC_ID_QDM2, "QDM2"},     {AV_CODEC_ID_QDMC, "QDMC"},
    {AV_CODEC_ID_PCM_S24BE, "in24"}, {AV_CODEC_ID_PCM_S32BE, "in32"}, {AV_CODEC_ID_PCM_F32BE, "fl32"},
    {AV_CODEC_ID_WMV1, "WMV1"},      {AV_CODEC_ID_WMV2, "WMV2"},     {AV_CODEC_ID_MSMPEG4V1, "MPG4"},
    {AV_CODEC_ID_HUFFYUV, "HFYU"},
};

tb_ostype code_of(const char* c)
{
    return (tb_ostype(uint8_t(c[0])) << 24) | (tb_ostype(uint8_t(c[1])) << 16) | (tb_ostype(uint8_t(c[2])) << 8) |
           tb_ostype(uint8_t(c[3]));
}

bool printable_code(uint32_t tag)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t c = (tag >> shift) & 255;
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

}  // namespace

tb_ostype qt_stream_codec_type(const AVStream* stream, bool is_mov)
{
    const AVCodecParameters* par = stream->codecpar;
    // A QuickTime file names the compression itself; the demuxer keeps the code low byte first.
    if (is_mov && par->codec_tag != 0) {
        return byte_swapped32(par->codec_tag);
    }
    for (const codec_name& n : codec_names) {
        if (n.id == par->codec_id) return code_of(n.code);
    }
    // Another container's own four-character video code (an AVI's) is kept as stored.
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && printable_code(par->codec_tag)) {
        return byte_swapped32(par->codec_tag);
    }
    return tb_fourcc("????");
}
