// The movie writer: work file with the data first, movie atom appended at the end.
#include "platform/quicktime/qt_out_movie.h"

#include "platform/quicktime/qt_atoms.h"
#include "platform/quicktime/qt_internal.h"
#include "platform/quicktime/qt_out_atoms.h"
#include "platform/toolbox/tb_byte_order.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// 16-byte data atom header: size 1 and a 64-bit size behind the type, so the data may grow
// past 4 GB without moving.
constexpr int64_t data_header_size = 16;

// Success also resets the error kept by qt_set_error, so a failure of an earlier call does not
// linger after one that worked.
int16_t ok()
{
    qt_set_error(0);
    return 0;
}

// The matrix mixes two fixed-point forms: the first two columns are 16.16, where 1.0 is 0x10000,
// and the last is 2.30, where 1.0 is 0x40000000.
void identity(int32_t m[9])
{
    const int32_t id[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    std::copy(id, id + 9, m);
}

}  // namespace

qt_out_track_rec::qt_out_track_rec() { identity(matrix); }

// Starts a movie by writing the header of its data atom; the caller releases the record with
// qt_dispose_out_movie. Samples then go straight to the file through qt_add_out_media_sample,
// while tracks, edits and user data stay in memory until qt_add_out_movie_resource appends the
// movie atom and closes the file. An existing file at `path` is emptied, and `out` is null after a
// failure.
int16_t qt_create_out_movie(const char* path, int32_t time_scale, qt_out_movie* out)
{
    *out = nullptr;
    if (!path || !*path) return qt_fail(-37, "no file name for the movie");
    if (time_scale < 1) return qt_fail(-50, "a movie time scale must be positive");
    FILE* f = fopen(path, "wb");
    if (!f) return qt_fail(qt_write_error(), "the movie file cannot be created");
    uint8_t header[data_header_size] = {};
    put_be32(header, 1);
    put_be32(header + 4, tb_fourcc("mdat"));
    // For now the size counts the header alone; qt_add_out_movie_resource writes the final figure
    // over it.
    put_be64(header + 8, data_header_size);
    if (fwrite(header, 1, sizeof header, f) != sizeof header) {
        // The code is taken before fclose and remove, either of which can change errno.
        int16_t code = qt_write_error();
        fclose(f);
        remove(path);
        return qt_fail(code, "the movie file cannot be written");
    }
    auto* movie = new qt_out_movie_rec;
    movie->path = path;
    movie->file = f;
    movie->data_end = data_header_size;
    movie->time_scale = time_scale;
    identity(movie->matrix);
    *out = movie;
    return ok();
}

// Frees the movie together with its tracks, so track and media handles die with it. A file still
// open is closed without a movie atom; disposing does not finish the movie.
void qt_dispose_out_movie(qt_out_movie movie)
{
    if (!movie) return;
    if (movie->file) fclose(movie->file);
    for (qt_out_track_rec* t : movie->tracks) delete t;
    delete movie;
}

int16_t qt_set_out_movie_time_scale(qt_out_movie movie, int32_t time_scale)
{
    if (!movie) return qt_fail(qt_err_invalid_movie, "no movie");
    if (time_scale < 1) return qt_fail(-50, "a movie time scale must be positive");
    // Edits are kept in movie units: carry them over to the new scale.
    for (qt_out_track_rec* t : movie->tracks) {
        for (qt_out_edit& e : t->edits) e.duration = qt_rescale(e.duration, movie->time_scale, time_scale);
    }
    // The old scale has to stay in place until the edits are converted: 1200 units at 600 become
    // 180000 at 90000. Media start times are in media units and need no change.
    movie->time_scale = time_scale;
    return ok();
}

int32_t qt_out_movie_time_scale(qt_out_movie movie) { return movie ? int32_t(movie->time_scale) : 0; }

// The movie lasts as long as its longest track, counting empty edits.
int32_t qt_out_movie_duration(qt_out_movie movie)
{
    int64_t d = 0;
    if (movie) {
        for (qt_out_track_rec* t : movie->tracks) d = std::max<int64_t>(d, qt_out_track_duration(t));
    }
    return int32_t(d);
}

