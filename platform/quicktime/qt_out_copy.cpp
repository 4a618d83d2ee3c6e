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

// Copies compressed samples as they are into a movie being written, from four kinds of source: the
// video streams of a file, a run of an open movie, MP3 streams and a numbered series of images.
// Each route makes a track, gives it a media and a time scale, opens media edits, adds samples
// with their description, shows the media through an edit and closes the edits. The order matters:
// samples are refused before the edits begin, and an edit can cover only media already added. A
// failure stops the copying, but tracks already made stay in the movie.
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
    // A libavformat demuxer can carry a comma-separated list of names, such as
    // "mov,mp4,m4a,3gp,3g2,mj2", hence a substring search instead of a comparison.
    bool is_mov = format->iformat && strstr(format->iformat->name, "mov") != nullptr;
    std::map<int, qt_out_track> tracks;
    std::map<int, std::vector<uint8_t>> descriptions;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* st = format->streams[i];
        const AVCodecParameters* par = st->codecpar;
        // Cover art shows up as a video stream with one attached picture, so it is passed over
        // along with sound and other streams.
        if (par->codec_type != AVMEDIA_TYPE_VIDEO || (st->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
        // A media time scale is a whole number of units per second, so only a time base of 1/n
        // carries over: 1/30000 gives a scale of 30000, while 1001/30000 is passed over.
        if (st->time_base.num != 1 || st->time_base.den < 1) continue;
        // Track dimensions are 16.16 fixed point: a width of 320 becomes 0x01400000.
        qt_out_track t = qt_new_out_track(movie, qt_fixed(par->width) << 16, qt_fixed(par->height) << 16, 0);
        if (!t || qt_new_out_track_media(t, qt_video_type, st->time_base.den) != 0 || qt_begin_out_media_edits(t) != 0) {
            avformat_close_input(&format);
            return qt_get_movies_error();
        }
        // A depth outside 1 to 32, including the 0 of a stream that states none, becomes 24.
        int depth = par->bits_per_coded_sample > 0 && par->bits_per_coded_sample <= 32 ? par->bits_per_coded_sample : 24;
        tb_ostype type = qt_stream_codec_type(st, is_mov);
        const qt_image_codec_entry* e = qt_find_image_codec(type);
        descriptions[int(i)] = qt_make_image_description(type, par->width, par->height, int16_t(depth),
                                                         e ? e->name : "", nullptr);
        // Both maps use the stream index that packets carry as their key, so streams passed over
        // above leave gaps without upsetting the lookup.
        tracks[int(i)] = t;
    }
    AVPacket* packet = av_packet_alloc();
    int16_t rc = packet ? int16_t(0) : int16_t(-108);
    while (rc == 0 && av_read_frame(format, packet) >= 0) {
        auto found = tracks.find(packet->stream_index);
        if (found != tracks.end() && packet->size > 0) {
            // The media scale equals the stream's time base, so packet durations need no
            // conversion. A missing or oversized one becomes 1, because qt_add_out_media_sample
            // refuses a duration below 1.
            int32_t duration = packet->duration > 0 && packet->duration < INT32_MAX ? int32_t(packet->duration) : 1;
            rc = qt_add_out_media_sample(found->second, packet->data, packet->size, duration,
                                         descriptions[packet->stream_index], 1,
                                         (packet->flags & AV_PKT_FLAG_KEY) ? 0 : qt_media_sample_not_sync, nullptr);
        }
        // Each packet that av_read_frame returns holds a reference to its data, so it is released
        // on every turn, whether it was copied, skipped or refused.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    // A start of -1 appends the edit at the track's end. A track that received no packets gets no
    // edit, yet its media edits are still closed and it still counts in `copied`.
    for (auto& [index, t] : tracks) {
        if (rc == 0 && qt_out_media_duration(t) > 0) rc = qt_insert_out_media(t, -1, 0, qt_out_media_duration(t));
        if (rc == 0) rc = qt_end_out_media_edits(t);
    }
    if (rc != 0) return rc;
    *copied = int32_t(tracks.size());
    qt_set_error(0);
    return 0;
}

namespace {

// The samples of a media from `first` to `last` (1-based) into a new track of the movie, and
// the edit that shows media [shown, shown + length) of the source at track time 0.
int16_t copy_media_run(qt_out_movie movie, qt_track track, int32_t first, int32_t last, int32_t shown,
                       int32_t length, std::vector<qt_out_track>* made)
{
    qt_media media = qt_track_media(track);
    std::vector<uint8_t> description;
    if (int16_t rc = qt_media_sample_description(media, 1, &description)) return rc;
    qt_image_description image{};
    if (!qt_parse_image_description(description, &image)) return qt_err_invalid_media;
    // The decoder's set-up goes with the pictures, in the extension its readers look for.
    const std::vector<uint8_t>& extra = qt_media_codec_extra(media);
    if (!extra.empty()) {
        const tb_ostype kind = image.codec_type == tb_fourcc("avc1")   ? tb_fourcc("avcC")
                               : image.codec_type == tb_fourcc("hvc1") || image.codec_type == tb_fourcc("hev1")
                                   ? tb_fourcc("hvcC")
                                   : tb_fourcc("glbl");
        // An extension is a 4-byte size, a 4-byte type and the payload, and the size counts its
        // own 8 bytes. With 40 bytes of set-up the extension takes 48, and an 86-byte description
        // grows to 134.
        const size_t at = description.size();
        description.resize(at + 8 + extra.size());
        put_be32(&description[at], uint32_t(8 + extra.size()));
        put_be32(&description[at + 4], kind);
        std::copy(extra.begin(), extra.end(), description.begin() + std::ptrdiff_t(at + 8));
        // The size at the head of the description has to cover the new extension, or a reader
        // would stop short of it.
        put_be32(&description[0], uint32_t(description.size()));
    }
    qt_out_track out = qt_new_out_track(movie, qt_fixed(uint16_t(image.width)) << 16,
                                        qt_fixed(uint16_t(image.height)) << 16, 0);
    if (!out) return qt_get_movies_error();
    int16_t rc = qt_new_out_track_media(out, qt_video_type, qt_media_time_scale(media));
    if (rc == 0) rc = qt_begin_out_media_edits(out);
    // Source media time of the first copied sample. The new media starts at 0, so this is the
    // distance between source times and new ones.
    int32_t first_time = 0;
    std::vector<uint8_t> data;
    for (int32_t n = first; rc == 0 && n <= last; ++n) {
        int32_t time = 0, duration = 0;
        rc = qt_media_sample_num_to_time(media, n, &time, &duration);
        if (n == first) first_time = time;
        if (rc == 0) rc = qt_media_sample_data(media, n, &data);
        if (rc == 0)
            rc = qt_add_out_media_sample(out, data.data(), int32_t(data.size()), std::max(duration, 1), description, 1,
                                         qt_media_sample_is_key(media, n) ? 0 : qt_media_sample_not_sync, nullptr);
    }
    // The copied media may begin before `shown`, at the key frame needed for decoding, and the
    // edit hides that lead-in. With the first sample at 900 and `shown` at 1000, the edit starts
    // 100 units into the new media.
    if (rc == 0) rc = qt_insert_out_media(out, 0, shown - first_time, length);
    // The edits are closed even after a failed step, and the earlier error wins over the result of
    // closing.
    const int16_t end = qt_end_out_media_edits(out);
    if (rc == 0) rc = end;
    if (rc == 0) made->push_back(out);
    return rc;
}

}  // namespace

// Copies what the wanted video tracks show from `start` for `duration`, both in movie units, into
// one new track per source track, listed in `made` in source order. A track whose start maps to no
// media time is passed over without an error, so success can leave `made` empty. A failure ends
// the call with the tracks finished so far still in `made`.
int16_t qt_out_copy_movie_tracks(qt_out_movie movie, qt_movie source, int32_t start, int32_t duration,
                                 bool (*wanted)(tb_ostype media_type), std::vector<qt_out_track>* made)
{
    made->clear();
    if (!movie || !source) {
        qt_set_error(qt_err_invalid_movie, "no movie");
        return qt_err_invalid_movie;
    }
    // The sum is taken in 64 bits: a start and a duration of 2000000000 each would overflow 32
    // bits before the comparison.
    if (start < 0 || duration < 1 || int64_t(start) + duration > qt_movie_duration(source)) {
        qt_set_error(-50, "the run lies outside the movie");
        return -50;
    }
    const int64_t movie_scale = qt_movie_time_scale(source);
    for (int32_t i = 1; i <= qt_movie_track_count(source); ++i) {
        qt_track track = qt_movie_ind_track(source, i);
        qt_media media = qt_track_media(track);
        // A null `wanted` accepts every video track; other kinds of media are passed over before
        // it is asked.
        if (!media || qt_media_handler_type(media) != qt_video_type || (wanted && !wanted(qt_video_type))) continue;
        // The run in media time: from the sample the run starts on to the last one it shows.
        const int32_t shown = qt_track_time_to_media_time(track, start);
        if (shown < 0) continue;
        const int64_t media_scale = qt_media_time_scale(media);
        // Adding half the divisor rounds to the nearest media unit: 100 movie units at a scale of
        // 600 and a media scale of 2997 give (299700 + 300) / 600 = 500, for an exact 499.5. The
        // run is then cut at the end of the media.
        const int32_t length = int32_t(std::min<int64_t>((int64_t(duration) * media_scale + movie_scale / 2) / movie_scale,
                                                         qt_media_duration(media) - shown));
        int32_t unused = 0;
        int32_t first = qt_media_time_to_sample_num(media, shown, &unused, &unused);
        // The last unit shown is looked up, not the one after it, so a run that ends where a
        // sample ends does not pull in the next sample: from 0 with a length of 100, the lookup is
        // at 99.
        const int32_t last = qt_media_time_to_sample_num(media, shown + std::max(length, 1) - 1, &unused, &unused);
        if (length < 1 || first < 1 || last < first) continue;
        // A picture that depends on earlier ones comes with them, from its key frame.
        while (first > 1 && !qt_media_sample_is_key(media, first)) --first;
        // Only `first` was moved back to the key frame. `shown` still marks where the picture
        // starts, which lets copy_media_run hide the extra samples.
        if (int16_t rc = copy_media_run(movie, track, first, last, shown, length, made)) return rc;
    }
    qt_set_error(0);
    return 0;
}

// Copies the MP3 streams of a sound file, one track each, up to `limit` in movie units; a limit of
// zero or less means the whole file. A sound stream in another codec or with more than two
// channels fails the call, while streams that are not sound are ignored.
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
        // With the sample rate as media scale, one media unit is one sample frame, so a packet
        // lasts as many units as it has frames.
        if (!t || qt_new_out_track_media(t, qt_sound_type, par->sample_rate) != 0 || qt_begin_out_media_edits(t) != 0) {
            // Leaving the loop instead of returning lets the shared clean-up below close the input
            // file.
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
        // The rate is 16.16 fixed point. 48000 becomes 0xBB800000, which sets the top bit, so the
        // shift is done on an unsigned value.
        put_be32(&d[32], uint32_t(par->sample_rate) << 16);
        // An MPEG-1 Layer III packet holds 1152 sample frames, the figure used when the stream
        // states none. The sample durations below fall back to the same number, and the two must
        // agree.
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
        // A packet without a timestamp counts as starting at 0, so a positive limit does not drop
        // it.
        const int64_t start = packet->pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(packet->pts, st->time_base, {1, int(movie_scale)});
        // A packet that starts before the limit is copied whole. Later ones are skipped without
        // ending the loop, because packets of another stream may still start before the limit.
        if (found != tracks.end() && packet->size > 0 && (limit <= 0 || start < limit)) {
            const int32_t frames = st->codecpar->frame_size > 0 ? st->codecpar->frame_size : 1152;
            rc = qt_add_out_media_sample(found->second, packet->data, packet->size, frames, descriptions[packet->stream_index],
                                         1, 0, nullptr);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    // With a limit of 300 at a movie scale of 600, and 44100 Hz sound timed from 0, 20 packets of
    // 1152 frames are kept. That makes 23040 frames, of which the edit shows 22050.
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
    // A dot ahead of the file name belongs to a directory, as in "/a.b/shot12". The name then has
    // no extension and its number is looked for at the very end.
    if (dot == std::string::npos || dot < name) dot = path.size();
    size_t end = dot;
    // Only the digits directly before the extension count: "take2_shot0012.png" gives 0012, not 2.
    size_t start = end;
    while (start > name && isdigit(uint8_t(path[start - 1]))) --start;
    // Nine digits at most keep the number within a 32-bit integer, so std::stoll below cannot fail
    // on its size.
    if (start == end || end - start > 9) return false;
    // image2 reads the pattern like a printf format, so a plain '%' ahead of the number is
    // doubled: "50%_07.png" becomes "50%%_%02d.png".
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
    // Steps down until a file is missing or 0 is reached. With 0010 to 0012 on disk and no 0009, a
    // start from 0012 ends at 10.
    while (*first > 0) {
        std::string number = std::to_string(*first - 1);
        // Puts back the leading zeros, so that the file before 0100 is sought as 0099 and not as
        // 99.
        if (number.size() < width) number.insert(0, width - number.size(), '0');
        struct stat info;
        if (stat((head + number + tail).c_str(), &info) != 0) break;
        --*first;
    }
    return true;
}

}  // namespace

// Makes one video track from a numbered image series, each image a key sample of `sample_duration`
// units at `time_scale`. `image` may be a file in the middle of the series: sequence_pattern moves
// the start down to the lowest number it reaches without a gap, so images before the named one are
// copied too.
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
    // Without a start number, image2 tries only a few numbers from 0 upwards and would miss a
    // series that begins at 100.
    av_dict_set_int(&options, "start_number", first, 0);
    AVFormatContext* format = nullptr;
    int result = avformat_open_input(&format, pattern.c_str(), image2, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, so it is freed
    // whether or not the open worked.
    av_dict_free(&options);
    if (result < 0 || avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams < 1) {
        // A failed open leaves `format` null; there is a context to close only when a later step
        // failed.
        if (format) avformat_close_input(&format);
        qt_set_error(qt_err_no_movie_found, "the images cannot be read");
        return qt_err_no_movie_found;
    }
    const AVCodecParameters* par = format->streams[0]->codecpar;
    tb_ostype type = qt_stream_codec_type(format->streams[0], false);
    int depth = par->bits_per_coded_sample > 0 && par->bits_per_coded_sample <= 32 ? par->bits_per_coded_sample : 24;
    const qt_image_codec_entry* e = qt_find_image_codec(type);
    // One description, built from the parameters of the stream, serves all images of the series.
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
