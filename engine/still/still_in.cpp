// The still-picture input and the still file of a job.
#include "engine/still/still.h"

#include "base/error_hook.h"
#include "base/text_res.h"
#include "engine/engine_hooks.h"
#include "engine/source/media_in.h"
#include "engine/media_names.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/process_state.h"
#include "engine/source/qt_input.h"
#include "engine/quicktime/qt_vcompress.h"
#include "framework/media_view_env.h"
#include "output/still/still_files.h"
#include "platform/quicktime/qt_graphics.h"
#include "platform/toolbox/tb_byte_order.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"
#include "video/video_path.h"

#include <cstdio>
#include <cstring>

// Opens a picture file as the current source and, on the job side, writes the finished still to
// disk. Opening fills this one shared record and draws the picture once into its 32-bit offscreen,
// from which the display copy and the panel's lines are later taken. A job goes through
// still_preflight first; still_out_write comes after the frame has been filtered and compressed,
// as it reads the results from g_qt_vcompress and video_state.
still_in_state g_still_in;

namespace {

// Null until a file is open, and still_in_dispose passes it on in that state too.
qt_image_importer importer() { return static_cast<qt_image_importer>(g_still_in.importer); }

std::string text_or(int16_t id, const char* fallback)
{
    char text[256];
    text_res_get_into(text, id, sizeof text);
    return text[0] ? text : fallback;
}

// Formats a numbered text whose pattern takes the given values.
template <typename... Args>
std::string format_text(int16_t id, const char* fallback, Args... args)
{
    // The text serves as the printf pattern, so its conversions must agree with the arguments in
    // number and type: "%d x %d" needs two integers. Results are cut at 299 characters.
    const std::string pattern = text_or(id, fallback);
    char out[300];
    std::snprintf(out, sizeof out, pattern.c_str(), args...);
    return out;
}

}  // namespace

still_env& still_environment()
{
    static still_env env;
    return env;
}

void still_init()
{
    still_in_dispose();
    // The image is looked up at each call, so the view follows the current picture and gets null
    // once it is disposed of.
    media_view_services().still_picture = [] { return g_still_in.image; };
}

int16_t still_in_dispose()
{
    if (g_still_in.image)
        qt_dispose_gworld(g_still_in.image);
    qt_image_import_close(importer());
    // Resetting the whole record drops the freed pointers together with the old description and
    // colour table, which makes a second call harmless to the image.
    g_still_in = still_in_state{};
    return 0;
}

// Uses an importer of its own, so the picture currently open in g_still_in is not disturbed. On a
// failed open the flag is already false.
int16_t still_get_color_table(const tb_fsspec* file_spec, qt_color_table* table, bool* has_table)
{
    *has_table = false;
    qt_image_importer reader = nullptr;
    const std::string path = media_pstr(file_spec->name);
    if (int16_t error = qt_image_import_open(path.c_str(), &reader))
        return error;
    *has_table = qt_image_import_color_table(reader, table);
    qt_image_import_close(reader);
    return 0;
}

int16_t still_in_open_file(const tb_fsspec* file_spec)
{
    // The previous picture goes first, so a failed open leaves no picture rather than the old one.
    still_in_dispose();
    media_in_fields().in_spec = *file_spec;
    const std::string path = media_pstr(file_spec->name);
    qt_image_importer reader = nullptr;
    if (int16_t error = qt_image_import_open(path.c_str(), &reader)) {
        // This error is returned unreported, so the caller can tell an unsupported file from a
        // broken one. Other open errors are reported here and come back as the silent code.
        if (error == qt_err_cant_find_handler)
            return error;
        error_report(error, 1510);
        return error_code_silent;
    }
    // Stored before the steps that can still fail, so that the next still_in_dispose closes it
    // even after an error below.
    g_still_in.importer = reader;
    g_still_in.bounds = qt_image_import_bounds(reader);
    media_in_fields().in_width = int16_t(qt_rect_width(g_still_in.bounds));
    media_in_fields().in_height = int16_t(qt_rect_height(g_still_in.bounds));
    g_still_in.description = qt_image_import_description(reader);
    g_still_in.has_color_table = qt_image_import_color_table(reader, &g_still_in.color_table);
    // A still counts as one unit of a 600 scale, that is 1/600 of a second.
    g_time.src_scale = 600;
    g_time.src_duration = 1;
    media_in_fields().in_has_video = true;
    media_in_fields().in_has_decoded_video = true;
    if (int16_t error = qt_new_gworld(&g_still_in.image, 32, &g_still_in.bounds, nullptr, 0)) {
        // Whatever the failed call left in the pointer must not reach still_in_dispose, which
        // frees any image that is not null.
        g_still_in.image = nullptr;
        return error;
    }
    return qt_image_import_draw(reader, g_still_in.image);
}

