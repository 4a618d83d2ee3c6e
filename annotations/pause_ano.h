// A pause action: playback stops while the annotation is active.
#pragma once

#include "annotations/media_ano.h"

class pause_ano : public media_ano {
public:
    pause_ano() = default;
    pause_ano(int32_t time_value, int32_t time_scale, const kx_string& label)
        : media_ano(time_value, time_scale, label)
    {
    }

    kx_string get_type_name() const override;
    int32_t get_kind() const override;
    media_ano* clone() const override;
    int32_t load_hook(ano_table_sink& sink) override;
    xom_parser* get_parser(uint32_t format) override;
};
