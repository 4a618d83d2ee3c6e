// The object mapper of settings documents: a xom_parser on the settings key map whose hooks
// write and read what the map cannot carry: the on/off state of every option group (the
// attribute "active" on the group's element), the image-ratio name and the twelve data blocks
// the setting keeps by handle (an element with "data_size" and a Base64 text each).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/toolbox/tb_memory.h"
#include "xml/xom_parser.h"

class settings_read_log;
class settings_record;
class xml_attribute;
class xml_tag;

// The group and item of the option an element carries.
struct option_id {
    int16_t group;
    int16_t item;
};

class settings_parser : public xom_parser {
public:
    // Copies the map (taking over its converters) and builds the option-group map from the
    // table of option elements.
    explicit settings_parser(const xom_field_map& map);
    ~settings_parser() override;

    // A further value array on a key path the map already holds (a map keeps one field per
    // key). Its item tags are written right after the map's fields, so they follow the
    // items of the map's array in the same container, and read like them. Takes over the
    // converter.
    void add_array(const kx_string& key, const xom_field& field);
    // Where reading records what it could not load; without a log nothing is checked.
    void set_log(settings_read_log* log) { this->log = log; }

    void read_hook(xml_tag* tag, void* record, int depth, kx_string& prefix) override;
    void write_hook(xml_tag* tag, const void* record, int mode, int depth, kx_string& prefix) override;

    // One data block below the setting's element: a new handle, or null when the document
    // holds no usable block there (the reason goes to the log when there is one).
    static tb_handle read_block(xml_tag* element, const kx_string& key_path, settings_read_log* log);
    // The block's element with its "data_size" and its text; nothing for a null handle.
    static void write_block(xml_tag* element, const kx_string& key_path, tb_handle block);

    // Logs array items beyond the array's length (they are not read). Elements, attributes and
    // texts that no setting names are ignored without a word.
    void check_array_lengths(xml_tag* element) const;

    const std::map<kx_string, option_id>& groups() const { return option_groups; }

    // The key path of data block `index` (settings_handle_index order).
    static kx_string block_path(int index);

    // The option without an element of its own, carried by an attribute of the key-frame
    // element next to that element's own "active".
    static constexpr option_id shared_option{5, 10};
    static constexpr const char* shared_option_path = "video_encode>keyframes>";
    static constexpr const char* shared_option_attribute = "active_5_10";

private:
    void add_read_prefixes(const kx_string& key);
    uint8_t active_state(xml_attribute* active, const kx_string& key) const;
    void read_extra_array(const xom_field& f, xml_tag* container, void* record) const;
    void read_ratio(xml_tag* tag, settings_record& record) const;

    std::map<kx_string, option_id> option_groups;
    // The key path of each group's "active" attribute, in the order of option_groups; made by
    // the first write.
    std::vector<std::pair<kx_string, option_id>> active_paths;
    std::vector<std::pair<kx_string, xom_field>> extra_arrays;
    std::set<kx_string> read_prefixes;
    settings_read_log* log = nullptr;
};
