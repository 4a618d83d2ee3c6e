// One item of descriptive metadata: a type word ("title", "author", ...) and its value text.
#pragma once

#include "annotations/media_ano.h"

class metadata_ano : public media_ano {
public:
    metadata_ano() = default;
    // Note the order: the type before the value text, the label last of the strings.
    metadata_ano(int32_t time_value, int32_t time_scale, const kx_string& type, const kx_string& text,
                 const kx_string& label, int32_t duration_value, int32_t duration_scale);

    kx_string get_type_name() const override;
    int32_t get_kind() const override;
    media_ano* clone() const override;
    xom_parser* get_parser(uint32_t format) override;
    void rescale(int32_t new_scale) override;

    const kx_string& get_text() const { return text; }
    void set_text(const kx_string& new_text);
    const kx_string& get_type() const { return type; }
    const rtn_time& get_duration() const { return duration; }

private:
    kx_string text;
    rtn_time duration;
    kx_string type;
};
