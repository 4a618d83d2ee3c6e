// What the wizard makes of its answers: a whole setting for stills, CD-ROM and the web
// deliveries, built into a settings record from the answers, the facts of the source and the
// codecs installed, with the data rates it chose kept beside it. Plain functions: naming the
// setting, storing it and giving it to the batch entries are the caller's (winwiz_build_env).
#pragma once

#include "app/windows/wizard/winwiz_choices.h"
#include "settings/settings_record.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the builder knows of the source and of the codecs installed.
struct wizard_build_facts {
    bool present = false;
    bool has_video = false;
    bool has_audio = false;  // the source's sound analysis found a sound track
    bool stereo = false;
    bool still = false;
    float frame_rate = 0;    // frames per second
    int16_t width = 0;       // the source rectangle after cropping
    int16_t height = 0;
    int32_t sample_rate = 0;
    bool real_available = false;
    bool qdesign_music = false;   // 'QDMC'
    bool qdesign_music2 = false;  // 'QDM2'
    bool svq1_pro = false;
    bool wm_voice = false;        // a Windows Media voice codec (tag 304) that can encode
};

// The engine's job flags the sound-rate and size rules read.
struct wizard_job_flags {
    bool has_video = false;
    bool has_audio = false;
    bool sound_output = false;
    bool video_output = false;
};

// The values page 30 edits, laid over the built setting at Finish and Save Setting.
struct wizard_custom_values {
    uint32_t video_codec = 0;
    uint32_t video_codec_maker = 0;
    int32_t frame_rate = 0;  // ten-thousandths
    int32_t video_rate = 0;  // bytes per second
    int16_t width = 0;
    int16_t height = 0;
    uint32_t sound_codec = 0;
    int32_t sample_rate = 0;
    bool stereo = false;
    int16_t sample_bits = 16;
    int32_t sound_bits_per_second = 0;
};

// One build: the inputs, the record written and the rates chosen.
struct wizard_build {
    const wizard_answers& answers;
    const wizard_build_facts& facts;
    settings_record& setting;
    wizard_rates& rates;
    wizard_job_flags job;
    int16_t preview_scale = 100;  // page 24, percent
    int16_t quality = 50;         // page 24, 0 to 100
    int16_t still_count = 4;      // page 23
    // The compressed sound rate of `setting` for the job flags, in bytes per second (the
    // codec's ratio worked out again first). Unset: the engine's own rule.
    std::function<int32_t(const settings_record&, const wizard_job_flags&)> sound_rate;
};

// Choice `choice` of page `page` is selected.
bool wiz_answer(const wizard_answers& a, int page, int choice);
// The setting's file suffix from its output format.
void wiz_set_suffix(settings_record& s);

// The compressed sound rate of the build's setting by its hook or the engine's rule.
int32_t wiz_sound_rate(wizard_build& b);

// The source frame rate cut to four decimals, as every rule below reads it.
float wiz_source_rate(const wizard_build_facts& f);

// A frame rate brought to the nearest rung the players handle well for the source's rate.
float wiz_snap_frame_rate(float f, float source_rate);

struct wizard_frame_pick {
    int16_t width = 0;
    int16_t height = 0;
    float frame_rate = 0;
};
// The largest of the four web frame sizes that still gets 0.8 of the highest frame rate the
// motion answers allow at pixel rate p (pixels per second); the smallest when none does.
wizard_frame_pick wiz_pick_frame_size(double p, bool low_rate, const wizard_answers& a, float source_rate);

// The finishing choices of page 22: video and sound fades, volume, resize quality.
void wiz_apply_final_options(wizard_build& b);
void wiz_build_still(wizard_build& b);
void wiz_build_cdrom(wizard_build& b);
// The web data rates shown from page 22 on, and the setting's video data rate.
void wiz_calc_drates(wizard_build& b);

// The whole setting the answers make, without a name: the defaults, the delivery's builder,
// the web files, then (when `custom` is given) page 30's values laid over it. QuickTime on the
// web builds its first alternate here; the full set is wiz_qt_web_plan's.
void wiz_build_unnamed(wizard_build& b, const wizard_custom_values* custom);

// Page 30's values taken from a built setting and the rates.
wizard_custom_values wiz_custom_from(const settings_record& s);
// Page 30's values over the setting. A video rate below 0 (a total under the sound rate) is
// held at 0.
void wiz_custom_apply(const wizard_custom_values& v, settings_record* s);

// A name for a new setting: the counter (1 to 50, wrapping) is advanced until text `pattern`
// formatted with it is not `taken`; empty when all 50 are.
std::string wiz_unique_setting_name(uint8_t* counter, const std::string& pattern,
                                    const std::function<bool(const std::string&)>& taken);

// The fade colours of a setting (begin_end>video>fade>from_color).
enum : int16_t { wizard_fade_black = 1, wizard_fade_white = 2, wizard_fade_grey = 3 };
