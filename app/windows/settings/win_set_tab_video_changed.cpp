// The video tab's change handler: a changed control's value in the setting's units, stored
// into the edited setting, then the groups that depend on it refreshed and re-stacked.
// Typed numbers that do not fit their field are refused and the field shows the stored value
// again: nothing is wrapped, and no floating-point value outside a field's range is converted.
#include "app/services/app_web.h"
#include "app/windows/settings/win_set_panes.h"
#include "app/windows/settings/win_set_tab_video.h"
#include "app/windows/settings/win_set_tab_video_parts.h"
#include "base/tenk.h"
#include "base/text_res.h"
#include "controls/ditem.h"
#include "engine/avi/avi_codecs.h"
#include "engine/quicktime/qt_avr_profiles.h"
#include "engine/quicktime/qt_vcodec.h"
#include "engine/real/real_tables.h"
#include "engine/wm/wm_tables.h"
#include "mpeg/mpeg_settings_hooks.h"
#include "platform/toolbox/tb_memory.h"
#include "settings/settings_tabs.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <limits>

using namespace win_set_video;

namespace {

constexpr int16_t changed_options_address = 23225;

// Groups are refreshed in the order listed. This only reloads and shows or hides controls; a
// caller whose change can make groups appear or vanish follows it with group_resize, which then
// works on the new visibility.
void refresh(std::initializer_list<int16_t> items)
{
    for (int16_t item : items)
        win_set_video_refresh(item);
}

// Reading typed numbers. Each answers false (and the caller restores the field) when the text
// is no number of its kind or does not fit.
bool read_int(int16_t item, int16_t k, int32_t* out)
{
    // A control index of 0 means the group has no such control, and that counts as a failed read.
    // The edit getter answers 0 on success, hence the comparison with 0.
    const int32_t index = control(item, k);
    return index && ditem_edit_get_int(index, out) == 0;
}

// Besides the checks of read_int, this turns away infinities and NaN, so callers can compare and
// convert the result without testing for them again.
bool read_float(int16_t item, int16_t k, double* out)
{
    const int32_t index = control(item, k);
    return index && ditem_edit_get_float(index, out) == 0 && std::isfinite(*out);
}

// x times `factor`, cut toward zero, when the product lies within [low, high].
bool scaled_in_range(double x, double factor, double low, double high, int64_t* out)
{
    // The cut comes before the range test, so with a low bound of 0 a product of -0.4 becomes zero
    // and is accepted, while -1.2 becomes -1 and is refused. The finite test is needed because a
    // large product can overflow to infinity, and a NaN would slip through both comparisons.
    const double v = std::trunc(x * factor);
    if (!std::isfinite(v) || v < low || v > high)
        return false;
    *out = int64_t(v);
    return true;
}

// Accepts products from 0 to 2147483647 and leaves *out alone on failure. With a factor of 1024,
// typing 1.5 gives 1536, while 2097152 gives 2147483648, one too many, and is refused.
bool read_scaled(int16_t item, int16_t k, double factor, int32_t* out)
{
    double x = 0;
    int64_t v = 0;
    if (!read_float(item, k, &x) || !scaled_in_range(x, factor, 0, std::numeric_limits<int32_t>::max(), &v))
        return false;
    *out = int32_t(v);
    return true;
}

// The quality values the compressor really uses for those asked (both stay as asked when the
// compressor is not found).
void snap_quality()
{
    // Called for what it writes into the setting's two quality fields. Callers that need to know
    // whether a value moved compare the field before and after.
    qt_vcodec_get_compression_time(edited());
}

// The array counts from 0, so tab 6 is element 5. A failing visibility query counts as "not
// visible".
bool tab6_visible()
{
    bool visible[17] = {};
    return winset_tabs_vis(target(), visible) == 0 && visible[5];
}

// Clearing the slot after disposal keeps a second release from disposing the same handle again; an
// empty slot is simply skipped.
void release(int handle)
{
    settings_record& s = edited();
    if (s.handles[handle]) {
        tb_dispose_handle(s.handles[handle]);
        s.handles[handle] = nullptr;
    }
}

// The menu entry counts from 1 and the compressor list from 0, so entry 1 reads list position 0. A
// type of -1 means there is no compressor at that position, and the setting stays as it was.
void choose_qt_compressor(int16_t e)
{
    settings_record& s = edited();
    const tb_ostype type = qt_vcodec_type_at(int16_t(e - 1));
    const tb_ostype maker = qt_vcodec_maker_at(int16_t(e - 1));
    if (type == tb_ostype(-1))
        return;
    // Picking the current compressor again must stop here, because going on would throw away the
    // options already stored for it in the handle.
    if (type == s.video_encode_quicktime_codec_type && maker == s.video_encode_quicktime_codec_manufacturer)
        return;
    // Has to be read before the new type and maker are stored, since it is compared with the
    // visibility that results from them.
    const bool tab6_before = tab6_visible();
    s.video_encode_quicktime_codec_type = type;
    s.video_encode_quicktime_codec_manufacturer = maker;
    // The stored options belong to the previous compressor, so they are dropped with it.
    release(settings_h_video_codec);
    if (type == tb_fourcc("AVRn"))
        avr_profile_validate(s);
    snap_quality();
    // The tab row is rebuilt only when tab 6 appears or disappears, and only if the host supplied
    // the callback.
    if (tab6_visible() != tab6_before && win_set_panes_host().update_tabs)
        win_set_panes_host().update_tabs();
    refresh({2, 3, 4, 5, 11, 12, 10, 15, 13, 16, 42});
    group_resize(2);
}

void choose_compressor(int16_t e)
{
    settings_record& s = edited();
    const uint8_t f = family();
    if (qt_family()) {
        choose_qt_compressor(e);
    } else if (f == fmt_real) {
        // The entry is checked against both the menu's count and the table's size, because e - 1
        // indexes the table directly.
        if (e < 1 || e > real_codec_list_count() || size_t(e) > g_real_tables.video.size())
            return;
        // Streams 7 and 8 keep their own compressor.
        for (int n = 0; n < 6; ++n) {
            s.video_encode_real_surestream[n].codec = g_real_tables.video[size_t(e - 1)].id.code;
            s.video_encode_real_surestream[n].flavor = g_real_tables.video[size_t(e - 1)].id.flavor;
        }
    } else if (f == fmt_avi) {
        const uint32_t fourcc = avi_vcodec_at_menu_index(int16_t(e - 1), format());
        if (fourcc == uint32_t(-1))
            return;
        // The old codec's state is released only on a real change, so choosing the same codec
        // again keeps it. The refresh below runs either way.
        if (fourcc != s.video_encode_avi_codec) {
            s.video_encode_avi_codec = fourcc;
            release(settings_h_avi_codec);
            avi_vcodec_fix_dv_size(fourcc, s);
        }
        refresh({2, 10, 18, 3, 4, 5, 13, 16});
        group_resize(2);
    } else if (f == fmt_windows_media) {
        // Unlike the other families, the entry is passed on counting from 1, without subtracting.
        wm_video_codec_set(e, s);
    }
}

void choose_depth(int16_t e)
{
    const std::vector<int16_t>& codes = depth_codes();
    if (e < 1 || size_t(e) > codes.size())
        return;
    // The pop-up lists depth_codes() in order, so entry e stands for element e - 1; entries beyond
    // the list were refused above.
    edited().video_encode_depth_value = codes[size_t(e - 1)];
    if (format() == fmt_ps_export) {
        refresh({2});
    } else {
        // AVI settings skip the snapping because it consults the QuickTime compressor. For the
        // other families a new depth can alter the usable qualities, which is why groups 3 and 4
        // are reloaded as well.
        if (family() != fmt_avi)
            snap_quality();
        refresh({2, 3, 4});
    }
    group_resize(2);
}

void set_spatial(int32_t percent)
{
    settings_record& s = edited();
    s.video_encode_quicktime_spatial_quality_value = quality_of(percent);
    // For AVI the converted percentage is kept exactly as asked.
    if (family() == fmt_avi)
        return;
    // Read back from the field so that both sides of the comparison below have been through the
    // same conversion. Group 3 is reloaded only if the compressor settled on another value, so a
    // quality accepted as asked leaves the control undisturbed.
    const uint32_t asked = s.video_encode_quicktime_spatial_quality_value;
    snap_quality();
    if (s.video_encode_quicktime_spatial_quality_value != asked)
        refresh({3});
}

void set_temporal(int32_t percent)
{
    settings_record& s = edited();
    s.video_encode_quicktime_temporal_quality_value = quality_of(percent);
    const uint32_t asked = s.video_encode_quicktime_temporal_quality_value;
    snap_quality();
    if (s.video_encode_quicktime_temporal_quality_value != asked)
        refresh({4});
}

// The MPEG data-rate mode an entry gives: 1 to 3 as chosen, else 1; no 2-pass VBR on the
// hardware encoder.
int32_t valid_mpeg_mode(int32_t e)
{
    const int32_t mode = mpeg_valid_menu_item(int16_t(e));
    // Example: entry 3 stays 3 with the software encoder but becomes 1 with the hardware one, and
    // an entry of 5 gives 1 with either.
    return mode == 3 && hardware() ? 1 : mode;
}

// Entry 1 selects the hardware encoder and any other entry the software one. A stored mode 3 must
// fall back to 1 at the same moment, because valid_mpeg_mode only guards modes chosen afterwards.
void choose_mpeg2_encoder(int16_t e)
{
    settings_record& s = edited();
    s.output_mpeg_use_mpeg_hardware_value = e == 1 ? 1 : 0;
    if (e == 1 && s.video_encode_mpeg_data_rate_mode == 3)
        s.video_encode_mpeg_data_rate_mode = 1;
    refresh({7, 8, 9, 19, 21, 22, 38, 39, 41, 40});
    group_resize(6);
}

// Rates are kept as frames per second times 10000, so 29.97 is 299700. The typed field and the
// several pop-ups all write the same stored rate.
void frame_rate_changed(int16_t k, int32_t value)
{
    settings_record& s = edited();
    const int16_t e = int16_t(value);
    switch (k) {
    case 1: {
        int32_t rate = 0;
        if (ditem_edit_get_tenk(control(8, 1), &rate) != 0 || rate < 0) {
            refresh({8});  // refused: the field shows the stored rate again
            return;
        }
        s.video_encode_frame_rate_value = rate;
        // The rate is stored first because the pop-up is then rebuilt around it.
        win_set_frame_rate_menu();
        break;
    }
    case 2: {
        int32_t rate = 0;
        char text[128] = {};
        // Only entries whose text starts with a digit carry a rate. Any other entry leaves the
        // stored rate alone, and the refresh below shows that rate again.
        if (ditem_popup_get_item_text(control(8, 2), e, text) == 0 && text[0] >= '0' && text[0] <= '9') {
            rate = text_to_tenk(text);
            if (rate >= 0)
                s.video_encode_frame_rate_value = rate;
        }
        refresh({8});
        break;
    }
    case 4:
        s.video_encode_frame_rate_long_frames = value ? 1 : 0;
        show(8, 1, 3, value == 0);
        break;
    case 6: s.video_encode_frame_rate_value = mpeg_menu_item_to_framerate7(e); refresh({8}); break;
    case 7:
        // Entries outside 1 to 5 fall back to 29.97 frames per second.
        s.video_encode_frame_rate_value = e >= 1 && e <= 5 ? mpeg_menu_item_to_framerate7(e) : 299700;
        refresh({8});
        break;
    case 8: s.video_encode_frame_rate_value = mpeg_menu_item_to_value14(e); refresh({8}); break;
    default: break;
    }
}

// A key-frame frequency typed on groups 10 and 17: at least 1.
void key_frequency(int16_t item, int16_t k)
{
    // Text that is no number leaves the stored frequency alone and reloads the group; a typed 0 or
    // -5 is stored as 1.
    int32_t n = 0;
    if (!read_int(item, k, &n)) {
        refresh({item});
        return;
    }
    edited().video_encode_keyframes_frequency = n < 1 ? 1 : n;
}

void key_frames_changed(int16_t k, int32_t value)
{
    settings_record& s = edited();
    switch (k) {
    case 1:
        // Group 4 is reloaded along with group 10 because its controls depend on the key-frame
        // type. Choosing the current type again does no layout work.
        if (value != s.video_encode_keyframes_type) {
            s.video_encode_keyframes_type = int16_t(value);
            refresh({10, 4});
            group_resize(4);
        }
        break;
    case 2: key_frequency(10, 2); break;
    case 5: s.video_encode_keyframes_natural = int16_t(value); break;
    case 9: s.video_encode_keyframes_size = uint16_t(value); break;
    default: break;
    }
}

// Control 2 takes a typed number of frames and control 3 a preset, both ending in the same field.
// Preset 4, for example, stores 5.9, and a value outside 1 to 7 stores 2.9; the refresh then
// brings the typed field into line.
void block_refresh_changed(int16_t k, int32_t value)
{
    static constexpr float presets[7] = {1.2f, 2.4f, 2.9f, 5.9f, 8.3f, 11.5f, 14.1f};
    settings_record& s = edited();
    if (k == 2) {
        double x = 0;
        // The upper bound keeps the conversion from double to float within the range of float.
        if (read_float(11, 2, &x) && x >= 0 && x <= std::numeric_limits<float>::max())
            s.video_encode_quicktime_sorenson_block_refresh_frames = float(x);
        else
            refresh({11});
    } else if (k == 3) {
        s.video_encode_quicktime_sorenson_block_refresh_frames = value >= 1 && value <= 7 ? presets[value - 1] : 2.9f;
        refresh({11});
    }
}

// The rate field of groups 15, 18 and 19: a total size (kinds 2 and 3) or a rate in the shown
// unit.
void rate_typed(int16_t item, int16_t k)
{
    settings_record& s = edited();
    int32_t v = 0;
    // A total size is stored as typed, with factor 1, whereas a rate is multiplied by the shown
    // unit. The two live in separate fields, so typing one does not overwrite the other.
    const bool total = s.video_encode_data_rate_mode == 2 || s.video_encode_data_rate_mode == 3;
    if (!read_scaled(item, k, total ? 1.0 : rate_unit(), &v)) {
        refresh({item});
        return;
    }
    if (total)
        s.video_encode_data_rate_size = v;
    else
        s.video_encode_data_rate_bytes_per_second = v;
}

// The peak is a rate in the shown unit even while the main field holds a total size, so the kind
// is not consulted here.
void peak_typed(int16_t item, int16_t k)
{
    int32_t v = 0;
    if (!read_scaled(item, k, rate_unit(), &v)) {
        refresh({item});
        return;
    }
    edited().video_encode_quicktime_data_rate_vbr_peak_bytes_per_second = v;
}

void qt_data_rate_changed(int16_t k, int32_t value)
{
    settings_record& s = edited();
    switch (k) {
    case 1:
        if (value != s.video_encode_quicktime_data_rate_mode) {
            s.video_encode_quicktime_data_rate_mode = int16_t(value);
            // Mode 3 also forces key-frame type 2, which is why groups 4 and 10 are among those
            // refreshed.
            if (value == 3)
                s.video_encode_keyframes_type = 2;
            refresh({3, 4, 10, 12, 15});
            group_resize(3);
        }
        break;
    case 2: rate_typed(15, 2); refresh({42}); break;
    // Changing the kind changes which stored field the rate control shows, so group 15 must be
    // reloaded; group 42 follows the data rate too.
    case 3: s.video_encode_data_rate_mode = int8_t(value); refresh({15, 42}); break;
    case 4: s.video_encode_quicktime_data_rate_vbr_peak_limit = value ? 1 : 0; refresh({15}); break;
    case 5: peak_typed(15, 5); break;
    case 7: s.video_encode_quicktime_sorenson_bit_rate_control_accuracy = uint32_t(value); break;
    default: break;
    }
}

void options_button()
{
    settings_record& s = edited();
    if (format() == fmt_quicktime) {
        // No compressor here has an options dialog of its own.
        if (!win_set_video_facts_now().has_settings_dialog(s.video_encode_quicktime_codec_type))
            return;
        if (s.video_encode_quicktime_codec_type == tb_fourcc("SVQ1")) {
            refresh({10, 13, 15});
            group_resize(10);
        }
    } else if (family() == fmt_avi && avi_vcodec_has_state(s.video_encode_avi_codec)) {
        // The address of the slot is passed, so the call can put a new handle there.
        // choose_compressor releases that handle when the codec changes.
        avi_vcodec_set_state(s.video_encode_avi_codec, &s.handles[settings_h_avi_codec]);
    }
}

void video_data_rate_changed(int16_t k, int32_t value)
{
    settings_record& s = edited();
    switch (k) {
    case 1: rate_typed(18, 1); refresh({42}); break;
    case 2: s.video_encode_data_rate_mode = int8_t(value); refresh({18, 42}); break;
    case 3: peak_typed(18, 3); refresh({42}); break;
    case 4:
        // Entry 1 stores mode 1 and any other entry mode 4, so the stored value is not the entry
        // number itself.
        s.video_encode_quicktime_data_rate_mode = value == 1 ? 1 : 4;
        refresh({18, 42});
        group_resize(18);
        break;
    case 6:
    case 7: s.video_encode_mpeg_data_rate_mode = valid_mpeg_mode(value); break;
    default: break;
    }
}

void mpeg_data_rate_changed(int16_t k, int32_t value)
{
    settings_record& s = edited();
    switch (k) {
    case 1: rate_typed(19, 1); refresh({42}); break;
    case 2: s.video_encode_data_rate_mode = int8_t(value); refresh({19, 42}); break;
    case 3:
    case 4: {
        // The previous mode must be read before it is overwritten, because the layout depends on
        // whether mode 3 was entered or left. Going from 1 to 2 refreshes nothing, while 1 to 3 or
        // 3 to 2 reloads and re-stacks the group.
        const int32_t old = s.video_encode_mpeg_data_rate_mode;
        const int32_t mode = valid_mpeg_mode(value);
        s.video_encode_mpeg_data_rate_mode = mode;
        // The peak limit is tied to the mode here: on for mode 3 and off for the others.
        s.video_encode_quicktime_data_rate_vbr_peak_limit = mode == 3 ? 1 : 0;
        if ((mode == 3) != (old == 3)) {
            refresh({19});
            group_resize(19);
        }
        break;
    }
    case 5: peak_typed(19, 5); break;
    default: break;
    }
}

// A frequency typed on groups 39 and 41: at most 65535; below that as typed.
void gop_frequency(int16_t item, int32_t* field)
{
    // Typing 70000 stores 65535. Text that is no number leaves *field untouched and reloads the
    // group.
    int32_t n = 0;
    if (!read_int(item, 1, &n)) {
        refresh({item});
        return;
    }
    *field = n > 65535 ? 65535 : n;
}

void surestream_changed(int16_t item, int16_t k, int32_t value)
{
    settings_record& s = edited();
    // Groups 23 to 30 stand for streams 1 to 8, and the arrays count from 0: group 23 gives n = 1
    // and element 0.
    const int n = item - 22;
    int32_t v = 0;
    switch (k) {
    case 1:
    case 3:
        // Negative numbers are refused because both target fields are unsigned and would turn them
        // into huge values.
        if (!read_int(item, k, &v) || v < 0) {
            refresh({item});
            return;
        }
        (k == 1 ? s.video_encode_real_surestream_bitrates : s.video_encode_real_surestream_max_fps)[n - 1] = uint32_t(v);
        break;
    case 5:
        s.video_encode_real_surestream_connection[n - 1] = value;
        // Choosing a connection overwrites the stream's bit rate with that connection's video
        // rate, even one typed earlier; the refresh shows the new number.
        s.video_encode_real_surestream_bitrates[n - 1] = uint32_t(real_connection_video_kbps(int16_t(value)));
        refresh({item});
        break;
    default: break;
    }
}

void intelligent_stream_changed(int16_t item, int16_t k, int32_t value)
{
    settings_record& s = edited();
    // Groups 33 to 37 stand for streams 1 to 5, so group 33 uses element 0.
    const int n = item - 32;
    int32_t v = 0;
    if (k == 1) {
        if (!read_int(item, 1, &v) || v < 0) {
            refresh({item});
            return;
        }
        s.video_encode_windows_media_intelligent_stream_bitrate[n - 1] = uint32_t(v);
    } else if (k == 3) {
        // One connection field serves Windows Media stream n and SureStream stream n. The bit
        // rate the field now shows is stored with it, so what is shown is what is kept.
        s.video_encode_real_surestream_connection[n - 1] = value;
        const int32_t rate = real_connection_video_kbps(int16_t(value));
        s.video_encode_windows_media_intelligent_stream_bitrate[n - 1] = uint32_t(rate);
        // Writing the one field directly spares a refresh of the whole group, and is skipped when
        // the control does not exist.
        if (const int32_t field = control(item, 1))
            ditem_edit_set_int(field, rate);
    }
}

void real_vbr_changed(int16_t k)
{
    int32_t v = 0;
    if (k != 2)
        return;
    // The stored latency is the typed number times 1000 in 32 unsigned bits, so 4294967 is the
    // largest accepted value; 4294968 would overflow.
    if (!read_int(31, 2, &v) || v < 0 || v > int32_t(std::numeric_limits<uint32_t>::max() / 1000)) {
        refresh({31});
        return;
    }
    // The conversion to unsigned comes before the multiplication, since a signed product would
    // already overflow above 2147483.
    edited().video_encode_real_vbr_latency = uint32_t(v) * 1000;
}

void wm_bit_rate_changed()
{
    int32_t v = 0;
    // One typed unit is 1024 stored units, so 300 is kept as 307200.
    if (!read_scaled(44, 1, 1024.0, &v)) {
        refresh({44});
        return;
    }
    edited().video_encode_windows_media_bitrate = uint32_t(v);
}

void wm_prebuffer_changed()
{
    double x = 0;
    // Negative numbers are accepted; the limit only ensures that the value fits a float.
    if (!read_float(45, 1, &x) || std::fabs(x) > std::numeric_limits<float>::max()) {
        refresh({45});
        return;
    }
    edited().video_encode_windows_media_video_prebuf = float(x);
}

void vbv_changed()
{
    int32_t v = 0;
    // The field has 16 bits, so 32767 is accepted and 32768 is refused rather than wrapped to a
    // negative number.
    if (!read_int(21, 1, &v) || v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max()) {
        refresh({21});
        return;
    }
    edited().video_encode_mpeg_video_buffer_verifier_value = int16_t(v);
}

void open_options_page()
{
    const char* address = text_res_get(changed_options_address);
    // A missing or empty text starts nothing.
    if (address && *address)
        run_program(address);
}

}  // namespace

