// An action that makes playback jump to its destination time.
#pragma once

#include "annotations/media_ano.h"

class go_to_time_ano : public media_ano {
public:
    // The markup reader starts from this, so an element without a destination keeps the default
    // one.
    go_to_time_ano() = default;
    go_to_time_ano(int32_t time_value, int32_t time_scale, int32_t destination_value,
                   int32_t destination_scale, const kx_string& label);

    kx_string get_type_name() const override;
    int32_t get_kind() const override;
    kx_string describe() const override;
    media_ano* clone() const override;
    int32_t load_hook(ano_table_sink& sink) override;
    xom_parser* get_parser(uint32_t format) override;
    void rescale(int32_t new_scale) override;

    const rtn_time& get_destination() const { return destination; }
    // The scale is stored as given and need not match that of the annotation's time.
    void set_destination(int32_t value, int32_t scale) { destination = rtn_time(value, scale); }

private:
    // Moving the annotation leaves this alone, as set_time is not overridden here.
    rtn_time destination;
};
