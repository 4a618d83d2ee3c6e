// Names a movie that takes the place of the playing one.
#pragma once

#include "annotations/media_ano.h"

class replace_movie_ano : public media_ano {
public:
    replace_movie_ano() = default;
    // The address comes before the label; both are strings, so swapped arguments would still
    // compile.
    replace_movie_ano(int32_t time_value, int32_t time_scale, const kx_string& href, const kx_string& label);

    kx_string get_type_name() const override;
    int32_t get_kind() const override;
    kx_string describe() const override;
    media_ano* clone() const override;
    int32_t load_hook(ano_table_sink& sink) override;
    xom_parser* get_parser(uint32_t format) override;

    const kx_string& get_href() const { return href; }
    void set_href(const kx_string& text);

private:
    // Reached by the markup converter through its distance from the annotation's base, not by
    // name.
    kx_string href;
};
