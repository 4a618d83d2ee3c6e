// A web link: from its time, for its duration, the player opens href in the frame target.
#pragma once

#include "annotations/media_ano.h"

class open_url_ano : public media_ano {
public:
    open_url_ano() = default;
    open_url_ano(int32_t time_value, int32_t time_scale, const kx_string& href, const kx_string& target,
                 const kx_string& label);

    kx_string get_type_name() const override;
    int32_t get_kind() const override;
    kx_string describe() const override;
    media_ano* clone() const override;
    int32_t load_hook(ano_table_sink& sink) override;
    xom_parser* get_parser(uint32_t format) override;
    // Needed because the base's version does not know the duration declared here.
    void rescale(int32_t new_scale) override;

    // The getters return references into the annotation, so they must not be used after it is
    // deleted.
    const kx_string& get_href() const { return href; }
    const kx_string& get_target() const { return target; }
    const rtn_time& get_duration() const { return duration; }
    void set_href(const kx_string& text);
    void set_target(const kx_string& text);
    // Stores the pair as given; to change the scale and keep the length, use rescale.
    void set_duration(int32_t value, int32_t scale) { duration = rtn_time(value, scale); }

private:
    kx_string href;
    kx_string target;
    // Separate from the base's effective duration: this one travels in the markup.
    rtn_time duration;
};
