// Reading and writing the classic resource-fork layout, big-endian:
//   header (16 bytes, in a 256-byte area): data offset, map offset, data length, map length
//   data area: per resource a 4-byte length and its bytes
//   map: header copy (16), next-map handle (4), file ref (2), file attributes (2),
//        type-list offset (2, from the map start), name-list offset (2, from the map start)
//   type list: count - 1 (2), then per type: type (4), count - 1 (2), offset of its
//        reference list from the type-list start (2)
//   reference entry (12): id (2), name offset from the name-list start or -1 (2),
//        attributes (1) and data offset from the data-area start (3), handle (4, zero)
//   name list: length-prefixed names
#include "platform/toolbox/tb_resources_map.h"

#include <algorithm>
#include <set>
#include <utility>

namespace {

constexpr uint32_t header_size = 16;
constexpr uint32_t header_area = 256;
constexpr uint32_t map_header_size = 28;
constexpr uint32_t type_entry_size = 8;
constexpr uint32_t ref_entry_size = 12;
constexpr uint16_t no_name = 0xFFFF;
// Counts are read back into 16-bit signed results.
constexpr uint32_t max_count = 32767;

// Bounds-checked big-endian reads from a byte range; every read checks its own range.
class be_reader {
public:
    be_reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    bool has(uint64_t offset, uint64_t count) const { return offset + count <= bytes_.size(); }
    uint32_t u8(uint64_t at) const { return bytes_[at]; }
    uint32_t u16(uint64_t at) const { return (u8(at) << 8) | u8(at + 1); }
    uint32_t u24(uint64_t at) const { return (u8(at) << 16) | u16(at + 1); }
    uint32_t u32(uint64_t at) const { return (u16(at) << 16) | u16(at + 2); }
    const uint8_t* ptr(uint64_t at) const { return bytes_.data() + at; }

private:
    const std::vector<uint8_t>& bytes_;
};

struct file_header {
    uint64_t data_offset, map_offset, data_length, map_length;
};

struct span {
    uint64_t begin, end;
};

bool spans_overlap(std::vector<span> spans)
{
    std::sort(spans.begin(), spans.end(), [](const span& a, const span& b) { return a.begin < b.begin; });
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].begin < spans[i - 1].end)
            return true;
    return false;
}

// The header must describe a data area and a map that lie inside the file, after the
// header, and apart from each other.
bool read_header(const be_reader& in, file_header* h)
{
    if (!in.has(0, header_size))
        return false;
    h->data_offset = in.u32(0);
    h->map_offset = in.u32(4);
    h->data_length = in.u32(8);
    h->map_length = in.u32(12);
    if (h->data_offset < header_size || h->map_offset < header_size)
        return false;
    if (!in.has(h->data_offset, h->data_length) || !in.has(h->map_offset, h->map_length))
        return false;
    if (h->map_length < map_header_size + 2)
        return false;
    return !spans_overlap({{0, header_size},
                           {h->data_offset, h->data_offset + h->data_length},
                           {h->map_offset, h->map_offset + h->map_length}});
}

// Reads one reference entry at `at` (inside the map) into `e`.
bool read_reference(const be_reader& in, const file_header& h, uint64_t at, uint64_t names,
                    tb_res_entry* e)
{
    e->id = static_cast<int16_t>(in.u16(at));
    uint32_t name_offset = in.u16(at + 2);
    e->attrs = static_cast<uint8_t>(in.u8(at + 4) & ~tb_res_changed);
    e->data_at = in.u24(at + 5);
    uint64_t data_at = h.data_offset + in.u24(at + 5);
    uint64_t data_end = h.data_offset + h.data_length;
    if (data_at + 4 > data_end)
        return false;
    uint64_t length = in.u32(data_at);
    if (data_at + 4 + length > data_end)
        return false;
    e->bytes.assign(in.ptr(data_at + 4), in.ptr(data_at + 4 + length));
    if (name_offset != no_name) {
        uint64_t name_at = names + name_offset;
        uint64_t map_end = h.map_offset + h.map_length;
        if (name_at + 1 > map_end || name_at + 1 + in.u8(name_at) > map_end)
            return false;
        e->has_name = true;
        e->name.assign(reinterpret_cast<const char*>(in.ptr(name_at + 1)), in.u8(name_at));
    }
    return true;
}


