// Copying compressed video samples from a movie file into a written movie.
#include "platform/quicktime/qt_compress.h"
#include "platform/quicktime/qt_internal.h"
#include "platform/quicktime/qt_out_atoms.h"
#include "platform/toolbox/tb_byte_order.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>

int16_t qt_out_copy_video_tracks(qt_out_movie movie, const char* source, int32_t* copied)
{
    *copied = 0;
    if (!movie) {
        qt_set_error(qt_err_invalid_movie, "no movie");
        return qt_err_invalid_movie;
    }
    AVFormatContext* format = nullptr;
    if (!source || qt_open_format(source, &format) < 0) {
        qt_set_error(qt_err_no_movie_found, "the file holds no movie");
        return qt_err_no_movie_found;
    }
    bool is_mov = format->iformat && strstr(format->iformat->name, "mov") != nullptr;
    std::map<int, qt_out_track> tracks;
    std::map<int, std::vector<uint8_t>> descriptions;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* st = format->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO || (st->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
        if (st->time_base.num != 1 || st->time_base.den < 1) continue;
        qt_out_track t = qt_new_out_track(movie, qt_fixed(par->width) << 16, qt_fixed(par->height) << 16, 0);
        if (!t || qt_new_out_track_media(t, qt_video_type, st->time_base.den) != 0 || qt_begin_out_media_edits(t) != 0) {
            avformat_close_input(&format);
            return qt_get_movies_error();
        }
        int depth = par->bits_per_coded_sample > 0 && par->bits_per_coded_sample <= 32 ? par->bits_per_coded_sample : 24;
        tb_ostype type = qt_stream_codec_type(st, is_mov);
        const qt_image_codec_entry* e = qt_find_image_codec(type);
        descriptions[int(i)] = qt_make_image_description(type, par->width, par->height, int16_t(depth),
                                                         e ? e->name : "", nullptr);
        tracks[int(i)] = t;
    }
    AVPacket* packet = av_packet_alloc();
    int16_t rc = packet ? int16_t(0) : int16_t(-108);
    while (rc == 0 && av_read_frame(format, packet) >= 0) {
        auto found = tracks.find(packet->stream_index);
        if (found != tracks.end() && packet->size > 0) {
            int32_t duration = packet->duration > 0 && packet->duration < INT32_MAX ? int32_t(packet->duration) : 1;
            rc = qt_add_out_media_sample(found->second, packet->data, packet->size, duration,
                                         descriptions[packet->stream_index], 1,
                                         (packet->flags & AV_PKT_FLAG_KEY) ? 0 : qt_media_sample_not_sync, nullptr);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    for (auto& [index, t] : tracks) {
        if (rc == 0 && qt_out_media_duration(t) > 0) rc = qt_insert_out_media(t, -1, 0, qt_out_media_duration(t));
        if (rc == 0) rc = qt_end_out_media_edits(t);
    }
    if (rc != 0) return rc;
    *copied = int32_t(tracks.size());
    qt_set_error(0);
    return 0;
}

int16_t qt_out_copy_mp3_tracks(qt_out_movie movie, const char* source, int64_t limit, int32_t* copied)
{
    *copied = 0;
    if (!movie) {
        qt_set_error(qt_err_invalid_movie, "no movie");
        return qt_err_invalid_movie;
    }
    AVFormatContext* format = nullptr;
    if (!source || qt_open_format(source, &format) < 0) {
        qt_set_error(qt_err_no_movie_found, "the sound file cannot be read");
        return qt_err_no_movie_found;
    }
    std::map<int, qt_out_track> tracks;
    std::map<int, std::vector<uint8_t>> descriptions;
    int16_t rc = 0;
    for (unsigned i = 0; rc == 0 && i < format->nb_streams; ++i) {
        const AVStream* st = format->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        const int channels = par->ch_layout.nb_channels;
        if (par->codec_id != AV_CODEC_ID_MP3 || par->sample_rate < 1 || channels < 1 || channels > 2) {
            rc = -50;
            qt_set_error(rc, "only MPEG layer 3 sound is copied");
            break;
        }
        qt_out_track t = qt_new_out_track(movie, 0, 0, 256);
        if (!t || qt_new_out_track_media(t, qt_sound_type, par->sample_rate) != 0 || qt_begin_out_media_edits(t) != 0) {
            rc = qt_get_movies_error();
            break;
        }
        // A version 1 description of variable packets (compression id -2): every table entry
        // is one packet of `frame_size` sample frames.
        std::vector<uint8_t> d(52, 0);
        put_be32(&d[0], 52);
        put_be32(&d[4], tb_fourcc(".mp3"));
        put_be16(&d[14], 1);
        put_be16(&d[16], 1);
        put_be16(&d[24], uint32_t(channels));
        put_be16(&d[26], 16);
        put_be16(&d[28], 0xFFFE);
        put_be32(&d[32], uint32_t(par->sample_rate) << 16);
        put_be32(&d[36], uint32_t(par->frame_size > 0 ? par->frame_size : 1152));
        put_be32(&d[48], 2);
        descriptions[int(i)] = d;
        tracks[int(i)] = t;
    }
    AVPacket* packet = rc == 0 ? av_packet_alloc() : nullptr;
    if (rc == 0 && !packet) rc = -108;
    const int64_t movie_scale = qt_out_movie_time_scale(movie);
    while (rc == 0 && av_read_frame(format, packet) >= 0) {
        auto found = tracks.find(packet->stream_index);
        const AVStream* st = format->streams[packet->stream_index];
        const int64_t start = packet->pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(packet->pts, st->time_base, {1, int(movie_scale)});
        if (found != tracks.end() && packet->size > 0 && (limit <= 0 || start < limit)) {
            const int32_t frames = st->codecpar->frame_size > 0 ? st->codecpar->frame_size : 1152;
            rc = qt_add_out_media_sample(found->second, packet->data, packet->size, frames, descriptions[packet->stream_index],
                                         1, 0, nullptr);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    for (auto& [index, t] : tracks) {
        int64_t media = qt_out_media_duration(t);
        // The edit shows no more than the limit, in the media's own units.
        if (limit > 0) media = std::min<int64_t>(media, limit * qt_out_media_time_scale(t) / movie_scale);
        if (rc == 0 && media > 0) rc = qt_insert_out_media(t, -1, 0, media);
        if (rc == 0) rc = qt_end_out_media_edits(t);
    }
    if (rc != 0) return rc;
    *copied = int32_t(tracks.size());
    qt_set_error(0);
    return 0;
}

namespace {

// The libavformat pattern of a numbered image file name and its first number:
// "/x/shot0012.png" gives "/x/shot%04d.png" and 12. False without digits in the name.
bool sequence_pattern(const std::string& path, std::string* pattern, int64_t* first)
{
    size_t slash = path.find_last_of('/');
    size_t name = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < name) dot = path.size();
    size_t end = dot;
    size_t start = end;
    while (start > name && isdigit(uint8_t(path[start - 1]))) --start;
    if (start == end || end - start > 9) return false;
    std::string escaped;
    for (size_t i = 0; i < start; ++i) {
        escaped += path[i];
        if (path[i] == '%') escaped += '%';
    }
    *pattern = escaped + "%0" + std::to_string(end - start) + "d" + path.substr(end);
    *first = std::stoll(path.substr(start, end - start));
    // The run of numbers the image belongs to starts at its lowest existing number.
    std::string head = path.substr(0, start), tail = path.substr(end);
    size_t width = end - start;
    while (*first > 0) {
        std::string number = std::to_string(*first - 1);
        if (number.size() < width) number.insert(0, width - number.size(), '0');
        struct stat info;
        if (stat((head + number + tail).c_str(), &info) != 0) break;
        --*first;
    }
    return true;
}

}  // namespace

int16_t qt_out_import_image_sequence(qt_out_movie movie, const char* image, int32_t time_scale,
                                     int32_t sample_duration)
{
    std::string pattern;
    int64_t first = 0;
    if (!movie || !image || time_scale < 1 || sample_duration < 1 || !sequence_pattern(image, &pattern, &first)) {
        qt_set_error(-50, "no numbered image");
        return -50;
    }
    const AVInputFormat* image2 = av_find_input_format("image2");
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "start_number", first, 0);
    AVFormatContext* format = nullptr;
    int result = avformat_open_input(&format, pattern.c_str(), image2, &options);
    av_dict_free(&options);
    if (result < 0 || avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams < 1) {
        if (format) avformat_close_input(&format);
        qt_set_error(qt_err_no_movie_found, "the images cannot be read");
        return qt_err_no_movie_found;
    }
    const AVCodecParameters* par = format->streams[0]->codecpar;
    tb_ostype type = qt_stream_codec_type(format->streams[0], false);
    int depth = par->bits_per_coded_sample > 0 && par->bits_per_coded_sample <= 32 ? par->bits_per_coded_sample : 24;
    const qt_image_codec_entry* e = qt_find_image_codec(type);
    std::vector<uint8_t> desc =
        qt_make_image_description(type, par->width, par->height, int16_t(depth), e ? e->name : "", nullptr);
    qt_out_track t = qt_new_out_track(movie, qt_fixed(par->width) << 16, qt_fixed(par->height) << 16, 0);
    int16_t rc = t ? qt_new_out_track_media(t, qt_video_type, time_scale) : qt_get_movies_error();
    if (rc == 0) rc = qt_begin_out_media_edits(t);
    AVPacket* packet = av_packet_alloc();
    if (!packet) rc = -108;
    while (rc == 0 && av_read_frame(format, packet) >= 0) {
        if (packet->size > 0) {
            rc = qt_add_out_media_sample(t, packet->data, packet->size, sample_duration, desc, 1, 0, nullptr);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    if (rc == 0 && qt_out_media_duration(t) > 0) rc = qt_insert_out_media(t, -1, 0, qt_out_media_duration(t));
    if (rc == 0) rc = qt_end_out_media_edits(t);
    if (rc == 0) qt_set_error(0);
    return rc;
}
