#include "settings/settings_parser.h"

#include "settings/settings_conv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "settings/settings_option.h"
#include "settings/settings_read_log.h"
#include "settings/settings_record.h"
#include "xml/xml_tag.h"
#include "xml/xom_conv.h"
#include "xml/xom_conv_bs64.h"

namespace {

// Elements of the data blocks 1 to 8, in settings_handle_index order; blocks 9 to 12 are the
// QuickTime effects' parameters, under "video_process>quicktime_effects>effect_N>". The
// static-mask file location lies under "video", not "video_process": stored documents hold
// it there.
constexpr const char* fixed_block_paths[] = {
    "video>static_mask>file_location>",
    "video_process>watermark>file_location>",
    "video_encode>quicktime>sorenson>watermark>file_location>",
    "output>quicktime>export_options>",
    "video_encode>quicktime>options>codec_specific>",
    "audio_encode>codec_options>",
    "output>quicktime>prepare_for_streaming_server>hint_options>",
    "video_encode>avi>codec_options>",
};
constexpr int fixed_block_count = 8;
static_assert(fixed_block_count + 4 == settings_handle_count, "eight blocks and four effect blocks");

// The image-ratio names by code; other codes have no name and are not written.
constexpr const char* ratio_names[] = {"Unconstrain", "Source", "Source Crop", "Custom", "4x3", "16x9", "2.21x1"};
constexpr int ratio_count = 7;

constexpr const char* ratio_path = "video_encode>image_size>";

void log_problem(settings_read_log* log, const std::string& problem)
{
    if (log)
        log->add(problem);
}

std::string str(const kx_string& text)
{
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

// The number of bytes a well-formed "Base64:" text encodes, or -1 when the text is not one.
int64_t base64_bytes(const kx_string& text)
{
    constexpr int32_t prefix = 7;
    if (text.length() < prefix || std::strncmp(text.c_str(), "Base64:", prefix) != 0)
        return -1;
    const char* body = text.c_str() + prefix;
    const int64_t chars = text.length() - prefix;
    if (chars % 4 != 0)
        return -1;
    int64_t fill = 0;
    if (chars > 0 && body[chars - 1] == '=')
        fill = body[chars - 2] == '=' ? 2 : 1;
    for (int64_t i = 0; i < chars - fill; ++i)
        if (body[i] != 'A' && xom_conv_bs64::decode_char(body[i]) == 0)
            return -1;
    return chars / 4 * 3 - fill;
}


// A signed decimal number at the start of the text, after white space; what follows the
// digits is ignored. False when there are no digits. Values past 12 digits are held there,
// which no block size reaches anyway.
bool read_leading_integer(const kx_string& text, int64_t& value)
{
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min<int64_t>(value * 10 + (*p - '0'), 999999999999);
    if (negative)
        value = -value;
    return true;
}

}  // namespace

kx_string settings_parser::block_path(int index)
{
    if (index < fixed_block_count)
        return kx_string(fixed_block_paths[index]);
    char name[64];
    std::snprintf(name, sizeof name, "video_process>quicktime_effects>effect_%ld>",
                  static_cast<long>(index - fixed_block_count + 1));
    return kx_string(name);
}

// The option-group map holds every option that has an element of its own, from the one
// table of option elements.
settings_parser::settings_parser(const xom_field_map& map) : xom_parser(map)
{
    const settings_option_element* elements = settings_option_elements();
    for (int32_t i = 0; i < settings_option_elements_count(); ++i)
        if (elements[i].element)
            option_groups[kx_string(elements[i].element)] = option_id{elements[i].group, elements[i].item};
    for (const auto& [key, id] : option_groups)
        add_read_prefixes(key);
}

// Every element path that leads to an option group or an extra array, the paths themselves
// included: the read walk enters no other element.
void settings_parser::add_read_prefixes(const kx_string& key)
{
    for (int32_t i = 0; i < key.length(); ++i)
        if (key[i] == '>')
            read_prefixes.insert(key.substr(0, i + 1));
}

settings_parser::~settings_parser()
{
    for (auto& [key, f] : extra_arrays)
        delete f.target.conv;
}

void settings_parser::add_array(const kx_string& key, const xom_field& field)
{
    try {
        extra_arrays.emplace_back(key, field);
        add_read_prefixes(key);
    } catch (...) {
        delete field.target.conv;
        throw;
    }
}

void settings_parser::write_block(xml_tag* element, const kx_string& key_path, tb_handle block)
{
    if (!block)
        return;
    int32_t size = tb_get_handle_size(block);
    kx_string text;
    int8_t state = tb_hget_state(block);
    tb_hlock(block);
    xom_conv_bs64 conv(0, size);
    conv.to_text(*block, text);
    tb_hset_state(block, state);
    kx_string size_text;
    size_text.format(32, "%ld", static_cast<long>(size));
    element->set_path(key_path + "data_size<", size_text);
    element->set_path(key_path + "&", text);
}

void settings_parser::write_hook(xml_tag* tag, const void* record, int, int depth, kx_string&)
{
    if (depth != 0)
        return;
    const auto& r = *static_cast<const settings_record*>(record);
    kx_string text;
    for (const auto& [key, f] : extra_arrays) {
        xml_tag* container = tag->set_path(key, kx_string());
        for (int32_t i = 0; i < f.count; ++i) {
            f.target.conv->to_text(static_cast<const char*>(record) + static_cast<int64_t>(i) * f.stride, text);
            container->add_child(f.item_name)->add_text(text);
        }
    }
    for (int i = 0; i < settings_handle_count; ++i)
        write_block(tag, block_path(i), r.handles[i]);
    uint32_t ratio = static_cast<uint32_t>(r.video_encode_image_size_ratio_code);
    if (ratio < ratio_count)
        tag->set_path(kx_string(ratio_path) + "image_ratio<", ratio_names[ratio]);
    // The paths are made on the first write (a parser that writes, writes many documents),
    // and kept only when complete.
    if (active_paths.size() != option_groups.size()) {
        std::vector<std::pair<kx_string, option_id>> paths;
        paths.reserve(option_groups.size());
        for (const auto& [key, id] : option_groups)
            paths.emplace_back(key + "active<", id);
        active_paths = std::move(paths);
    }
    for (const auto& [path, id] : active_paths) {
        bool on = r.option_is_on(static_cast<uint8_t>(id.group), static_cast<uint8_t>(id.item));
        tag->set_path(path, on ? "True" : "False");
    }
    // The option that shares the key-frame element with another gets an attribute of its own
    // there when the two differ; reading without it gives it the other's state, so documents
    // where they agree stay as they always were.
    bool shared_on = r.option_is_on(static_cast<uint8_t>(shared_option.group), static_cast<uint8_t>(shared_option.item));
    auto owner = option_groups.find(kx_string(shared_option_path));
    bool owner_on = owner != option_groups.end() &&
                    r.option_is_on(static_cast<uint8_t>(owner->second.group), static_cast<uint8_t>(owner->second.item));
    if (shared_on != owner_on)
        tag->set_path(kx_string(shared_option_path) + shared_option_attribute + "<", shared_on ? "True" : "False");
}

tb_handle settings_parser::read_block(xml_tag* element, const kx_string& key_path, settings_read_log* log)
{
    xml_tag* current = element;
    std::string name;
    for (int32_t i = 0; i < key_path.length() && current; ++i) {
        if (key_path[i] == '>') {
            current = current->find_child(kx_string(name.c_str()));
            name.clear();
        } else {
            name += key_path[i];
        }
    }
    if (!current)
        return nullptr;
    const std::string where = str(key_path);
    xml_attribute* size_attribute = current->find_attribute("data_size");
    if (!size_attribute) {
        log_problem(log, where + ": a data block without \"data_size\"");
        return nullptr;
    }
    int64_t size;
    if (!read_leading_integer(size_attribute->get_value(), size)) {
        log_problem(log, where + " data_size \"" + str(size_attribute->get_value()) + "\": not a size in bytes");
        return nullptr;
    }
    // A size of 0 or less is an empty block, whatever the text holds.
    if (size <= 0)
        return tb_new_handle(0);
    if (current->text_count() == 0) {
        log_problem(log, where + ": a data block of " + std::to_string(size) + " bytes without its text");
        return nullptr;
    }
    const kx_string& text = current->get_text(0)->get_value();
    // The stated size is trusted only when the text holds exactly that many bytes, so a
    // damaged size can neither make a huge block nor leave bytes of the block unset.
    int64_t carried = base64_bytes(text);
    if (carried != size) {
        if (carried < 0)
            log_problem(log, where + ": the text of a data block is not \"Base64:\" and base64 characters");
        else
            log_problem(log, where + ": data_size " + std::to_string(size) + " but the text holds " +
                                 std::to_string(carried) + " bytes");
        return nullptr;
    }
    tb_handle block = tb_new_handle(static_cast<int32_t>(size));
    if (!block)
        return nullptr;
    int8_t state = tb_hget_state(block);
    tb_hlock(block);
    xom_conv_bs64 conv(0, static_cast<int32_t>(size));
    conv.from_text(text, *block);
    tb_hset_state(block, state);
    return block;
}

void settings_parser::read_ratio(xml_tag* tag, settings_record& record) const
{
    if (!tag->has_path(ratio_path))
        return;
    xml_attribute* ratio = tag->find_child("video_encode")->find_child("image_size")->find_attribute("image_ratio");
    if (!ratio)
        return;
    for (int code = 0; code < ratio_count; ++code) {
        if (ratio->get_value() == ratio_names[code]) {
            record.video_encode_image_size_ratio_code = code;
            return;
        }
    }
    log_problem(log, std::string(ratio_path) + "image_ratio< \"" + str(ratio->get_value()) + "\": not an image ratio");
}

void settings_parser::read_extra_array(const xom_field& f, xml_tag* container, void* record) const
{
    int32_t n = 0;
    for (uint32_t i = 0; i < container->child_count() && n < f.count; ++i) {
        xml_tag* item = container->get_child(static_cast<int32_t>(i));
        if (!(item->get_name() == f.item_name) || item->text_count() == 0)
            continue;
        f.target.conv->from_text(item->get_text(0)->get_value(), static_cast<char*>(record) + static_cast<int64_t>(n) * f.stride);
        ++n;
    }
}

// The on state an "active" attribute gives: off only for exactly "False"; a missing
// attribute and any other text turn the option on. Texts other than True and False are
// noted, since a later version may mean something else by them.
uint8_t settings_parser::active_state(xml_attribute* active, const kx_string& key) const
{
    if (!active)
        return 1;
    const kx_string& value = active->get_value();
    if (value == "False")
        return 0;
    if (!(value == "True"))
        log_problem(log, str(key) + active->get_name().c_str() + "< \"" + str(value) + "\": neither True nor False, taken as on");
    return 1;
}

// Each element whose key path names an option group sets that option from its "active"
// attribute. The walk keeps an explicit stack and enters only elements on the way to a known
// key, so neither deep nesting nor long names of unknown elements cost stack or memory.
void settings_parser::read_hook(xml_tag* tag, void* record, int depth, kx_string& prefix)
{
    auto& r = *static_cast<settings_record*>(record);
    if (depth != 0)
        return;
    read_ratio(tag, r);
    // Every block is replaced; one the record still held is given back, not leaked.
    for (int i = 0; i < settings_handle_count; ++i) {
        tb_handle block = read_block(tag, block_path(i), log);
        if (r.handles[i])
            tb_dispose_handle(r.handles[i]);
        r.handles[i] = block;
    }

    struct frame {
        xml_tag* tag;
        kx_string key;
        uint32_t next;
    };
    std::vector<frame> open{{tag, prefix, 0}};
    bool shared_read = false;
    while (!open.empty()) {
        frame& at = open.back();
        if (at.next >= at.tag->child_count()) {
            open.pop_back();
            continue;
        }
        xml_tag* child = at.tag->get_child(static_cast<int32_t>(at.next++));
        kx_string key = at.key + child->get_name() + ">";
        if (!read_prefixes.count(key))
            continue;
        auto group = option_groups.find(key);
        if (group != option_groups.end()) {
            r.option_set(static_cast<uint8_t>(group->second.group), static_cast<uint8_t>(group->second.item),
                         active_state(child->find_attribute("active"), key));
            if (key == shared_option_path) {
                xml_attribute* shared = child->find_attribute(shared_option_attribute);
                if (shared) {
                    r.option_set(static_cast<uint8_t>(shared_option.group), static_cast<uint8_t>(shared_option.item), active_state(shared, key));
                    shared_read = true;
                }
            }
        }
        for (const auto& [array_key, f] : extra_arrays)
            if (array_key == key)
                read_extra_array(f, child, record);
        open.push_back({child, std::move(key), 0});
    }
    // Documents written before the shared option had an attribute of its own give it the
    // state of the option whose element it shares.
    if (!shared_read)
        settings_option_follow_shared(r);
}

void settings_parser::check_array_lengths(xml_tag* element) const
{
    if (!log)
        return;
    std::set<kx_string> tags;
    std::map<kx_string, std::vector<std::pair<kx_string, int32_t>>> arrays;
    auto add_tags = [&](const kx_string& key) {
        for (int32_t i = 0; i < key.length(); ++i)
            if (key[i] == '>')
                tags.insert(key.substr(0, i + 1));
    };
    auto add_key = [&](const kx_string& key, const xom_field& f) {
        add_tags(key);
        if (f.kind == xom_kind_value_array)
            arrays[key].emplace_back(f.item_name, f.count);
    };
    for (const auto& [key, f] : map)
        add_key(key, f);
    for (const auto& [key, f] : extra_arrays)
        add_key(key, f);

    // Only elements that lead to a field are visited: elements no setting names (from a later
    // version, say) are passed over without a word.
    struct frame {
        xml_tag* tag;
        kx_string prefix;
    };
    std::vector<frame> pending{{element, kx_string()}};
    while (!pending.empty()) {
        frame at = pending.back();
        pending.pop_back();
        for (uint32_t i = 0; i < at.tag->child_count(); ++i) {
            xml_tag* child = at.tag->get_child(static_cast<int32_t>(i));
            kx_string key = at.prefix + child->get_name() + ">";
            if (tags.count(key))
                pending.push_back({child, key});
        }
        auto array = arrays.find(at.prefix);
        if (array == arrays.end())
            continue;
        for (const auto& [item_name, count] : array->second) {
            int32_t items = 0;
            for (uint32_t i = 0; i < at.tag->child_count(); ++i)
                if (at.tag->get_child(static_cast<int32_t>(i))->get_name() == item_name)
                    ++items;
            if (items > count)
                log->add(str(at.prefix) + str(item_name) + ">: " + std::to_string(items) + " items where the setting holds " +
                         std::to_string(count) + "; the rest ignored");
        }
    }
}