// Reads the type list and every reference list; all lists must lie between the map header
// and the name list without overlapping, and no type or (type, id) may appear twice.
int16_t read_lists(const be_reader& in, const file_header& h, tb_res_map* out)
{
    uint64_t map = h.map_offset;
    uint64_t map_end = map + h.map_length;
    out->file_attrs = static_cast<uint16_t>(in.u16(map + 22));
    uint64_t types_at = map + in.u16(map + 24);
    uint64_t names_at = map + in.u16(map + 26);
    if (types_at < map + map_header_size || names_at > map_end || types_at + 2 > names_at)
        return tb_err_map_read;
    uint64_t type_count = (in.u16(types_at) + 1) & 0xFFFF;
    if (type_count > max_count || types_at + 2 + type_count * type_entry_size > names_at)
        return tb_err_map_read;
    std::vector<span> lists{{types_at, types_at + 2 + type_count * type_entry_size}};
    std::set<tb_ostype> seen_types;
    for (uint64_t t = 0; t < type_count; ++t) {
        uint64_t entry = types_at + 2 + t * type_entry_size;
        tb_res_type_list list;
        list.type = in.u32(entry);
        uint64_t ref_count = in.u16(entry + 4) + 1ull;
        uint64_t refs_at = types_at + in.u16(entry + 6);
        uint64_t refs_end = refs_at + ref_count * ref_entry_size;
        if (ref_count > max_count || refs_end > names_at || !seen_types.insert(list.type).second)
            return tb_err_map_read;
        lists.push_back({refs_at, refs_end});
        std::set<int16_t> seen_ids;
        for (uint64_t r = 0; r < ref_count; ++r) {
            auto e = std::make_unique<tb_res_entry>();
            e->type = list.type;
            if (!read_reference(in, h, refs_at + r * ref_entry_size, names_at, e.get()) ||
                !seen_ids.insert(e->id).second)
                return tb_err_map_read;
            list.refs.push_back(std::move(e));
        }
        out->types.push_back(std::move(list));
    }
    return spans_overlap(lists) ? tb_err_map_read : tb_no_err;
}

}  // namespace

bool tb_res_map_parse_header(const std::vector<uint8_t>& bytes, tb_res_layout* layout)
{
    be_reader in(bytes);
    if (!in.has(0, header_size))
        return false;
    *layout = tb_res_layout{in.u32(0), in.u32(4), in.u32(8), in.u32(12)};
    return true;
}

int16_t tb_res_map_parse(const std::vector<uint8_t>& image, tb_res_map* out, tb_res_layout* layout)
{
    be_reader in(image);
    file_header h{};
    out->types.clear();
    if (!read_header(in, &h))
        return tb_err_map_read;
    int16_t err = read_lists(in, h, out);
    if (err != tb_no_err)
        out->types.clear();
    else if (layout)
        *layout = tb_res_layout{uint32_t(h.data_offset), uint32_t(h.map_offset), uint32_t(h.data_length),
                                uint32_t(h.map_length)};
    return err;
}