void qt_set_out_movie_matrix(qt_out_movie movie, const int32_t matrix[9])
{
    if (movie) std::copy(matrix, matrix + 9, movie->matrix);
}

void qt_set_out_movie_poster_time(qt_out_movie movie, int32_t time)
{
    if (movie) movie->poster_time = time;
}

// Covers the largest track width and height from the origin, without looking at the track
// matrices; qt_out_movie_natural_bounds takes positions into account. The shift drops the fraction
// of the 16.16 sizes.
qt_rect qt_out_movie_box(qt_out_movie movie)
{
    qt_rect box{0, 0, 0, 0};
    if (!movie) return box;
    for (qt_out_track_rec* t : movie->tracks) {
        box.right = std::max<int16_t>(box.right, int16_t(t->width >> 16));
        box.bottom = std::max<int16_t>(box.bottom, int16_t(t->height >> 16));
    }
    return box;
}

const std::string& qt_out_movie_path(qt_out_movie movie)
{
    // Gives the null case a string that outlives the call. For a real movie the reference points
    // into the record and ends with it.
    static const std::string none;
    return movie ? movie->path : none;
}

// Appends without looking for the type, so a type can occur several times; qt_set_out_user_data is
// the call that replaces.
int16_t qt_add_out_user_data(qt_out_movie movie, tb_ostype type, const std::vector<uint8_t>& data)
{
    if (!movie) return qt_fail(qt_err_invalid_movie, "no movie");
    movie->user_data.push_back({type, data});
    return ok();
}

// Stores the text as a 16-bit length, a 16-bit region and the bytes without a terminator, so "abc"
// takes 7 bytes. The length field sets the limit of 65535.
int16_t qt_add_out_user_data_text(qt_out_movie movie, tb_ostype type, const std::string& text, int16_t region)
{
    if (text.size() > 0xFFFF) return qt_fail(-50, "a user-data text is longer than 65535 bytes");
    std::vector<uint8_t> data(4 + text.size());
    put_be16(data.data(), uint32_t(text.size()));
    put_be16(data.data() + 2, uint16_t(region));
    memcpy(data.data() + 4, text.data(), text.size());
    return qt_add_out_user_data(movie, type, data);
}

int16_t qt_add_out_track_user_data(qt_out_track track, tb_ostype type, const std::vector<uint8_t>& data)
{
    if (!track) return qt_fail(qt_err_invalid_track, "no track");
    track->user_data.push_back({type, data});
    return ok();
}

// Replaces the first item of the type and leaves further ones alone; without such an item it adds
// one.
int16_t qt_set_out_user_data(qt_out_movie movie, tb_ostype type, const std::vector<uint8_t>& data)
{
    if (!movie) return qt_fail(qt_err_invalid_movie, "no movie");
    for (qt_out_user_item& item : movie->user_data) {
        if (item.type == type) {
            item.data = data;
            return ok();
        }
    }
    return qt_add_out_user_data(movie, type, data);
}

// `index` counts from 1 among the items of the same type. One below 1 or beyond the last finds
// nothing and leaves `out` untouched.
bool qt_get_out_user_data(qt_out_movie movie, tb_ostype type, int32_t index, std::vector<uint8_t>* out)
{
    if (!movie) return false;
    for (const qt_out_user_item& item : movie->user_data) {
        if (item.type == type && --index == 0) {
            *out = item.data;
            return true;
        }
    }
    return false;
}

// The movie owns the new track, whose id is its place in the movie counted from 1. The track takes
// no samples until qt_new_out_track_media gives it a type and scale. Null means failure, with the
// reason in the stored error.
qt_out_track qt_new_out_track(qt_out_movie movie, qt_fixed width, qt_fixed height, int16_t volume)
{
    if (!movie) {
        qt_fail(qt_err_invalid_movie, "no movie");
        return nullptr;
    }
    auto* t = new qt_out_track_rec;
    t->movie = movie;
    t->track_id = int32_t(movie->tracks.size()) + 1;
    t->width = width;
    t->height = height;
    t->volume = volume;
    movie->tracks.push_back(t);
    ok();
    return t;
}

