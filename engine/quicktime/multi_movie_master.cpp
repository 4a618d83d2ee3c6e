// The master reference movie of an alternates group: a movie atom holding the reference-movie
// record, one descriptor per alternate, and the default movie embedded behind it.
#include "engine/quicktime/multi_movie.h"

#include "base/error_hook.h"
#include "base/link_text.h"
#include "engine/engine_hooks.h"
#include "engine/media_out.h"
#include "engine/media_names.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_finish.h"
#include "engine/quicktime/qt_output.h"
#include "platform/quicktime/qt_graphics.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/quicktime/qt_out_movie.h"
#include "video/gdi_text_image.h"
#include "video/video_path.h"
#include "platform/toolbox/tb_byte_order.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>

multi_movie_state_rec g_multi_movie;

namespace {

constexpr int16_t err_memory = -108;
constexpr size_t url_limit = 255;

enum : int16_t {
    msg_record = 2010,
    msg_descriptor = 2011,
    msg_quality = 2012,
    msg_platform = 2014,
    msg_rate = 2015,
    msg_processor = 2016,
    msg_language = 2017,
    msg_version = 2018,
    msg_open = 2019,
    msg_write = 2020,
    msg_codecs = 2022,
    msg_embed_file = 1521,
    msg_embed_flatten = 1522,
    msg_embed_open = 1523,
    msg_movie_file = 1502,
    msg_empty_image = 1619,
    msg_picture = 2238,
    msg_compress = 2240,
    // Text 1615 is the MPEG multiplexer's: the default movie's text has an id of its own.
    msg_text = 1633,
};

// The largest side of a default-movie picture whose size comes from the preferences file.
constexpr int16_t largest_text_side = 4096;

struct atom_data {
    std::vector<uint8_t> bytes;
    atom_data& u32(uint32_t v)
    {
        uint8_t b[4];
        put_be32(b, v);
        bytes.insert(bytes.end(), b, b + 4);
        return *this;
    }
    atom_data& u16(uint16_t v)
    {
        uint8_t b[2];
        put_be16(b, v);
        bytes.insert(bytes.end(), b, b + 2);
        return *this;
    }
};

// Appends an atom at the end of the block and adds its size to its parent's and the root's
// size fields ('rmra' is the root; an 'rmda' has the root for its parent). The atom's offset
// goes into *out. -108 when the block cannot grow (it is then emptied).
int16_t ref_atom_append(std::vector<uint8_t>& block, int32_t parent, tb_ostype type, const std::vector<uint8_t>& data,
                        int32_t* out)
{
    const uint32_t size = uint32_t(data.size() + 8);
    try {
        const size_t at = block.size();
        block.resize(at + size);
        put_be32(&block[at], size);
        put_be32(&block[at + 4], type);
        std::copy(data.begin(), data.end(), block.begin() + std::ptrdiff_t(at + 8));
        if (out) *out = int32_t(at);
    } catch (const std::bad_alloc&) {
        std::vector<uint8_t>().swap(block);
        return err_memory;
    }
    const auto grow = [&](int32_t offset) { put_be32(&block[size_t(offset)], get_be32(&block[size_t(offset)]) + size); };
    if (type == tb_fourcc("rmra")) return 0;
    grow(parent);
    if (type != tb_fourcc("rmda") && parent != 0) grow(0);
    return 0;
}

// A data reference of type 'url '. The master itself is flagged self-contained (1): a reader
// plays the movie in the master's own movie atom and reads no URL, so none is written. A URL
// there would send a reader that ignores the flag (GStreamer's) back to the master, as if it
// were one of its own alternates.
std::vector<uint8_t> data_reference(bool self, const std::string& url)
{
    atom_data d;
    if (self) return d.u32(1).u32(tb_fourcc("url ")).u32(0).bytes;
    d.u32(0).u32(tb_fourcc("url ")).u32(uint32_t(url.size() + 1));
    d.bytes.insert(d.bytes.end(), url.begin(), url.end());
    d.bytes.push_back(0);
    return d.bytes;
}

std::vector<uint8_t> version_check(tb_ostype selector, uint32_t value)
{
    return atom_data{}.u32(0).u32(selector).u32(value).u32(0).u16(0).bytes;
}

std::vector<uint8_t> component_detect(tb_ostype type, tb_ostype subtype)
{
    return atom_data{}.u32(0).u32(type).u32(subtype).u32(0).u32(0).u32(0).u32(0).bytes;
}

// Appends one atom to a descriptor, noting the message of the step that failed.
struct descriptor_writer {
    std::vector<uint8_t>& block;
    int32_t descriptor = 0;
    int16_t* code;
    int16_t failed = 0;
    bool add(tb_ostype type, const std::vector<uint8_t>& data, int16_t message)
    {
        if (failed) return false;
        if (int16_t rc = ref_atom_append(block, descriptor, type, data, nullptr)) {
            *code = rc;
            failed = message;
            return false;
        }
        return true;
    }
};

void add_codec_checks(descriptor_writer& w, const multi_movie_alternate& a)
{
    if (a.video_codec) w.add(tb_fourcc("rmcd"), component_detect(tb_fourcc("imdc"), a.video_codec), msg_codecs);
    if (a.sound_codec) w.add(tb_fourcc("rmcd"), component_detect(tb_fourcc("sdec"), a.sound_codec), msg_codecs);
    if (a.mpeg) w.add(tb_fourcc("rmcd"), component_detect(tb_fourcc("mhlr"), tb_fourcc("MPEG")), msg_codecs);
}

int16_t io_error() { return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? int16_t(-34) : int16_t(-36); }

// A buffer of the caller's, or one made here and disposed of with this.
struct picture_buffer {
    qt_gworld world = nullptr;
    bool own = false;
    ~picture_buffer()
    {
        if (own) qt_dispose_gworld(world);
    }
    int16_t make(int32_t width, int32_t height)
    {
        const qt_rect bounds{0, 0, int16_t(height), int16_t(width)};
        own = true;
        return qt_new_gworld(&world, 32, &bounds, nullptr, 0);
    }
};

// White with a one-pixel black frame round its edge.
void draw_framed_rectangle(qt_gworld world)
{
    const qt_rect b = qt_gworld_bounds(world);
    const int32_t width = b.right - b.left, height = b.bottom - b.top;
    uint8_t* base = qt_gworld_base(world);
    const int32_t row_bytes = qt_gworld_row_bytes(world);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = base + size_t(y) * size_t(row_bytes);
        for (int32_t x = 0; x < width; ++x) {
            const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            put_be32(row + 4 * x, edge ? 0xFF000000u : 0xFFFFFFFFu);
        }
    }
}

