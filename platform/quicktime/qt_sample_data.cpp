// Stored sample bytes of visual media, read through a demuxer of their own so that reading
// them leaves the picture decoder's position alone. Samples asked for in decoding order are
// read straight on; any other sample seeks first.
#include "platform/quicktime/qt_internal.h"

struct qt_sample_reader {
    AVFormatContext* format = nullptr;
    AVPacket* packet = nullptr;
    // Per stream, the decoding position of the packet read last (-1: none).
    std::vector<int32_t> last_pos;
};

void qt_free_sample_reader(qt_movie_rec* movie)
{
    if (!movie || !movie->sample_reader) return;
    av_packet_free(&movie->sample_reader->packet);
    if (movie->sample_reader->format) avformat_close_input(&movie->sample_reader->format);
    delete movie->sample_reader;
    movie->sample_reader = nullptr;
}

namespace {

qt_sample_reader* reader_of(qt_movie_rec* movie)
{
    if (movie->sample_reader) return movie->sample_reader;
    auto* reader = new qt_sample_reader;
    if (qt_open_format(movie->path, &reader->format) < 0 || !(reader->packet = av_packet_alloc())) {
        movie->sample_reader = reader;
        qt_free_sample_reader(movie);
        return nullptr;
    }
    reader->last_pos.assign(reader->format->nb_streams, -1);
    movie->sample_reader = reader;
    return reader;
}

// Reads packets until the one of `stream` at decoding position `pos` (stamp `dts`).
bool read_to(qt_sample_reader* r, int stream, int32_t pos, int64_t dts, std::vector<uint8_t>* out)
{
    while (av_read_frame(r->format, r->packet) >= 0) {
        const int index = r->packet->stream_index;
        if (index != stream || index < 0 || size_t(index) >= r->last_pos.size()) {
            av_packet_unref(r->packet);
            continue;
        }
        const int64_t stamp = r->packet->dts;
        if (stamp != AV_NOPTS_VALUE && stamp > dts) {
            av_packet_unref(r->packet);
            return false;
        }
        if (stamp == dts) {
            r->last_pos[size_t(index)] = pos;
            out->assign(r->packet->data, r->packet->data + r->packet->size);
            av_packet_unref(r->packet);
            return true;
        }
        av_packet_unref(r->packet);
    }
    return false;
}

}  // namespace

int16_t qt_media_sample_data(qt_media media, int32_t sample, std::vector<uint8_t>* out)
{
    out->clear();
    if (!media || sample < 1 || size_t(sample) > media->samples.size()) {
        qt_set_error(-2037, "no such sample");
        return -2037;
    }
    qt_sample_reader* r = reader_of(media->movie);
    if (!r || media->stream_index < 0 || size_t(media->stream_index) >= r->last_pos.size()) {
        qt_set_error(-36, "the movie file cannot be read again");
        return -36;
    }
    const qt_sample& s = media->samples[size_t(sample) - 1];
    const size_t stream = size_t(media->stream_index);
    bool ok = false;
    if (r->last_pos[stream] >= 0 && s.decode_pos == r->last_pos[stream] + 1)
        ok = read_to(r, media->stream_index, s.decode_pos, s.stream_dts, out);
    if (!ok) {
        std::fill(r->last_pos.begin(), r->last_pos.end(), -1);
        if (av_seek_frame(r->format, media->stream_index, s.stream_dts, AVSEEK_FLAG_BACKWARD) >= 0 ||
            av_seek_frame(r->format, media->stream_index, s.stream_dts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) >= 0)
            ok = read_to(r, media->stream_index, s.decode_pos, s.stream_dts, out);
    }
    if (!ok) {
        qt_set_error(-36, "the sample's bytes cannot be read");
        return -36;
    }
    qt_set_error(0);
    return 0;
}