int16_t qt_new_out_track_media(qt_out_track track, tb_ostype type, int32_t time_scale)
{
    if (!track) return qt_fail(qt_err_invalid_track, "no track");
    if (time_scale < 1) return qt_fail(-50, "a media time scale must be positive");
    // A type of 0 marks a track without media, and the media can be set just once, so the unit of
    // samples already added cannot change under them.
    if (track->type != 0) return qt_fail(qt_err_invalid_media, "the track has its media already");
    track->type = type;
    track->media_scale = time_scale;
    return ok();
}

// A track and its media are one record, which is why callers can pass a track where a media is
// expected. The result is null until the media exists.
qt_out_media qt_out_track_media(qt_out_track track) { return track && track->type != 0 ? track : nullptr; }

int32_t qt_out_movie_track_count(qt_out_movie movie) { return movie ? int32_t(movie->tracks.size()) : 0; }

// `index` counts from 1 among the tracks of this type, not among all tracks.
qt_out_track qt_out_movie_ind_track_type(qt_out_movie movie, int32_t index, tb_ostype type)
{
    if (!movie) return nullptr;
    for (qt_out_track_rec* t : movie->tracks) {
        if (t->type == type && --index == 0) return t;
    }
    return nullptr;
}

void qt_set_out_track_layer(qt_out_track track, int16_t layer)
{
    if (track) track->layer = layer;
}

void qt_set_out_track_matrix(qt_out_track track, const int32_t matrix[9])
{
    if (track) std::copy(matrix, matrix + 9, track->matrix);
}

void qt_get_out_track_matrix(qt_out_track track, int32_t matrix[9])
{
    if (track) {
        std::copy(track->matrix, track->matrix + 9, matrix);
    } else {
        identity(matrix);
    }
}

void qt_set_out_track_enabled(qt_out_track track, bool enabled)
{
    if (track) track->enabled = enabled;
}

bool qt_out_track_enabled(qt_out_track track) { return track && track->enabled; }

void qt_out_track_dimensions(qt_out_track track, qt_fixed* width, qt_fixed* height)
{
    *width = track ? track->width : 0;
    *height = track ? track->height : 0;
}

// Unites the track rectangles, each moved by its matrix's translation; a track without width or
// height, such as sound, takes no part. A track 320 wide moved right by 100 spans 100 to 420.
qt_rect qt_out_movie_natural_bounds(qt_out_movie movie)
{
    qt_rect box{0, 0, 0, 0};
    if (!movie) return box;
    bool first = true;
    for (const qt_out_track_rec* t : movie->tracks) {
        if (t->width == 0 || t->height == 0) continue;
        // Translation is the matrix's third row, 16.16.
        int32_t left = t->matrix[6] >> 16;
        int32_t top = t->matrix[7] >> 16;
        int32_t right = left + int32_t(t->width >> 16);
        int32_t bottom = top + int32_t(t->height >> 16);
        auto clamp16 = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); };
        // The first visible track sets the box instead of being merged with the zero one, which
        // would otherwise pull the origin into a movie whose pictures all lie away from it.
        if (first) {
            box = {clamp16(top), clamp16(left), clamp16(bottom), clamp16(right)};
            first = false;
            continue;
        }
        box.top = std::min(box.top, clamp16(top));
        box.left = std::min(box.left, clamp16(left));
        box.bottom = std::max(box.bottom, clamp16(bottom));
        box.right = std::max(box.right, clamp16(right));
    }
    return box;
}

// References are grouped by type, each group in the order of the calls, and the same target can be
// listed twice. Both tracks must belong to the same movie.
int16_t qt_add_out_track_reference(qt_out_track track, qt_out_track to, tb_ostype type)
{
    if (!track || !to || track->movie != to->movie) return qt_fail(qt_err_invalid_track, "no track to refer to");
    for (auto& ref : track->references) {
        if (ref.first == type) {
            ref.second.push_back(to);
            return ok();
        }
    }
    track->references.push_back({type, {to}});
    return ok();
}

qt_out_movie qt_out_track_movie(qt_out_track track)
{
    return track ? track->movie : nullptr;
}