// The picture chosen for default movies, drawn at its own size.
int16_t draw_chosen_picture(picture_buffer& buffer)
{
    qt_image_importer importer = nullptr;
    int16_t rc = g_multi_movie.picture_path.empty() ? int16_t(-43)
                                                     : qt_image_import_open(g_multi_movie.picture_path.c_str(), &importer);
    if (rc == 0) {
        const qt_rect b = qt_image_import_bounds(importer);
        rc = buffer.make(b.right - b.left, b.bottom - b.top);
        if (rc == 0) rc = qt_image_import_draw(importer, buffer.world);
        qt_image_import_close(importer);
    }
    return rc;
}

// The preferences' default-movie text, drawn into a picture of their size. A text that needs
// more lines than the picture holds leaves it as it is: the movie is made all the same.
int16_t draw_default_text(picture_buffer& buffer)
{
    engine_default_movie_text t;
    if (engine_ui().default_movie_text) engine_ui().default_movie_text(&t);
    if (t.width <= 0 || t.height <= 0 || t.width > largest_text_side || t.height > largest_text_side) return -50;
    if (int16_t rc = buffer.make(t.width, t.height)) return rc;
    const int16_t rc = gdi_render_text_image(buffer.world, t.text.c_str(), qt_rect{0, 0, t.height, t.width}, t.margin,
                                             t.justification, t.spare, t.font_height);
    return rc == -1 ? int16_t(0) : rc;
}

}  // namespace

