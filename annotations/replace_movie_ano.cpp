/*
 * Implements a kind whose one member of its own is an address, which serves as its description, is
 * written to the markup with time and label, and reaches the event table through the sink.
 */
#include "annotations/replace_movie_ano.h"

#include "annotations/ano_table_sink.h"
#include "annotations/maml_field.h"
#include "annotations/maml_parser.h"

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
    // The reference may come from get_href of this same object; the address check then skips a
    // copy of the string onto itself.
    if (&text != &href)
        href = text;
}

xom_parser* replace_movie_ano::get_parser(uint32_t format)
{
    return maml_field_parser<maml_parser>(format, [this](xom_field_map& map) {
        maml_field_add(map, "href<", this, &href);
        maml_field_add(map, "time<", this, &time);
        maml_field_add(map, "label<", this, &label);
    });
}

int32_t replace_movie_ano::load_hook(ano_table_sink& sink)
{
    return sink.add(event_type_replace_movie, *this);
}