int32_t qt_out_track_reference_count(qt_out_track track, tb_ostype type)
{
    if (!track) return 0;
    for (const auto& ref : track->references) {
        if (ref.first == type) return int32_t(ref.second.size());
    }
    return 0;
}

void qt_set_out_media_graphics_mode(qt_out_media media, int16_t mode, uint16_t red, uint16_t green, uint16_t blue)
{
    if (!media) return;
    media->graphics_mode = mode;
    media->op_color[0] = red;
    media->op_color[1] = green;
    media->op_color[2] = blue;
}

int16_t qt_set_out_media_input_map(qt_out_media media, const uint8_t* data, int32_t size)
{
    if (!media) return qt_fail(qt_err_invalid_track, "no media");
    // The file keeps the root's children (the track input atoms), not the container's
    // header and root atom.
    constexpr int32_t root_at = 12, header = 20;
    if (!data || size < root_at + header) return qt_fail(-50, "an input map shorter than its header");
    const uint32_t root_size = get_be32(data + root_at);
    // The root's size counts its own 20-byte header and must fit behind the first 12 bytes. In a
    // container of 72 bytes it can be 60 at most, which leaves the 40 bytes from 32 to 72 to keep;
    // a size of 20 gives an empty map.
    if (root_size < uint32_t(header) || root_size > uint32_t(size - root_at))
        return qt_fail(qt_err_invalid_atom_container, "a damaged input map");
    media->input_map.assign(data + root_at + header, data + root_at + root_size);
    return ok();
}

void qt_set_out_track_load_settings(qt_out_track track, int32_t preload_time, int32_t preload_duration,
                                    int32_t preload_flags, int32_t default_hints)
{
    if (!track) return;
    // Tells settings that are all zero from settings that were not given.
    track->has_load = true;
    track->load[0] = preload_time;
    track->load[1] = preload_duration;
    track->load[2] = preload_flags;
    track->load[3] = default_hints;
}

int16_t qt_set_out_media_property_atom(qt_out_media media, const std::vector<uint8_t>& container)
{
    if (!media || media->type == 0) return qt_fail(qt_err_invalid_media, "no media");
    media->property_atom = container;
    return ok();
}

// Opens the media for qt_add_out_media_sample, which refuses samples otherwise. The state is a
// plain flag, so repeated calls do not nest and one qt_end_out_media_edits closes them all.
int16_t qt_begin_out_media_edits(qt_out_media media)
{
    if (!media || media->type == 0) return qt_fail(qt_err_invalid_media, "no media");
    media->editing = true;
    return ok();
}

int16_t qt_end_out_media_edits(qt_out_media media)
{
    if (!media || media->type == 0) return qt_fail(qt_err_invalid_media, "no media");
    media->editing = false;
    return ok();
}

// Appends the bytes to the movie file and records them as one chunk, which may hold several
// samples of equal duration. `size` covers the whole chunk: 4 samples lasting 10 units each move
// the media's end on by 40. The samples stay invisible until qt_insert_out_media puts an edit over
// them.
int16_t qt_add_out_media_sample(qt_out_media media, const uint8_t* data, int32_t size, int32_t duration_per_sample,
                                const std::vector<uint8_t>& description, int32_t samples, int16_t flags,
                                int64_t* sample_time)
{
    if (!media || media->type == 0) return qt_fail(qt_err_invalid_media, "no media");
    if (!media->editing) return qt_fail(qt_err_invalid_media, "media edits have not begun");
    qt_out_movie_rec* movie = media->movie;
    if (!movie->file) return qt_fail(qt_err_invalid_movie, "the movie file is closed");
    if (!data || size < 1 || duration_per_sample < 1 || samples < 1 || description.size() < 16) {
        return qt_fail(-50, "a media sample needs data, a duration and a description");
    }
    // A new description is added; a repeated one is reused.
    int32_t desc_index = 0;
    for (size_t i = 0; i < media->descriptions.size(); ++i) {
        if (media->descriptions[i] == description) desc_index = int32_t(i) + 1;
    }
    // Description numbers start at 1, which leaves 0 free to mean that no match was found.
    if (desc_index == 0) {
        media->descriptions.push_back(description);
        desc_index = int32_t(media->descriptions.size());
    }
    if (fwrite(data, 1, size_t(size), movie->file) != size_t(size)) {
        return qt_fail(qt_write_error(), "the movie data cannot be written");
    }
    // The chunk is recorded and the totals move only once the bytes are written, so a failed write
    // adds no sample to the media.
    qt_out_chunk c;
    c.offset = movie->data_end;
    c.size = size;
    c.samples = samples;
    c.duration = duration_per_sample;
    c.description = desc_index;
    c.key = (flags & qt_media_sample_not_sync) == 0;
    // The sample starts where the media ended so far, so the time is read before the duration
    // grows.
    if (sample_time) *sample_time = media->media_duration;
    media->chunks.push_back(c);
    media->media_duration += int64_t(samples) * duration_per_sample;
    media->sample_total += samples;
    movie->data_end += size;
    return ok();
}