namespace {

class be_writer {
public:
    explicit be_writer(std::vector<uint8_t>* out) : out_(out) {}
    void u8(uint32_t v) { out_->push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) { u8(v >> 8); u8(v); }
    void u24(uint32_t v) { u8(v >> 16); u16(v); }
    void u32(uint32_t v) { u16(v >> 16); u16(v); }
    void bytes(const void* p, size_t n)
    {
        auto* b = static_cast<const uint8_t*>(p);
        out_->insert(out_->end(), b, b + n);
    }
    void put_u32_at(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            (*out_)[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
    size_t size() const { return out_->size(); }

private:
    std::vector<uint8_t>* out_;
};

size_t count_refs(const tb_res_map& map)
{
    size_t n = 0;
    for (const auto& t : map.types)
        n += t.refs.size();
    return n;
}

}  // namespace

int16_t tb_res_map_build(const tb_res_map& map,
                         const std::vector<const std::vector<uint8_t>*>& data_in_ref_order,
                         std::vector<uint8_t>* image, std::vector<uint32_t>* data_at)
{
    if (data_in_ref_order.size() != count_refs(map))
        return tb_err_param;
    image->assign(header_area, 0);
    be_writer out(image);

    // Data area, in reference order; each start must fit the 24-bit offset.
    std::vector<uint32_t> data_offsets;
    uint64_t data_length = 0;
    for (const auto* bytes : data_in_ref_order) {
        if (data_length > 0xFFFFFF || bytes->size() > 0x7FFFFFFF)
            return tb_err_add_res;
        data_offsets.push_back(static_cast<uint32_t>(data_length));
        out.u32(static_cast<uint32_t>(bytes->size()));
        out.bytes(bytes->data(), bytes->size());
        data_length += 4 + bytes->size();
    }
    if (data_length + header_area > 0x7FFFFFFF)
        return tb_err_add_res;
    tb_res_layout layout{header_area, static_cast<uint32_t>(header_area + data_length),
                         static_cast<uint32_t>(data_length), 0};
    std::vector<uint8_t> map_bytes;
    if (int16_t err = tb_res_map_build_map(map, data_offsets, &layout, &map_bytes))
        return err;
    image->insert(image->end(), map_bytes.begin(), map_bytes.end());
    std::copy(map_bytes.begin(), map_bytes.begin() + header_size, image->begin());
    if (data_at)
        *data_at = std::move(data_offsets);
    return tb_no_err;
}

int16_t tb_res_map_build_map(const tb_res_map& map, const std::vector<uint32_t>& data_at, tb_res_layout* layout,
                             std::vector<uint8_t>* map_bytes)
{
    size_t ref_total = count_refs(map);
    if (data_at.size() != ref_total || map.types.size() > max_count)
        return tb_err_param;
    map_bytes->clear();
    be_writer out(map_bytes);

    // Map: header copy and fields, type list, reference lists, then the name list.
    uint64_t refs_start = 2 + map.types.size() * type_entry_size;
    uint64_t names_start = map_header_size + refs_start + ref_total * ref_entry_size;
    if (names_start > 0xFFFF)
        return tb_err_add_res;
    map_bytes->resize(header_size, 0);  // the header copy, filled in at the end
    out.u32(0);
    out.u16(0);
    out.u16(map.file_attrs);
    out.u16(map_header_size);
    out.u16(static_cast<uint32_t>(names_start));
    out.u16(map.types.empty() ? 0xFFFF : static_cast<uint32_t>(map.types.size() - 1));
    uint64_t refs_at = refs_start;
    for (const auto& t : map.types) {
        if (t.refs.empty() || t.refs.size() > max_count || refs_at > 0xFFFF)
            return tb_err_add_res;
        out.u32(t.type);
        out.u16(static_cast<uint32_t>(t.refs.size() - 1));
        out.u16(static_cast<uint32_t>(refs_at));
        refs_at += t.refs.size() * ref_entry_size;
    }
    uint64_t name_offset = 0;
    size_t index = 0;
    for (const auto& t : map.types) {
        for (const auto& e : t.refs) {
            if (e->has_name && name_offset > 0xFFFE)
                return tb_err_add_res;
            if (data_at[index] > 0xFFFFFF)
                return tb_err_add_res;
            out.u16(static_cast<uint16_t>(e->id));
            out.u16(e->has_name ? static_cast<uint32_t>(name_offset) : no_name);
            out.u8(e->attrs & ~tb_res_changed);
            out.u24(data_at[index++]);
            out.u32(0);
            if (e->has_name)
                name_offset += 1 + std::min<size_t>(e->name.size(), 255);
        }
    }
    for (const auto& t : map.types)
        for (const auto& e : t.refs)
            if (e->has_name) {
                size_t n = std::min<size_t>(e->name.size(), 255);
                out.u8(static_cast<uint32_t>(n));
                out.bytes(e->name.data(), n);
            }
    layout->map_length = static_cast<uint32_t>(map_bytes->size());
    if (uint64_t(layout->map_offset) + layout->map_length > 0x7FFFFFFF)
        return tb_err_add_res;
    uint32_t fields[4] = {layout->data_offset, layout->map_offset, layout->data_length, layout->map_length};
    for (int i = 0; i < 4; ++i)
        out.put_u32_at(4 * i, fields[i]);
    return tb_no_err;
}

bool tb_res_map_fits(const tb_res_map& map, const tb_res_growth& more)
{
    const uint64_t types = map.types.size() + uint64_t(more.types);
    uint64_t refs = more.refs;
    uint64_t names = more.name_bytes;
    uint64_t data = more.data_bytes;
    for (const auto& t : map.types)
        for (const auto& e : t.refs) {
            ++refs;
            if (e->has_name)
                names += 1 + std::min<size_t>(e->name.size(), 255);
            data += 4 + e->bytes.size();
        }
    const uint64_t names_start = map_header_size + 2 + types * type_entry_size + refs * ref_entry_size;
    // The last name and the last data need room after their offsets as well: the totals are
    // held to the offsets' range, which errs on the safe side by one entry.
    return types <= max_count && names_start <= 0xFFFF && names <= 0xFFFF && data <= 0xFFFFFF;
}