// The control id is split into a group (item) and a control within it (k), and the group picks the
// handler. For pop-ups the value is the chosen entry counted from 1; for check boxes it is zero or
// nonzero. Each handler writes straight into the edited setting and reloads only the groups it
// affects, while ids without a handler are ignored.
void win_set_video_changed(w32_hwnd, int32_t id, int32_t value)
{
    int16_t item = 0, k = 0;
    win_set_split_item_id(id, nullptr, &item, &k);
    settings_record& s = edited();
    const int16_t e = int16_t(value);
    switch (item) {
    case 1: choose_compressor(e); break;
    case 2: choose_depth(e); break;
    case 3: set_spatial(value); break;
    case 4: set_temporal(value); break;
    case 5:
        // Entry 1 applies profile 0. Groups 3 and 4 are reloaded because the profile can change
        // the qualities they show.
        avr_profile_apply(int16_t(e - 1), s);
        refresh({3, 4});
        break;
    case 6: choose_mpeg2_encoder(e); break;
    case 7: s.video_encode_mpeg_speed_vs_quality_mode = e; break;
    case 8: frame_rate_changed(k, value); break;
    case 9: s.video_encode_frame_mode_value = e == 1 ? 1 : 0; break;
    case 10: key_frames_changed(k, value); break;
    case 11: block_refresh_changed(k, value); break;
    case 12:
        if (k == 1)
            s.video_encode_min_quality_value = uint16_t(value);
        else if (k == 2)
            s.video_encode_quicktime_sorenson_options_frame_drop = value ? 1 : 0;
        break;
    case 15: qt_data_rate_changed(k, value); break;
    case 16: options_button(); break;
    case 17: key_frequency(17, 2); break;
    case 18: video_data_rate_changed(k, value); break;
    case 19: mpeg_data_rate_changed(k, value); break;
    case 21: vbv_changed(); break;
    case 22:
        if (k == 1) {
            int32_t n = 0;
            if (read_int(22, 1, &n))
                s.video_encode_keyframes_frequency = n;
            else
                refresh({22});
        } else if (k == 4) {
            s.video_encode_keyframes_interval = mpeg_item_to_keyframe_interval(e);
        }
        break;
    case 31: real_vbr_changed(k); break;
    case 32:
        // The pop-up counts from 1 and the stored quality from 0, so entry 1 stores 0.
        if (k == 1)
            s.video_encode_real_video_prefs_quality = int8_t(e - 1);
        else if (k == 2)
            s.video_encode_real_video_prefs_favor_audio = e == 2 ? 1 : 0;
        break;
    case 39: gop_frequency(39, &s.video_encode_mpeg_group_of_pictures_open_gop_closed_gop_frequency); break;
    case 40: s.video_encode_mpeg_chroma_format_value = mpeg_item_to_chroma(e); break;
    case 41: gop_frequency(41, &s.video_encode_mpeg_sequence_header_frequency_value); break;
    case 43: open_options_page(); break;
    case 44: wm_bit_rate_changed(); break;
    case 45: wm_prebuffer_changed(); break;
    default:
        // These two ranges are runs of alike groups, one per stream. Their limits also keep the
        // array positions derived from item in bounds, so they must change together with the
        // arrays.
        if (item >= 23 && item <= 30)
            surestream_changed(item, k, value);
        else if (item >= 33 && item <= 37)
            intelligent_stream_changed(item, k, value);
        break;
    }
}