int64_t qt_out_media_duration(qt_out_media media) { return media ? media->media_duration : 0; }
int32_t qt_out_media_time_scale(qt_out_media media) { return media ? int32_t(media->media_scale) : 0; }
int32_t qt_out_media_sample_count(qt_out_media media) { return media ? int32_t(media->sample_total) : 0; }

// Finds a sample by its number, counted from 1, by walking the chunks. Null result pointers are
// skipped, and a number past the last sample returns false.
bool qt_out_media_sample_info(qt_out_media media, int32_t sample, int64_t* time, int64_t* duration,
                              int32_t* size, bool* key)
{
    if (!media || sample < 1) return false;
    int64_t t = 0;
    int64_t n = sample;
    for (const qt_out_chunk& c : media->chunks) {
        // `n` is now the sample's place within this chunk. With 3 samples of 10 units and then 2
        // of 20, sample 5 becomes the second of the later chunk and starts at 30 + 20 = 50.
        if (n <= c.samples) {
            if (time) *time = t + (n - 1) * c.duration;
            if (duration) *duration = c.duration;
            // A chunk stores just its total size, so for several samples this is their average,
            // rounded down. The key flag likewise belongs to the whole chunk.
            if (size) *size = c.samples == 1 ? c.size : int32_t(c.size / c.samples);
            if (key) *key = c.key;
            return true;
        }
        n -= c.samples;
        t += int64_t(c.samples) * c.duration;
    }
    return false;
}

// Finishes the file, and can be called once. The movie atom is built from the tracks as they
// stand, so edits, matrices and user data have to be in place before; later changes do not reach
// the file.
int16_t qt_add_out_movie_resource(qt_out_movie movie)
{
    if (!movie) return qt_fail(qt_err_invalid_movie, "no movie");
    if (!movie->file) return qt_fail(qt_err_invalid_movie, "the movie file is closed");
    std::vector<uint8_t> moov;
    qt_out_build_movie_atom(movie, &moov);
    FILE* f = movie->file;
    // Clearing the handle first marks the movie as closed whatever happens next: more samples and
    // a second call are refused, and qt_dispose_out_movie does not close the file again.
    movie->file = nullptr;
    uint8_t size64[8];
    // The data atom starts at offset 0, so the end of the data is also its size, header included:
    // 1000 bytes of samples give 1016.
    put_be64(size64, uint64_t(movie->data_end));
    // The movie atom goes to the current end of the file before the seek back to byte 8, where the
    // 64-bit size lies behind the 32-bit size and the type. The flush brings errors of buffered
    // writes to light here.
    bool written = fwrite(moov.data(), 1, moov.size(), f) == moov.size() && fseeko(f, 8, SEEK_SET) == 0 &&
                   fwrite(size64, 1, 8, f) == 8 && fflush(f) == 0;
    int16_t code = written ? int16_t(0) : qt_write_error();
    // Closing can fail as well and then counts as a failed write, unless an earlier error is
    // already held.
    if (fclose(f) != 0 && code == 0) code = qt_write_error();
    if (code != 0) {
        // Without its movie atom the work file is no movie: nothing can take it for finished.
        truncate(movie->path.c_str(), movie->data_end);
        return qt_fail(code, "the movie resource cannot be written");
    }
    return ok();
}
