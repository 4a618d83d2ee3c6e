// The wizard's web deliveries: RealMedia with its audience streams, QuickTime with one
// alternate movie per audience, and Windows Media with its intelligent-stream rates.
#pragma once

#include "app/windows/wizard/winwiz_build.h"

#include <cstdint>
#include <vector>

struct wizard_real_sound {
    uint32_t codec = 0;  // four-character code
    uint32_t flavor = 0;
    int32_t rate = 0;    // bits per second
};
// The RealMedia sound codec, flavour and nominal rate for r bits per second.
wizard_real_sound wiz_real_audio_codec(int32_t r, bool stereo, bool music);
// The sound rate of a RealMedia total t (bits per second); writes stream `k`'s codec (k < 0:
// none). 0 when RealMedia cannot be made or the job has no sound.
int32_t wiz_real_audio_rate(wizard_build& b, int32_t t, int k);
void wiz_build_real(wizard_build& b);

// One QuickTime alternate: its player version, total rate (bytes per second), connection
// speed and quality.
struct wizard_qt_alternate {
    int32_t version = 3;
    int32_t rate = 0;
    int32_t speed = 0;
    int32_t quality = 0;
};
// The alternates the answers of pages 17 and 18 ask for, in the order they are made.
std::vector<wizard_qt_alternate> wiz_qt_web_plan(const wizard_answers& a, const wizard_build_facts& f);
// The sound share of a QuickTime total; sets the sound codec.
void wiz_qt_audio_rate(wizard_build& b, int32_t version, int32_t total);
// One alternate built into the setting from its defaults.
void wiz_build_qt_alternate(wizard_build& b, const wizard_qt_alternate& alt);

// Windows Media sound for stream rate t (bytes per second).
void wiz_wm_audio(wizard_build& b, int32_t t);
void wiz_build_windows_media(wizard_build& b);

// The Windows Media sound formats the wizard picks from: channels, rate in bits per second
// and sample rate; rates below 24 kbit/s cannot be encoded here.
struct wizard_wm_format {
    int16_t channels;
    int32_t bits;
    int32_t sample_rate;
};
wizard_wm_format wiz_wm_pick_format(bool stereo, int32_t b, int32_t s);
inline constexpr int32_t wizard_wm_lowest_encodable = 24000;