int16_t still_in_open(const tb_fsspec* file_spec, int32_t ignored)
{
    (void)ignored;
    if (int16_t error = still_in_open_file(file_spec))
        return error;
    const qt_input_env& env = qt_input_environment();
    // Both window hooks are optional. The window is shown only after its creation succeeded, and
    // the picture stays open if either fails.
    if (env.win_in_create)
        if (int16_t error = env.win_in_create())
            return error;
    if (env.win_in_show)
        return env.win_in_show();
    return 0;
}

int16_t stills_copybits_scaled(qt_gworld dest)
{
    if (!g_still_in.image || !dest)
        return -1;
    const qt_gworld saved = qt_get_gworld();
    // Colours belong to the current port, so the destination is made current before they are read,
    // and they are put back before the former port returns. Black on white keeps the copy from
    // being tinted.
    qt_set_gworld(dest);
    const qt_rgb_color fore = qt_get_fore_color(), back = qt_get_back_color();
    qt_rgb_fore_color({0, 0, 0});
    qt_rgb_back_color({0xFFFF, 0xFFFF, 0xFFFF});
    const int16_t error = qt_copy_bits(g_still_in.image, dest, g_still_in.bounds, qt_gworld_bounds(dest), qt_dither_copy);
    qt_rgb_fore_color(fore);
    qt_rgb_back_color(back);
    qt_set_gworld(saved);
    return error;
}

void still_info_lines(std::vector<std::string>* lines)
{
    lines->clear();
    // The fixed part of a QuickTime image description is 86 bytes, and the fields read below lie
    // within it.
    if (!g_still_in.image || g_still_in.description.size() < 86)
        return;
    const uint8_t* d = g_still_in.description.data();
    std::string name = qt_image_import_name(importer());
    if (name == "JFIF")
        name = "JPEG";
    if (!name.empty())
        lines->push_back(name);
    lines->push_back(format_text(23141, "%d x %d", qt_rect_width(g_still_in.bounds), qt_rect_height(g_still_in.bounds)));
    // The codec name is a Pascal string in a 32-byte field: a length byte at 50, then at most 31
    // characters. A stored length of 40 is therefore taken as 31.
    const size_t name_length = d[50] < 32 ? d[50] : 31;
    if (name_length > 0)
        lines->push_back(format_text(23142, "%s", std::string(reinterpret_cast<const char*>(d + 51), name_length).c_str()));
    const int32_t quality = int32_t(get_be32(d + 28));
    const std::string quality_text = quality == 0 ? std::string() : format_text(23143, "%d", quality);
    char depth_name[40] = {};
    media_depth_name(false, int16_t(get_be16(d + 82)), depth_name);
    lines->push_back(quality_text + ", " + depth_name);
}

int16_t still_preflight()
{
    // A hook that is not installed counts the same as an absent source.
    if (!engine_source().present || !engine_source().present())
        return -1;
    if (!engine_source().has_video || !engine_source().has_video()) {
        error_report(-1, 1308);
        return error_code_silent;
    }
    // A still has no fades and no high-quality first or last frame.
    for (uint8_t item = 1; item <= 4; ++item)
        settings_option_set(1, 9, item, 0);
    settings_record& job = g_settings_process;
    // JPEG and PNG force their codec whatever was chosen; PICT and QuickTime image keep the job's
    // own.
    if (job.output_format == format_jpeg || job.output_format == format_png) {
        job.video_encode_quicktime_codec_type = tb_fourcc(job.output_format == format_jpeg ? "jpeg" : "raw ");
        job.video_encode_quicktime_codec_manufacturer = tb_fourcc("appl");
        job.video_encode_data_rate_mode = 1;
    }
    return 0;
}

