// A span from the annotation's time to its stop carrying an address text. The markup has no
// element for it: it is written as "unknown_maml_object" and skipped when read.
#pragma once

#include "annotations/media_ano.h"

class local_insert_ano : public media_ano {
public:
    local_insert_ano(int32_t time_value, int32_t time_scale, int32_t stop_value, int32_t stop_scale,
                     const kx_string& text, const kx_string& label);

    kx_string get_type_name() const override;
    int32_t get_kind() const override;
    media_ano* clone() const override;
    xom_parser* get_parser(uint32_t format) override;
    void rescale(int32_t new_scale) override;
    void set_time(int32_t value, int32_t scale) override;

    const rtn_time& get_stop() const { return stop; }
    void set_stop(int32_t value, int32_t scale) { stop = rtn_time(value, scale); }
    const kx_string& get_text() const { return text; }
    void set_text(const kx_string& new_text);

private:
    rtn_time stop;
    kx_string text;
};
