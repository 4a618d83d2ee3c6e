/*
 * Ties a chapter's time, label and title to the annotation list: its kind code picks the markup
 * element, its parser maps the fields, and its load hook passes it to the event table.
 */
#include "annotations/chapter_ano.h"

#include "annotations/ano_table_sink.h"
#include "annotations/maml_field.h"
#include "annotations/maml_parser.h"

chapter_ano::chapter_ano(int32_t time_value, int32_t time_scale, const kx_string& text,
                         const kx_string& label)
    : media_ano(time_value, time_scale, label), text(text)
{
}

kx_string chapter_ano::get_type_name() const
{
    return "chapter";
}

int32_t chapter_ano::get_kind() const
{
    // The index of "chapter" in maml's element_names, so the two must change together.
    return 0;
}

// The title alone: no label, no quotes.
kx_string chapter_ano::describe() const
{
    return text;
}

media_ano* chapter_ano::clone() const
{
    return new chapter_ano(*this);
}

void chapter_ano::set_text(const kx_string& new_text)
{
    // get_text returns a reference to this same string, so set_text(get_text()) arrives here and
    // is skipped.
    if (&new_text != &text)
        text = new_text;
}

xom_parser* chapter_ano::get_parser(uint32_t format)
{
    return maml_field_parser<maml_parser>(format, [this](xom_field_map& map) {
        maml_field_add(map, "&", this, &text);
        maml_field_add(map, "label<", this, &label);
        maml_field_add(map, "time<", this, &time);
    });
}

int32_t chapter_ano::load_hook(ano_table_sink& sink)
{
    return sink.add(event_type_chapter, *this);
}
