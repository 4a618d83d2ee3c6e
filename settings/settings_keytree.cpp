#include "settings/settings_keytree.h"

#include <memory>
#include <string>
#include <vector>

#include "base/kx_require.h"
#include "settings/settings_checked_conv.h"
#include "settings/settings_conv.h"
#include "settings/settings_fields.h"
#include "settings/settings_parser.h"
#include "settings/settings_read_log.h"
#include "settings/settings_record.h"
#include "xml/xml_tag.h"

namespace {

// Every element a row addresses lies inside the record, so no converter, array element
// included, can reach past it.
void require_inside_record(const settings_field& row)
{
    int64_t last = static_cast<int64_t>(row.offset) + static_cast<int64_t>(row.count - 1) * row.stride + row.width;
    KX_REQUIRE(row.offset >= 0 && row.count >= 1 && row.width > 0 && last <= static_cast<int64_t>(sizeof(settings_record)),
               "settings_keytree: a field row lies outside the record");
}

// The converter of one row; when reading, behind the value check that feeds the log.
xom_conv* make_conv(const settings_field& row, settings_read_log* log)
{
    std::unique_ptr<xom_conv> conv(settings_conv_make(row));
    if (!log)
        return conv.release();
    auto* checked = new settings_checked_conv(row, conv.get(), *log);
    conv.release();
    return checked;
}

// The key map built from the field table, one field per key path, and the settings parser
// on it. The one key path that carries two arrays (the QuickTime effects' flags and types)
// keeps its first array in the map and hands the second to the parser.
std::unique_ptr<settings_parser> make_parser(settings_read_log* log)
{
    xom_field_map map;
    std::vector<std::pair<kx_string, xom_field>> further;
    auto drop_all = [&] {
        for (auto& [key, f] : map)
            delete f.target.conv;
        for (auto& [key, f] : further)
            delete f.target.conv;
    };
    std::unique_ptr<settings_parser> parser;
    try {
        const settings_field* rows = settings_fields_table();
        further.reserve(4);
        for (int32_t i = 0; i < settings_fields_count(); ++i) {
            const settings_field& row = rows[i];
            require_inside_record(row);
            kx_string key(row.key_path);
            std::unique_ptr<xom_conv> conv(make_conv(row, log));
            xom_field f = row.count > 1 ? xom_field(row.offset, row.count, row.stride, row.child_tag, conv.get())
                                        : xom_field(row.offset, conv.get());
            if (map.count(key)) {
                KX_REQUIRE(row.count > 1, "settings_keytree: two one-value rows share a key path");
                further.emplace_back(key, f);
            } else {
                map.emplace(key, f);
            }
            conv.release();
        }
        parser = std::make_unique<settings_parser>(map);
    } catch (...) {
        drop_all();
        throw;
    }
    // The parser owns the map's converters now; hand it the further arrays one by one.
    try {
        for (auto& [key, f] : further) {
            xom_conv* conv = f.target.conv;
            f.target.conv = nullptr;  // add_array owns it from here, also when it fails
            parser->add_array(key, xom_field(f.offset, f.count, f.stride, f.item_name, conv));
        }
    } catch (...) {
        for (auto& [key, f] : further)
            delete f.target.conv;
        throw;
    }
    parser->set_log(log);
    return parser;
}

// The parser that writes documents: it carries no log and writing changes none of it, so
// each thread builds it once (a converter and a map entry per field) and writes every
// document with it; the first start writes a hundred stock settings.
settings_parser& write_parser()
{
    thread_local const std::unique_ptr<settings_parser> parser = make_parser(nullptr);
    return *parser;
}

}  // namespace

void settings_write_xml(const settings_record& record, xml_tag* parent, const kx_string& tag_name)
{
    xml_tag* tag = parent->add_child(tag_name);
    write_parser().write_object(tag, &record, 1);
}

void settings_read_xml(settings_record& record, xml_tag* document, const kx_string& tag_name)
{
    settings_read_log log;
    std::unique_ptr<settings_parser> parser = make_parser(&log);
    record.clear_options();
    xml_tag* tag = document->find_child(tag_name);
    if (!tag)
        return;
    parser->read_object(tag, &record, kx_string());
    parser->check_array_lengths(tag);
    std::string section(tag_name.c_str(), static_cast<size_t>(tag_name.length()));
    log.report(section.c_str());
}
