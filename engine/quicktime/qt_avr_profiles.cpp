/*
 * Looks profiles up in one constant table and copies them into a setting. The id links the two:
 * applying a profile stores it in both quality fields, validation checks that they agree and name
 * a profile, and the name lookup reads the spatial field alone. With the table empty, lookups miss
 * and the setting is left as it was.
 */
#include "engine/quicktime/qt_avr_profiles.h"

#include "settings/settings_record.h"

#include <cstdio>

namespace {

struct avr_profile {
    const char* name;
    int16_t width;
    int16_t height;
    uint32_t id;
};

// Empty: no AVR compressor is installed here. A profile added here reaches the menu, the
// lookups and the setting at once.
const std::vector<avr_profile>& profiles()
{
    static const std::vector<avr_profile> table;
    return table;
}

// Gives -1 for an unknown id, where avr_profile_index gives 0; code that must tell a miss from the
// first profile has to ask here.
int16_t profile_at(uint32_t id)
{
    for (size_t i = 0; i < profiles().size(); ++i)
        if (profiles()[i].id == id)
            return int16_t(i);
    return -1;
}

}  // namespace

std::vector<std::string> avr_profile_names()
{
    std::vector<std::string> names;
    for (const avr_profile& p : profiles())
        names.emplace_back(p.name);
    return names;
}

int16_t avr_profile_index(uint32_t id)
{
    const int16_t at = profile_at(id);
    return at < 0 ? int16_t(0) : at;
}

void avr_profile_apply(int16_t n, settings_record& setting)
{
    if (n < 0 || size_t(n) >= profiles().size())
        return;
    const avr_profile& p = profiles()[size_t(n)];
    setting.video_encode_quicktime_spatial_quality_value = p.id;
    setting.video_encode_quicktime_temporal_quality_value = p.id;
    setting.video_encode_display_size_width = p.width;
    setting.video_encode_display_size_height = p.height;
    setting.video_encode_display_size_display_at = 1;
}

void avr_profile_validate(settings_record& setting)
{
    if (profiles().empty())
        return;
    const uint32_t spatial = setting.video_encode_quicktime_spatial_quality_value;
    if (spatial != setting.video_encode_quicktime_temporal_quality_value || profile_at(spatial) < 0)
        setting.video_encode_quicktime_spatial_quality_value = setting.video_encode_quicktime_temporal_quality_value =
            profiles().front().id;
}

bool avr_profile_name(const settings_record& setting, char* out, int32_t size)
{
    const int16_t at = profile_at(setting.video_encode_quicktime_spatial_quality_value);
    if (at < 0 || !out || size <= 0)
        return false;
    // A name longer than size - 1 characters is cut and still ends in a zero, so true does not
    // promise the full name.
    std::snprintf(out, size_t(size), "%s", profiles()[size_t(at)].name);
    return true;
}
