// The start of a chapter with its title; it lasts until the next chapter.
#pragma once

#include "annotations/media_ano.h"

class chapter_ano : public media_ano {
public:
    chapter_ano() = default;
    chapter_ano(int32_t time_value, int32_t time_scale, const kx_string& text, const kx_string& label);

    kx_string get_type_name() const override;
    int32_t get_kind() const override;
    kx_string describe() const override;
    media_ano* clone() const override;
    int32_t load_hook(ano_table_sink& sink) override;
    xom_parser* get_parser(uint32_t format) override;

    const kx_string& get_text() const { return text; }
    void set_text(const kx_string& new_text);

private:
    kx_string text;
};
