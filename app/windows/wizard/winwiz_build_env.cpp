/*
 * Joins the wizard's plain builder functions to the running program. A build combines the answers,
 * facts read afresh from the current source and codecs, and references to the current setting and
 * the shared rates, so what the builder writes lands in those globals at once. Delivery 0 with web
 * method 0 makes one named setting per audience; other answers make a single one. Page 30's values
 * sit in g_custom: copied from the built setting on leaving page 22, edited by control hits, and
 * laid over later builds while page30_flag is set.
 */
#include "app/windows/wizard/winwiz_build_env.h"

#include "app/services/app_prefs.h"
#include "app/windows/wizard/winwiz.h"
#include "app/windows/wizard/winwiz_env.h"
#include "app/windows/wizard/winwiz_web.h"
#include "base/tenk.h"
#include "batch/batch_entry.h"
#include "batch/batch_queue.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/quicktime/qt_codec_settings.h"
#include "engine/quicktime/qt_vcodec.h"
#include "engine/real/real_state.h"
#include "engine/source/qv_sam_adapter.h"
#include "platform/toolbox/toolbox.h"
#include "settings/settings_commands.h"
#include "settings/settings_current.h"
#include "settings/settings_defaults.h"
#include "settings/settings_list.h"
#include "video/video_sizes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int16_t build_still_kind = 2;

wizard_custom_values g_custom;

bool codec_installed(tb_ostype type)
{
    const auto& table = g_qt_acompress.codec_table;
    return std::any_of(table.begin(), table.end(), [type](const qt_scodec_record& r) { return r.codec_type == type; });
}

// The returned build refers to `facts` and doesn't copy them, so the caller must keep them in a
// local that lives as long as the build.
wizard_build make_build(const wizard_build_facts& facts)
{
    const winwiz_state& s = winwiz_now();
    // The empty braces set scale, quality and still count to 0, not to the struct's defaults of
    // 100, 50 and 4, so the three assignments below are needed. The last pair leaves the
    // sound_rate hook unset, which means the engine's own rule.
    wizard_build b{wizard_answers_now(), facts, g_settings_current, g_wizard_settings(), {}, {}, {}, {}, {}};
    b.preview_scale = s.scale;
    b.quality = s.quality;
    b.still_count = s.still_count;
    return b;
}

const wizard_custom_values* custom_overlay()
{
    return winwiz_now().page30_flag ? &g_custom : nullptr;
}

// The setting's name: the wizard's own once chosen, else a free generated one, else one the
// user types. Empty when none can be had (the user cancelled).
std::string setting_name()
{
    wizard_answers& a = wizard_answers_now();
    if (!a.setting_name.empty())
        return a.setting_name;
    std::string name = winwiz_unique_name(winwiz_name_taken);
    if (name.empty()) {
        char typed[256] = {};
        if (settings_save_as_named(typed) != 0)
            return {};
        name = typed;
    }
    // The limit holds for generated and typed names alike. A longer one counts as no name and
    // isn't remembered, so the caller stops.
    if (name.size() > wizard_name_max)
        return {};
    a.setting_name = name;
    return name;
}

void apply_named(const std::string& name)
{
    if (wizard_preset_hooks().apply_named_setting)
        wizard_preset_hooks().apply_named_setting(name);
    if (wizard_preset_hooks().select_custom_preset)
        wizard_preset_hooks().select_custom_preset();
}

// QuickTime on the web: one named setting per audience, given to the entries as alternates.
// Without apply only the first audience's alternate is built, into the current setting.
void build_qt_web(bool apply)
{
    const wizard_build_facts facts = winwiz_facts();
    wizard_build b = make_build(facts);
    const std::vector<wizard_qt_alternate> plan = wiz_qt_web_plan(b.answers, facts);
    if (plan.empty())
        return;
    if (!apply) {
        wiz_build_qt_alternate(b, plan.front());
        return;
    }
    std::vector<std::string> names;
    for (const wizard_qt_alternate& alt : plan) {
        const std::string name = winwiz_unique_name(winwiz_name_taken);
        // A failure ends the loop but keeps what was made before it: when the third of four names
        // fails, the first two settings still go to the entries.
        if (name.empty() || settings_save_as(settings_custom_category, name.c_str()) != 0)
            break;
        wiz_build_qt_alternate(b, alt);
        // Page 30 holds the values of one setting, so they are laid over a lone alternate; with
        // several, they would flatten the differences between audiences.
        if (plan.size() == 1 && custom_overlay())
            wiz_custom_apply(g_custom, &g_settings_current);
        settings_set_current_name(name.c_str());
        names.push_back(name);
    }
    if (names.empty())
        return;
    if (wizard_preset_hooks().apply_setting_pair)
        wizard_preset_hooks().apply_setting_pair(names);
    if (wizard_preset_hooks().select_custom_preset)
        wizard_preset_hooks().select_custom_preset();
}

