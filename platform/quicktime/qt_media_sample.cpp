/*
 * Fetches one stored sample by reading the file's packets in order and counting those of the
 * track's stream up to the sample's decode_pos. The reader is made on first use and stays on the
 * track, so the next request reads on from there. The outputs are written only on success.
 */
#include "platform/quicktime/qt_media_sample.h"

#include "platform/quicktime/qt_internal.h"
#include "platform/toolbox/tb_types.h"

#include <cstring>
#include <new>

// A reader of its own over the track's file, positioned at the stream's next sample in
// decoding order.
struct qt_track_sample_reader {
    AVFormatContext* format = nullptr;
    AVPacket* packet = nullptr;
    // The decode_pos of the next counted packet, so a seek to the start must set it back to 0.
    int32_t next_pos = 0;
};

void qt_free_sample_reader(qt_track_rec* track)
{
    if (!track || !track->sample_reader) return;
    qt_track_sample_reader* r = track->sample_reader;
    if (r->packet) av_packet_free(&r->packet);
    if (r->format) avformat_close_input(&r->format);
    delete r;
    track->sample_reader = nullptr;
}

namespace {

int16_t rewind_reader(qt_track_rec* track)
{
    qt_track_sample_reader* r = track->sample_reader;
    if (!r) {
        r = new (std::nothrow) qt_track_sample_reader;
        if (!r) return tb_err_memfull;
        // Attached before it is filled, so qt_free_sample_reader can release a half-built reader.
        track->sample_reader = r;
        r->packet = av_packet_alloc();
        int result = r->packet ? qt_open_format(track->movie->path, &r->format) : AVERROR(ENOMEM);
        if (result < 0) {
            qt_free_sample_reader(track);
            return qt_error_from_av(result);
        }
    } else if (av_seek_frame(r->format, -1, 0, AVSEEK_FLAG_BACKWARD) < 0) {
        return tb_err_io;
    }
    r->next_pos = 0;
    return 0;
}

}  // namespace

int16_t qt_get_media_sample(qt_media media, int32_t time, std::vector<uint8_t>* data, int32_t* duration,
                            int16_t* flags)
{
    int32_t sample_time = 0, sample_duration = 0;
    const int32_t number = qt_media_time_to_sample_num(media, time, &sample_time, &sample_duration);
    if (number <= 0 || !media || size_t(number) > media->samples.size()) return -2015;
    const qt_sample& wanted = media->samples[size_t(number) - 1];
    // Reading only goes forward. After position 5, next_pos is 6: a request for 8 skips 6 and 7,
    // but one for 5 or 4 starts again from the first packet.
    if (!media->sample_reader || media->sample_reader->next_pos > wanted.decode_pos) {
        if (int16_t error = rewind_reader(media)) return error;
    }
    qt_track_sample_reader* r = media->sample_reader;
    int result = 0;
    while ((result = av_read_frame(r->format, r->packet)) >= 0) {
        const AVPacket* p = r->packet;
        // Counted as the sample table was built: packets with a time stamp, not discarded.
        const bool counted = p->stream_index == media->stream_index &&
                             (p->pts != AV_NOPTS_VALUE || p->dts != AV_NOPTS_VALUE) && !(p->flags & AV_PKT_FLAG_DISCARD);
        // The count moves only for counted packets, and on a match it ends one past the sample
        // returned.
        if (counted && r->next_pos++ == wanted.decode_pos) {
            data->assign(p->data, p->data + p->size);
            av_packet_unref(r->packet);
            *duration = sample_duration;
            *flags = wanted.key ? 0 : 1;
            return 0;
        }
        av_packet_unref(r->packet);
    }
    // A file that ends before the wanted position gives the same code as a time without a sample.
    return result == AVERROR_EOF ? int16_t(-2015) : qt_error_from_av(result);
}