int16_t multi_movie_make_default()
{
    const int16_t choice = engine_ui().default_movie_choice ? engine_ui().default_movie_choice() : int16_t(3);
    picture_buffer buffer;
    tb_ostype codec = tb_fourcc("jpeg");
    if (choice == 1 || choice == 4) {
        if (int16_t rc = draw_chosen_picture(buffer)) return process_report(rc, msg_picture);
    } else {
        if (choice == 2 || choice == 5) codec = tb_fourcc("rle ");
        buffer.world = video_state.final_buffer;
        if (!buffer.world && codec == tb_fourcc("rle ")) {
            if (int16_t rc = draw_default_text(buffer)) return process_report(rc, msg_text);
        }
        if (!buffer.world) {
            if (int16_t rc = buffer.make(320, 240)) return process_report(rc, msg_compress);
            draw_framed_rectangle(buffer.world);
        }
    }
    const qt_rect b = qt_gworld_bounds(buffer.world);
    int32_t width = b.right - b.left, height = b.bottom - b.top;
    if (!buffer.own && g_video_filters.output_size[0] > 0 && g_video_filters.output_size[1] > 0) {
        height = std::min<int32_t>(height, g_video_filters.output_size[0]);
        width = std::min<int32_t>(width, g_video_filters.output_size[1]);
    }
    std::vector<uint8_t> data, description;
    if (int16_t rc = qt_compress_picture(buffer.world, width, height, codec, 768, &data, &description)) {
        return process_report(rc, msg_compress);
    }
    if (data.empty()) return process_report(-1, msg_empty_image);
    g_multi_movie.default_path = (std::filesystem::path(g_multi_movie.master_path).parent_path() / "Default.mov").string();
    if (int16_t rc = qt_make_image_movie_file(g_multi_movie.default_path, data, description)) {
        return process_report(rc, msg_movie_file);
    }
    return 0;
}

std::string multi_movie_master_base(const std::string& master_name)
{
    return master_name.size() > 9 ? master_name.substr(0, master_name.size() - 9) : std::string();
}

void multi_movie_init() { g_multi_movie = multi_movie_state_rec{}; }

int32_t multi_movie_rate_of_speed(int32_t speed)
{
    static const int32_t rates[] = {1400, 2800, 5600, 11200, 150000, 2147483647};
    return speed >= 1 && speed <= 6 ? rates[speed - 1] : 0;
}

void multi_movie_sort_alternates(std::vector<multi_movie_alternate>& alternates)
{
    std::stable_sort(alternates.begin(), alternates.end(), [](const multi_movie_alternate& a, const multi_movie_alternate& b) {
        return int64_t(a.data_rate) + a.quality < int64_t(b.data_rate) + b.quality;
    });
}

std::string multi_movie_alternate_url(const multi_movie_alternate& alternate, const std::string& master_name,
                                      const std::string& folder_name)
{
    if (alternate.name == master_name) return link_percent_encode(master_name, false);
    std::string url;
    if (alternate.streaming_on) {
        url = alternate.server;
        if (!folder_name.empty()) url += link_percent_encode(folder_name, false) + "/";
    }
    return url + link_percent_encode(alternate.name, false);
}

int16_t multi_movie_reference_record(const std::vector<multi_movie_alternate>& alternates,
                                     const std::string& master_name, const std::string& folder_name,
                                     std::vector<uint8_t>* block, int16_t* code)
{
    block->clear();
    *code = 0;
    if ((*code = ref_atom_append(*block, 0, tb_fourcc("rmra"), {}, nullptr))) return msg_record;
    descriptor_writer w{*block, 0, code};
    const auto new_descriptor = [&] {
        if (w.failed) return false;
        if ((*code = ref_atom_append(*block, 0, tb_fourcc("rmda"), {}, &w.descriptor))) w.failed = msg_descriptor;
        return !w.failed;
    };
    const auto reference = [&](const std::string& url, bool self) {
        // A URL cut short would name another file: refuse it rather than cut it.
        if (url.size() > url_limit) {
            *code = -37;
            w.failed = msg_descriptor;
            return false;
        }
        return w.add(tb_fourcc("rdrf"), data_reference(self, url), msg_descriptor);
    };

    // The master's own movie at the slowest rate, unless a group item is the master's movie
    // and has a descriptor of its own below (one movie, one descriptor).
    const bool item_is_master = std::any_of(alternates.begin(), alternates.end(),
                                            [&](const multi_movie_alternate& a) { return a.name == master_name; });
    if (!item_is_master) {
        new_descriptor();
        reference(std::string(), true);
        w.add(tb_fourcc("rmdr"), atom_data{}.u32(0).u32(1400).bytes, msg_descriptor);
        w.add(tb_fourcc("rmqu"), atom_data{}.u32(0).bytes, msg_quality);
    }

    for (const multi_movie_alternate& a : alternates) {
        if (!new_descriptor()) break;
        const bool self = a.name == master_name;
        reference(self ? std::string() : multi_movie_alternate_url(a, master_name, folder_name), self);
        add_codec_checks(w, a);
        if (a.platform == 2) w.add(tb_fourcc("rmvc"), version_check(tb_fourcc("proc"), 1), msg_platform);
        if (a.rate_on) w.add(tb_fourcc("rmdr"), atom_data{}.u32(0).u32(uint32_t(a.data_rate)).bytes, msg_rate);
        if (a.processor_on) w.add(tb_fourcc("rmcs"), atom_data{}.u32(0).u16(uint16_t(a.processor_speed)).bytes, msg_processor);
        if (a.quality_on) w.add(tb_fourcc("rmqu"), atom_data{}.u32(uint32_t(int32_t(a.quality))).bytes, msg_quality);
        if (a.language_on) w.add(tb_fourcc("rmla"), atom_data{}.u32(0).u16(uint16_t(a.language)).bytes, msg_language);
        if (a.version_on) {
            w.add(tb_fourcc("rmvc"), version_check(tb_fourcc("qtim"), uint32_t(a.version) << 24), msg_version);
        }
    }
    return w.failed;
}

