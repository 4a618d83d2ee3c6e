/*
 * Answers whether a component is installed and hands out instances of it, with one private check
 * behind both the query and the open, so the two agree. Decompressors are judged by a code table
 * plus what libavcodec offers, exporters by the exporter lookup. An opened decompressor is only a
 * record of its three codes; no decoder is started here. Whoever opens an instance must close it
 * once.
 */
#include "platform/quicktime/qt_component.h"

#include "platform/quicktime/qt_export_internal.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <new>

namespace {

// Decoders by compression type; the makers' own components (manufacturer other than
// 'appl' or 0) are not installed.
AVCodecID decoder_of(tb_ostype subtype)
{
    struct entry {
        tb_ostype code;
        AVCodecID id;
    };
    // Codes match whole, case and trailing space included. Several may share a decoder: 'jpeg' and
    // 'mjpa' both give AV_CODEC_ID_MJPEG.
    static const entry table[] = {
        {tb_fourcc("cvid"), AV_CODEC_ID_CINEPAK}, {tb_fourcc("rle "), AV_CODEC_ID_QTRLE},
        {tb_fourcc("rpza"), AV_CODEC_ID_RPZA},    {tb_fourcc("smc "), AV_CODEC_ID_SMC},
        {tb_fourcc("jpeg"), AV_CODEC_ID_MJPEG},   {tb_fourcc("mjpa"), AV_CODEC_ID_MJPEG},
        {tb_fourcc("mjpb"), AV_CODEC_ID_MJPEGB},  {tb_fourcc("h261"), AV_CODEC_ID_H261},
        {tb_fourcc("h263"), AV_CODEC_ID_H263},    {tb_fourcc("SVQ1"), AV_CODEC_ID_SVQ1},
        {tb_fourcc("SVQ3"), AV_CODEC_ID_SVQ3},    {tb_fourcc("png "), AV_CODEC_ID_PNG},
        {tb_fourcc("tiff"), AV_CODEC_ID_TIFF},    {tb_fourcc("tga "), AV_CODEC_ID_TARGA},
        {tb_fourcc("gif "), AV_CODEC_ID_GIF},     {tb_fourcc("raw "), AV_CODEC_ID_RAWVIDEO},
        {tb_fourcc("mp4v"), AV_CODEC_ID_MPEG4},   {tb_fourcc("avc1"), AV_CODEC_ID_H264},
        {tb_fourcc("dvc "), AV_CODEC_ID_DVVIDEO}, {tb_fourcc("dvcp"), AV_CODEC_ID_DVVIDEO},
        {tb_fourcc("yuv2"), AV_CODEC_ID_RAWVIDEO}, {tb_fourcc("2vuy"), AV_CODEC_ID_RAWVIDEO},
    };
    for (const entry& e : table) {
        if (e.code == subtype) return e.id;
    }
    return AV_CODEC_ID_NONE;
}

bool installed(tb_ostype type, tb_ostype subtype, tb_ostype manufacturer)
{
    bool ours = manufacturer == 0 || manufacturer == tb_fourcc("appl");
    if (type == qt_decompressor_type) {
        AVCodecID id = decoder_of(subtype);
        // A table entry alone is not enough, since an FFmpeg build can lack that decoder.
        return ours && id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) != nullptr;
    }
    // The maker test above is not applied to exporters; the lookup gets the manufacturer as given.
    if (type == qt_movie_export_type) return qt_exporter_find(subtype, manufacturer) != 0;
    // Other types, qt_movie_import_type among them, end here, so opening one gives -2003.
    return false;
}

}  // namespace

bool qt_find_component(tb_ostype type, tb_ostype subtype, tb_ostype manufacturer)
{
    return installed(type, subtype, manufacturer);
}

int16_t qt_open_component(tb_ostype type, tb_ostype subtype, tb_ostype manufacturer, qt_component_instance* out)
{
    *out = nullptr;
    if (!installed(type, subtype, manufacturer)) return -2003;
    // The check above has already ruled out a zero id.
    if (type == qt_movie_export_type) return qt_open_component_id(qt_exporter_find(subtype, manufacturer), out);
    *out = new (std::nothrow) qt_component_rec{type, subtype, manufacturer};
    return *out ? 0 : -108;
}

void qt_close_component(qt_component_instance instance)
{
    // The exporter is read from the instance, so its release must come before the delete.
    if (instance) qt_exporter_release(instance->exporter);
    delete instance;
}
tb_ostype qt_component_subtype(qt_component_instance instance) { return instance ? instance->subtype : 0; }

int32_t qt_call_component(qt_component_instance instance, int16_t, void*)
{
    if (!instance) return -50;
    return -32766;
}