still_compressed_frame still_current_frame()
{
    still_compressed_frame frame;
    // Both pointers lead into g_qt_vcompress and copy nothing, so they hold only until the next
    // compression or clearing of its buffer.
    frame.description = &g_qt_vcompress.image_desc;
    frame.data = &g_qt_vcompress.data_buffer;
    // The compressed frame's own size: the size the data-rate figures count may be cut to the
    // rate's budget for a frame, which would cut the file.
    frame.size = g_qt_vcompress.frame_size;
    return frame;
}

namespace {

// The frame must decompress before a PICT records it: decompressed into an offscreen of the
// picture's depth, as the picture would be drawn.
int16_t check_pict_frame(const still_frame& frame)
{
    const std::vector<uint8_t>& desc = *frame.description;
    // The rectangle takes height before width: a 640 by 480 frame gives {0, 0, 480, 640}.
    const qt_rect box{0, 0, int16_t(get_be16(&desc[34])), int16_t(get_be16(&desc[32]))};
    const int16_t depth = int16_t(get_be16(&desc[82]));
    const int16_t offscreen_depth = still_pict_offscreen_depth(depth);
    qt_color_table grey;
    // QuickTime marks grey depths by adding 32, so 40 is 8-bit grey. The grey table is used only
    // when the description's table field is 0xFFFF; otherwise the offscreen is made with a null
    // table.
    const bool grey_table = depth > 32 && get_be16(&desc[84]) == 0xFFFF && qt_get_grey_table(depth, &grey);
    qt_gworld world = nullptr;
    if (int16_t error = qt_new_gworld(&world, offscreen_depth, &box, grey_table ? &grey : nullptr, 0))
        return error;
    qt_lock_pixels(world);
    const int16_t error = qt_decompress_image(desc, frame.data, frame.size, world, box);
    qt_dispose_gworld(world);
    return error;
}

int16_t write_png(const tb_fsspec& file_spec)
{
    std::vector<uint8_t> png;
    // The PNG is made from the filtered picture, not from the compressed frame. The tests run in
    // order, so nothing is written unless the export succeeded.
    const qt_gworld source = video_state.final_buffer;
    if (!source || qt_export_png(source, g_settings_process.video_encode_depth_value, &png) != 0 ||
        stills_write_PNG(file_spec, png) != 0) {
        error_report_text(-1, "Unable to save PNG file!");
        return error_code_silent;
    }
    return 0;
}

}  // namespace

int16_t still_out_write()
{
    // A reference to the job's shared record, so the name settled here is also the one later steps
    // find there.
    tb_fsspec& file_spec = g_media_out.work_spec;
    std::memcpy(file_spec.name, g_media_out.final_name, sizeof file_spec.name);
    if (int16_t error = media_unique_out_name(&file_spec, 4))
        return error;
    const still_compressed_frame compressed = still_current_frame();
    still_frame frame;
    frame.description = compressed.description;
    frame.data = compressed.data->data();
    // A size beyond the buffer becomes 0 so that no writer reads past its end: 5000 against a
    // buffer of 4096 gives 0, which PICT then refuses.
    frame.size = compressed.size <= int32_t(compressed.data->size()) ? compressed.size : 0;
    switch (g_settings_process.output_format) {
    case format_jpeg:
        return stills_write_JPEG(file_spec, frame);
    case format_png:
        return write_png(file_spec);
    case format_pict:
        // check_pict_frame reads fields up to byte 85 without testing the length, so this test has
        // to come first.
        if (frame.size <= 0 || frame.description->size() < 86)
            return -1;
        if (int16_t error = check_pict_frame(frame))
            return error;
        return stills_write_PICT(file_spec, frame);
    case format_qtif:
        return stills_write_QTIF(file_spec, frame);
    default:
        return -1;
    }
}