int16_t multi_movie_write_master()
{
    multi_movie_state_rec& m = g_multi_movie;
    multi_movie_sort_alternates(m.alternates);
    const std::string master_name = media_file_name(m.master_path);
    const bool own_folder = engine_ui().alternates_own_folder && engine_ui().alternates_own_folder();
    std::vector<uint8_t> block;
    int16_t code = 0;
    if (int16_t message = multi_movie_reference_record(m.alternates, master_name, own_folder ? multi_movie_master_base(master_name) : "",
                                                       &block, &code)) {
        return process_report(code, message);
    }
    FILE* f = std::fopen(m.master_path.c_str(), "wb");
    if (!f) return process_report(io_error(), msg_open);
    uint8_t header[8];
    put_be32(header, uint32_t(block.size() + 8));
    put_be32(header + 4, tb_fourcc("moov"));
    bool written = std::fwrite(header, 1, 8, f) == 8 && std::fwrite(block.data(), 1, block.size(), f) == block.size() &&
                   std::fflush(f) == 0;
    code = written ? int16_t(0) : io_error();
    if (std::fclose(f) != 0 && code == 0) code = io_error();
    if (code != 0) {
        // A master cut short would look like a finished one to a player.
        std::remove(m.master_path.c_str());
        return process_report(code, msg_write);
    }
    return 0;
}

int16_t multi_movie_embed_default()
{
    multi_movie_state_rec& m = g_multi_movie;
    std::error_code missing;
    if (!std::filesystem::is_regular_file(m.default_path, missing)) {
        std::remove(m.master_path.c_str());
        return process_report(-43, msg_embed_open);
    }
    int64_t old_size = 0;
    int16_t code = qt_flatten_movie_file_append(m.default_path.c_str(), m.master_path.c_str(), &old_size);
    int16_t message = code == 0 ? int16_t(0) : int16_t(msg_embed_flatten);
    // The master's movie atom grows over the default movie's: its header becomes a free atom,
    // so its children follow the reference record inside the master's atom.
    if (code == 0) {
        FILE* f = std::fopen(m.master_path.c_str(), "r+b");
        uint8_t size[4] = {};
        bool done = f && fseeko(f, old_size, SEEK_SET) == 0 && std::fread(size, 1, 4, f) == 4;
        const uint64_t grown = uint64_t(old_size) + get_be32(size);
        done = done && grown <= UINT32_MAX;
        uint8_t patch[8];
        put_be32(patch, uint32_t(grown));
        done = done && fseeko(f, 0, SEEK_SET) == 0 && std::fwrite(patch, 1, 4, f) == 4;
        put_be32(patch, 8);
        put_be32(patch + 4, tb_fourcc("free"));
        done = done && fseeko(f, old_size, SEEK_SET) == 0 && std::fwrite(patch, 1, 8, f) == 8 && std::fflush(f) == 0;
        if (!done) code = f ? io_error() : int16_t(-43);
        if (f && std::fclose(f) != 0 && code == 0) code = io_error();
        if (code != 0) message = msg_embed_file;
    }
    if (code != 0) {
        std::remove(m.master_path.c_str());
        return process_report(code, message);
    }
    if (std::remove(m.default_path.c_str()) != 0) return process_report(io_error(), msg_embed_file);
    return 0;
}