double field_number(const std::string& text)
{
    // Reads the leading number and ignores what follows, so "44.1 kHz" gives 44.1; text without a
    // number gives 0.
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace

wizard_preset_hook_table& wizard_preset_hooks()
{
    static wizard_preset_hook_table table;
    return table;
}

wizard_build_facts winwiz_facts()
{
    wizard_build_facts f;
    qv_sam_adapter* a = media_cur_source;
    if (!a)
        return f;
    f.present = true;
    f.has_video = a->has_video;
    f.has_audio = a->has_audio_track;
    f.stereo = a->has_audio_track && a->is_audio_stereo();
    f.still = a->get_source_kind() == build_still_kind;
    // Putting 0.0f first also turns a rate that is not a number into 0, as std::max returns its
    // first argument when the comparison fails.
    f.frame_rate = std::max(0.0f, a->frame_rate);
    // Height goes before width in this call. A rectangle turned inside out gives a side of 0, not
    // a negative one.
    const qt_rect r = vid_get_src_rect(a->natural_height, a->natural_width);
    f.width = int16_t(std::max(0, r.right - r.left));
    f.height = int16_t(std::max(0, r.bottom - r.top));
    f.sample_rate = a->has_audio_track ? a->get_audio_rate() : 0;
    f.real_available = g_real.available;
    f.qdesign_music = codec_installed(tb_fourcc("QDMC"));
    f.qdesign_music2 = codec_installed(tb_fourcc("QDM2"));
    f.svq1_pro = qt_svq1_is_pro();
    f.wm_voice = false;  // no encoder for the Windows Media voice codec here
    return f;
}

bool winwiz_name_taken(const std::string& name)
{
    for (int16_t i = 0; i < g_batch.count(); ++i) {
        batch_entry entry;
        if (batch_get_item(i, &entry) == 0 && name == entry.setting_name)
            return true;
    }
    return settings_list_find(name.c_str()) >= 0;
}

std::string winwiz_unique_name(const std::function<bool(const std::string&)>& taken)
{
    std::string pattern = winwiz_app_text(wizard_text_name_pattern);
    if (pattern.empty())
        pattern = "Wizard Setting %d";
    uint8_t counter = g_prefs.u8(prefs_at_wizard_name_counter);
    const std::string name = wiz_unique_setting_name(&counter, pattern, taken);
    // Stored even when no name was free, so the next search goes on from where this one stopped.
    g_prefs.set_u8(prefs_at_wizard_name_counter, counter);
    return name;
}

void winwiz_build_setting(bool apply)
{
    if (!media_cur_source)
        return;
    const wizard_answers& a = wizard_answers_now();
    if (a.delivery == 0 && a.web_method == 0) {
        build_qt_web(apply);
        return;
    }
    // A name is needed even without apply: if the user cancels, the builder doesn't run.
    const std::string name = setting_name();
    if (name.empty() || settings_save_as(settings_custom_category, name.c_str()) != 0)
        return;
    const wizard_build_facts facts = winwiz_facts();
    wizard_build b = make_build(facts);
    wiz_build_unnamed(b, custom_overlay());
    if (!apply)
        return;
    settings_set_current_name(name.c_str());
    apply_named(name);
}

void winwiz_calc_data_rates()
{
    const wizard_build_facts facts = winwiz_facts();
    wizard_build b = make_build(facts);
    wiz_calc_drates(b);
}

void winwiz_save_named_setting()
{
    // Must come before the save, or the stored setting would lack page 30's edits.
    if (custom_overlay())
        wiz_custom_apply(g_custom, &g_settings_current);
    char name[256] = {};
    if (settings_save_as_named(name) != 0)
        return;
    const std::string current = settings_current_name;
    if (wizard_preset_hooks().apply_named_setting)
        wizard_preset_hooks().apply_named_setting(current);
    // The list's new length doubles as the item number: with five names after the addition, item 5
    // is recorded. A missing hook gives 0, and no preset is set.
    const int16_t length =
        wizard_preset_hooks().add_user_setting ? wizard_preset_hooks().add_user_setting(current) : 0;
    if (wizard_preset_hooks().set_preset && length > 0)
        wizard_preset_hooks().set_preset(wizard_user_settings_group, length);
    winwiz_done(false);
}

wizard_custom_values& winwiz_custom_values()
{
    return g_custom;
}

void winwiz_custom_take()
{
    g_custom = wiz_custom_from(g_settings_current);
    // The rate comes from the shared rates, not from the setting, and a negative one is taken as
    // 0.
    g_custom.video_rate = int32_t(std::max(0.0, g_wizard_settings().video));
}

void winwiz_custom_control_hit(int16_t control, const std::string& text, int32_t position)
{
    wizard_rates& rates = g_wizard_settings();
    const int32_t unit = g_prefs.u8(prefs_at_rate_units) == 1 ? 1024 : 128;
    switch (control) {
    case 51: g_custom.width = int16_t(std::clamp(std::atoi(text.c_str()), 0, int(video_max_side))); break;
    case 52: g_custom.height = int16_t(std::clamp(std::atoi(text.c_str()), 0, int(video_max_side))); break;
    case 53: g_custom.frame_rate = text_to_tenk(text.c_str()); break;
    case 54:
        // The unit is 1024 bytes or 1024 bits (128 bytes). With 128 and sound at 4000, "300" gives
        // a total of 38400 and leaves 34400 for the picture. The clamp keeps the largest total at
        // 2^30, which still fits 32 bits.
        rates.total = double(std::clamp(std::atoi(text.c_str()), 0, 1 << 20)) * unit;
        // A total below the sound's rate leaves nothing for the picture: 0, never negative.
        rates.video = std::max(0.0, rates.total - rates.audio);
        g_custom.video_rate = int32_t(rates.video);
        break;
    case 50: {
        // Menu positions start at 1 and codec indices at 0. A position without a codec leaves both
        // the values and settings_modified alone.
        const tb_ostype type = qt_vcodec_type_at(int16_t(position - 1));
        if (type == tb_ostype(-1))
            return;
        g_custom.video_codec = type;
        g_custom.video_codec_maker = qt_vcodec_maker_at(int16_t(position - 1));
        break;
    }
    case 56: {
        const tb_ostype type = qt_scodec_at_menu_index(int16_t(position));
        if (type == 0)
            return;
        g_custom.sound_codec = type;
        break;
    }
    // The field is in thousands: "22.05" becomes 22050, with a half added so that the cast rounds
    // rather than cuts.
    case 57: g_custom.sample_rate = int32_t(field_number(text) * 1000 + 0.5); break;
    case 58: g_custom.stereo = position == 2; break;
    case 59: g_custom.sample_bits = int16_t(position == 1 ? 8 : 16); break;
    default: return;
    }
    settings_modified = false;
}

wizard_custom_facts winwiz_custom_facts()
{
    // A reference, so holding the rate at 0 below changes the shared rates for later callers as
    // well.
    wizard_rates& rates = g_wizard_settings();
    wizard_custom_facts f;
    f.has_video = winwiz_facts().has_video;
    // The page shows no picture rows for a negative rate or a source without a picture.
    if (rates.video < 0 || !f.has_video)
        rates.video = 0;
    f.quicktime = g_settings_current.output_format == settings_fmt::quicktime;
    f.video_rate = rates.video;
    f.audio_rate = rates.audio;
    f.setting_video_rate = g_settings_current.video_encode_data_rate_bytes_per_second;
    f.video_codec = g_custom.video_codec;
    return f;
}

void winwiz_build_install()
{
    wizard_env& e = wizard_environment();
    // The build must finish first, because winwiz_custom_take copies from the current setting.
    e.build_setting = [](bool apply) {
        winwiz_build_setting(apply);
        // Page 30 starts from the setting built when page 22 is left.
        if (!apply && winwiz_now().page == 22)
            winwiz_custom_take();
    };
    e.calc_data_rates = winwiz_calc_data_rates;
    e.save_named = winwiz_save_named_setting;
}
