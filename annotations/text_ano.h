// A caption shown from the annotation's time for its duration.
#pragma once

#include "annotations/media_ano.h"

class text_ano : public media_ano {
public:
    text_ano() = default;
    // Leaves the duration default-constructed; set_duration or the parser fills it in.
    text_ano(int32_t time_value, int32_t time_scale, const kx_string& text, const kx_string& label);

    kx_string get_type_name() const override;
    int32_t get_kind() const override;
    kx_string describe() const override;
    // Allocated with new, so the caller must delete the copy.
    media_ano* clone() const override;
    int32_t load_hook(ano_table_sink& sink) override;
    xom_parser* get_parser(uint32_t format) override;
    void rescale(int32_t new_scale) override;

    // The reference shows later set_text changes and ends with the object.
    const kx_string& get_text() const { return text; }
    void set_text(const kx_string& new_text);
    const rtn_time& get_duration() const { return duration; }
    // Stores the pair as given, without converting it to the time's scale.
    void set_duration(int32_t value, int32_t scale) { duration = rtn_time(value, scale); }

private:
    kx_string text;
    rtn_time duration;
};
