#include "annotations/replace_movie_ano.h"

replace_movie_ano::replace_movie_ano(int32_t time_value, int32_t time_scale, const kx_string& href,
                                     const kx_string& label)
    : media_ano(time_value, time_scale, label), href(href)
{
}

kx_string replace_movie_ano::get_type_name() const
{
    return "replace_movie";
}

int32_t replace_movie_ano::get_kind() const
{
    return 11;
}

// The movie's address alone; the label takes no part.
kx_string replace_movie_ano::describe() const
{
    return href;
}

media_ano* replace_movie_ano::clone() const
{
    return new replace_movie_ano(*this);
}

void replace_movie_ano::set_href(const kx_string& text)
{
    if (&text != &href)
        href = text;
}
